/*
 * Stages new contents for an output and puts them in place only at commit. write() sorts targets
 * into two kinds: for a regular or missing file the pieces go to a temporary file beside the
 * destination, while standard output, devices and FIFOs have theirs collected in content_.
 * commitTogether() first sends the collected contents, then renames the temporary files over their
 * destinations, undoing earlier replacements where it can if a rename fails. write() has to come
 * before a commit, and the destructor removes a temporary file that was never committed.
 */
#include "files/staged_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/device_file.hpp"
#include "files/file_names.hpp"
#include "files/write_all.hpp"

namespace files {

namespace {

std::string reason(int error) { return std::strerror(error); }

[[noreturn]] void refuse(const std::string& target, int error) {
    if (error == EPIPE && !isStandardOutput(target)) {
        throw OutputError(target, "cannot write: the reader of the FIFO left", error);
    }
    throw OutputError(outputLabel(target), "cannot write: " + reason(error), error);
}

// The mode a newly created file gets from the process's file creation mask. The mask can only
// be read by setting it, so threads staging files at once take turns.
mode_t creationMode() {
    static std::mutex maskReading;
    const std::lock_guard<std::mutex> lock(maskReading);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A mask of 022, for example, gives 0644.
    return static_cast<mode_t>(0666 & ~mask);
}

// `target` with every symbolic link at its end followed, so that the file the link leads to is
// replaced and the link itself stays. A link that leads nowhere gives the path it names.
std::string destinationOf(const std::string& target) {
    std::string destination;
    if (const int error = followLinks(target, destination)) refuse(target, error);
    return destination;
}

// Writes `content` unless an earlier write failed; the failure's error number goes into `error`.
void writeAll(int fd, std::string_view content, int& error) {
    if (error == 0) error = files::writeAll(fd, content);
}

} // namespace

bool OutputError::readerLeftStandardOutput() const { return error_ == EPIPE && path_ == outputLabel("-"); }

StagedFile::~StagedFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    discardBackup();
}

void StagedFile::write(std::string_view content) {
    bool given = false;
    write([&](std::string_view& piece) {
        if (given) return false;
        piece = content;
        given = true;
        return true;
    });
}

void StagedFile::write(const std::function<bool(std::string_view& piece)>& next) {
    // A second write drops what the first one staged, so the old temporary file must go before its
    // name is lost.
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    inPlace_ = false;
    content_.clear();

    if (isStandardOutput(target_)) {
        destination_ = target_;
        inPlace_ = true;
        std::string_view piece;
        while (next(piece)) content_.append(piece);
        return;
    }
    destination_ = destinationOf(target_);
    const std::string base = baseNameOf(destination_);
    if (base.empty()) throw OutputError(target_, "cannot write: names a directory");
    struct stat existing {};
    const bool exists = ::stat(destination_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throw OutputError(target_, "cannot write: names a directory");
    // A rename would put a regular file where the device or FIFO stands, so the bytes are kept for
    // writeInPlace instead.
    if (exists && !S_ISREG(existing.st_mode)) {
        inPlace_ = true;
        std::string_view piece;
        while (next(piece)) content_.append(piece);
        return;
    }

    // The temporary file shares the destination's folder because rename cannot cross file systems:
    // "out/a.csv" is staged as "out/.a.csv." and six characters chosen by mkstemp.
    std::string pattern = folderOf(destination_);
    if (pattern.back() != '/') pattern += '/';
    pattern += "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) refuse(target_, errno);
    // Recorded before a later step can fail, so that the destructor or the next write finds the
    // file to remove.
    temporary_.assign(name.data());

    int error = 0;
    if (exists && ::geteuid() == 0) {
        // Best effort: a file replaced by root keeps its owner.
        [[maybe_unused]] const int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
    }
    // mkstemp creates the file with mode 0600, so the mode is set explicitly. This follows fchown,
    // since a change of owner may clear the set-user-ID and set-group-ID bits.
    const mode_t mode = exists ? static_cast<mode_t>(existing.st_mode & 07777) : creationMode();
    if (::fchmod(fd, mode) != 0) error = errno;
    try {
        std::string_view piece;
        while (error == 0 && next(piece)) writeAll(fd, piece, error);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file. close runs even after an error, and the first error is the one kept.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) refuse(target_, error);
}

void StagedFile::commit() { commitTogether({this}); }

void StagedFile::writeInPlace() {
    if (isStandardOutput(destination_)) {
        int error = 0;
        writeAll(STDOUT_FILENO, content_, error);
        if (error != 0) refuse(target_, error);
        return;
    }
    const int fd = openWithoutBlocking(destination_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENXIO is what a non-blocking open for writing gives when nobody reads the FIFO.
        if (errno == ENXIO && isFifo(destination_.c_str())) throw OutputError(target_, "cannot write: no reader on the FIFO");
        refuse(target_, errno);
    }
    int error = 0;
    writeAll(fd, content_, error);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) refuse(target_, error);
}

void StagedFile::replace() {
    struct stat existing {};
    const bool exists = ::lstat(destination_.c_str(), &existing) == 0;
    if (exists && S_ISREG(existing.st_mode)) {
        // A second name for the old file, so that it can be put back; where the file system has
        // no hard links the old file cannot come back.
        backup_ = temporary_ + ".old";
        if (::link(destination_.c_str(), backup_.c_str()) != 0) backup_.clear();
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        // Saved first, since the unlink in discardBackup may change errno.
        const int error = errno;
        discardBackup();
        refuse(target_, error);
    }
    temporary_.clear();
    replaced_ = true;
    created_ = !exists;
}

// Undoes replace: the backup is renamed over the new file, or a file that did not exist before is
// removed. One that existed but got no backup keeps its new contents.
void StagedFile::restore() noexcept {
    if (!replaced_) return;
    if (!backup_.empty()) {
        if (::rename(backup_.c_str(), destination_.c_str()) == 0) backup_.clear();
    } else if (created_) {
        ::unlink(destination_.c_str());
    }
    replaced_ = false;
}

void StagedFile::discardBackup() noexcept {
    if (!backup_.empty()) ::unlink(backup_.c_str());
    backup_.clear();
}

void StagedFile::commitTogether(const std::vector<StagedFile*>& files) {
    for (StagedFile* file : files) {
        if (!file->staged()) throw OutputError(outputLabel(file->target()), "cannot write: nothing staged");
    }
    // Bytes sent to a device or pipe cannot be taken back, so these go first: if one fails, no
    // regular file has been replaced yet.
    for (StagedFile* file : files) {
        if (file->inPlace_) file->writeInPlace();
    }
    try {
        for (StagedFile* file : files) {
            if (!file->inPlace_) file->replace();
        }
    } catch (...) {
        // Files that were not replaced yet are skipped through replaced_.
        for (StagedFile* file : files) file->restore();
        throw;
    }
    for (StagedFile* file : files) {
        file->discardBackup();
        file->replaced_ = false;
        file->inPlace_ = false;
        file->content_.clear();
    }
}

void commitAll(const StagedFiles& files) {
    std::vector<StagedFile*> each;
    each.reserve(files.size());
    for (const auto& file : files) each.push_back(file.get());
    StagedFile::commitTogether(each);
}

} // namespace files
