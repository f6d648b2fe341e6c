#include "survey/folder_lock.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "survey/file_access.hpp"

namespace survey {

namespace {

// How long a lock whose holder has ended is waited for: its runs' process groups are being
// taken down by the kernel's notice of its death, which takes milliseconds.
constexpr auto longestWaitForTheDead = std::chrono::seconds(5);
constexpr auto retryPause = std::chrono::milliseconds(10);

std::mutex registryLock;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<FolderLock>>& registry() {
    static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<FolderLock>> held;
    return held;
}

// The process id the lock file holds; 0 when it holds none (yet).
pid_t recordedHolder(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    long value = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return value > 0 && value < (1L << 30) ? static_cast<pid_t>(value) : 0;
}

bool isAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

bool sameFile(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

} // namespace

FolderInUse::FolderInUse(std::string folder, pid_t holder)
    : std::runtime_error(holder > 0 ? "in use by another magsurvey (process " + std::to_string(holder) +
                                          "); try again when it has ended"
                                    : std::string("in use by another magsurvey; try again when it has ended")),
      folder_(std::move(folder)), holder_(holder) {}

std::shared_ptr<FolderLock> FolderLock::take(const std::string& folder) { return lockFile(folder, false); }

std::shared_ptr<FolderLock> FolderLock::takeShared(const std::string& folder) { return lockFile(folder, true); }

std::shared_ptr<FolderLock> FolderLock::lockFile(const std::string& folder, bool sharedLock) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) throw FileError(folder, std::string("cannot read the folder: ") + std::strerror(errno));
    const std::pair<dev_t, ino_t> key{status.st_dev, status.st_ino};
    const std::lock_guard<std::mutex> guard(registryLock);
    if (auto shared = registry()[key].lock()) return shared;

    const std::string path = joinPath(folder, std::string(folderLockName));
    const auto deadline = std::chrono::steady_clock::now() + longestWaitForTheDead;
    for (;;) {
        bool writable = true;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            writable = false;
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0 && (errno == ENOENT || errno == EACCES)) {
                // Neither the lock nor a way to make it: a folder no command of ours can change.
                std::shared_ptr<FolderLock> none(new FolderLock(-1, path, key.first, key.second));
                registry()[key] = none;
                return none;
            }
        }
        if (fd < 0) throw FileError(path, std::string("cannot make the folder's lock: ") + std::strerror(errno));
        if (::flock(fd, (sharedLock ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
            const int error = errno;
            const pid_t holder = recordedHolder(fd);
            ::close(fd);
            if (error != EWOULDBLOCK) throw FileError(path, std::string("cannot lock the folder: ") + std::strerror(error));
            // A holder that is alive is refused at once; one that has ended (or not yet written its
            // id) lets go within moments.
            if (isAlive(holder) || std::chrono::steady_clock::now() > deadline) throw FolderInUse(folder, holder);
            std::this_thread::sleep_for(retryPause);
            continue;
        }
        // The holder before us may have removed the file as it let go: then ours is not the lock.
        if (!sameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        // Of several holders of a shared lock the file names one that lives.
        if (writable && !(sharedLock && isAlive(recordedHolder(fd)))) {
            const std::string id = std::to_string(::getpid()) + "\n";
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
                const int error = errno;
                ::close(fd);
                throw FileError(path, std::string("cannot write the folder's lock: ") + std::strerror(error));
            }
        }
        std::shared_ptr<FolderLock> lock(new FolderLock(fd, path, key.first, key.second, sharedLock));
        if (!sharedLock) registry()[key] = lock;
        return lock;
    }
}

FolderLock::~FolderLock() {
    const std::lock_guard<std::mutex> guard(registryLock);
    const auto entry = registry().find({device_, inode_});
    if (entry != registry().end() && entry->second.expired()) registry().erase(entry);
    if (fd_ < 0) return;
    // Removed while still held, so that no one takes a lock on a file that is going; a shared
    // lock only by its last holder, which alone can take it whole.
    if (!shared_ || ::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
    ::close(fd_);
}

} // namespace survey
