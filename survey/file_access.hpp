#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace survey {

// A file or folder that cannot be used, with its path and the reason.
class FileError : public std::runtime_error {
public:
    FileError(std::string path, const std::string& message) : std::runtime_error(message), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The whole content of a regular file (or a pipe). Raises FileError.
std::string readWholeFile(const std::string& path);
// What is left to read of `fd` (`expected` bytes, as far as is known), which it closes. Raises
// FileError naming `path`.
std::string readAndClose(int fd, const std::string& path, std::size_t expected);
// Whether `path` is a regular file whose bytes are exactly `content` (false when it cannot be read).
bool holdsExactly(const std::string& path, std::string_view content);
// Makes `path` and its missing parents as folders; an existing folder is fine. Raises FileError.
void makeFolder(const std::string& path);
// Whether `path` names an existing folder.
bool isFolder(const std::string& path);
// `folder` + "/" + `name`.
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace survey
