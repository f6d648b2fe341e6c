#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// A file that cannot be written, with the reason and, where a call refused it, its error number.
class OutputError : public std::runtime_error {
public:
    OutputError(std::string path, const std::string& message, int error = 0)
        : std::runtime_error(message), path_(std::move(path)), error_(error) {}
    // The output as messages name it ("standard output" for "-").
    const std::string& path() const { return path_; }
    int error() const { return error_; }
    // Standard output went to a pipe whose reader has left (as `| head` does): the run ends
    // without a message, as the usual tools do.
    bool readerLeftStandardOutput() const;

private:
    std::string path_;
    int error_;
};

// An output file that is either untouched or complete. write() stages the content: beside the
// target under a temporary name, which commit() renames into place. A target that exists and is
// not a regular file (a device, a FIFO, a terminal) is never renamed over: commit() writes the
// content into it, and a write it refuses raises. A symbolic link is followed, so its final
// target is replaced and the link stays; a replaced file keeps its permission bits (and, for
// root, its owner). The target "-" is standard output: its content is kept until commit(),
// which writes it there. An uncommitted temporary file is removed when the object goes.
class StagedFile {
public:
    explicit StagedFile(std::string target) : target_(std::move(target)) {}
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Stages `content`, replacing what an earlier call staged. Refuses a target that is a folder
    // or cannot be written beside. Raises OutputError.
    void write(std::string_view content);
    // The same for content made piece by piece: `next` is called until it returns false, each
    // time pointing `piece` at the bytes that follow (valid until the next call); each piece is
    // written before the next is asked for, so the whole content need never be held.
    void write(const std::function<bool(std::string_view& piece)>& next);
    // Replaces the target with the staged content. Raises OutputError.
    void commit();

    const std::string& target() const { return target_; }

private:
    friend void commitAll(const std::vector<std::unique_ptr<StagedFile>>& files);
    static void commitTogether(const std::vector<StagedFile*>& files);

    bool staged() const { return inPlace_ || !temporary_.empty(); }
    void writeInPlace();
    void replace();
    void restore() noexcept;
    void discardBackup() noexcept;

    std::string target_;
    std::string destination_; // the target with symbolic links followed; "-" for standard output
    bool inPlace_ = false;    // the destination is written into, not renamed over
    std::string content_;     // the staged content of an in-place destination
    std::string temporary_;   // the staged file beside the destination
    std::string backup_;      // a second link to the file a rename replaced, until all are in
    bool replaced_ = false;
    bool created_ = false;    // the rename made a destination that did not exist
};

using StagedFiles = std::vector<std::unique_ptr<StagedFile>>;

// Commits several outputs as one: every file must be staged before anything is replaced. The
// in-place outputs are written first; then the renames, and when one of them fails the files
// already replaced get their old contents back (removed when they did not exist). Raises
// OutputError naming the output that failed.
void commitAll(const StagedFiles& files);

} // namespace files
