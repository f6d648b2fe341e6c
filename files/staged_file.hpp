#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace files {

// A file that cannot be written, with the reason.
class OutputError : public std::runtime_error {
public:
    OutputError(std::string path, const std::string& message) : std::runtime_error(message), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// An output file written beside its target under a temporary name and renamed into place
// by commit(), so the target is either untouched or complete. An uncommitted temporary file
// is removed when the object goes.
class StagedFile {
public:
    explicit StagedFile(std::string target) : target_(std::move(target)) {}
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Writes `content` to the temporary file. Raises OutputError.
    void write(std::string_view content);
    // Renames the temporary file to the target. Raises OutputError.
    void commit();

    const std::string& target() const { return target_; }

private:
    std::string target_;
    std::string temporary_;
};

} // namespace files
