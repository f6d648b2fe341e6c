#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace survey {

// The file in a survey folder whose lock says that a command is changing the folder.
inline constexpr std::string_view folderLockName = ".magsurvey.lock";

// Another process holds the folder's lock.
class FolderInUse : public std::runtime_error {
public:
    FolderInUse(std::string folder, pid_t holder);
    const std::string& folder() const { return folder_; }
    pid_t holder() const { return holder_; } // 0 when it is not known

private:
    std::string folder_;
    pid_t holder_;
};

// The lock of a survey folder, held by a command while it changes the folder: an flock() on
// the file folderLockName in it, which holds the holder's process id. The kernel lets go of it
// when the holder ends however it ends, so a lock left by a killed process never blocks; the
// file goes when the lock is let go.
class FolderLock {
public:
    // Takes the lock of `folder`, an existing folder. One this process holds already is shared, so
    // that `all` holds it across its commands. A lock whose holder has ended but whose children
    // are still being stopped is waited for, a few seconds at most. Raises FolderInUse, or
    // FileError when the lock file cannot be made. A folder this process cannot write gets a
    // lock that holds nothing (held() is false): nothing of ours can change it.
    static std::shared_ptr<FolderLock> take(const std::string& folder);
    // The lock shared with other commands that take it shared, and with none that takes it
    // whole: runs of named reports only (the tasks of a Slurm array), which change nothing but
    // their own runs' files and so may run side by side. Raises as take().
    static std::shared_ptr<FolderLock> takeShared(const std::string& folder);

    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    FolderLock(int fd, std::string path, dev_t device, ino_t inode, bool shared = false)
        : fd_(fd), path_(std::move(path)), device_(device), inode_(inode), shared_(shared) {}
    static std::shared_ptr<FolderLock> lockFile(const std::string& folder, bool shared);

    int fd_;
    std::string path_;
    dev_t device_; // of the folder: the key under which this process shares the lock
    ino_t inode_;
    bool shared_;
};

} // namespace survey
