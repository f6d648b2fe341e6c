#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace survey {

// A line-data file that is read in pieces, each as often as needed: a regular file where it
// lies, so that it need never be held whole; anything else (a pipe, a FIFO) can be read once
// only, and is held whole in memory.
class DataFile {
public:
    // Raises FileError.
    explicit DataFile(std::string path);
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // The bytes from `offset`, `size` of them or fewer at the end of the file, into `out`. Safe
    // on several threads at once. Raises FileError.
    void read(std::uint64_t offset, std::size_t size, std::string& out) const;
    // Raises FileError when the file has changed (size or time stamp) since it was opened: what
    // is read of it now may not be what was read before.
    void checkUnchanged() const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;        // a regular file
    std::string held_;   // the whole of anything else
    off_t size_ = 0;
    struct timespec modified_ {};
};

} // namespace survey
