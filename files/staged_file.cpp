#include "files/staged_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace files {

namespace {

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason(int error) { return std::strerror(error); }

// The mode a newly created file gets from the process's file creation mask.
mode_t creationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

} // namespace

StagedFile::~StagedFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void StagedFile::write(std::string_view content) {
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    const std::string base = baseNameOf(target_);
    if (base.empty()) throw OutputError(target_, "cannot write: names a directory");
    std::string pattern = directoryOf(target_);
    if (pattern.back() != '/') pattern += '/';
    pattern += "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw OutputError(target_, "cannot write: " + reason(errno));
    temporary_.assign(name.data());

    int error = 0;
    if (::fchmod(fd, creationMode()) != 0) error = errno;
    while (error == 0 && !content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw OutputError(target_, "cannot write: " + reason(error));
}

void StagedFile::commit() {
    if (temporary_.empty()) throw OutputError(target_, "cannot write: nothing staged");
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw OutputError(target_, "cannot write: " + reason(errno));
    }
    temporary_.clear();
}

} // namespace files
