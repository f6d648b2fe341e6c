#pragma once

#include <string_view>

namespace files {

// Writes all of `bytes` to the file descriptor `fd`, writing again after an interrupted or a
// short write. Returns 0, or the error number of the write that failed (ENOSPC for a write that
// takes nothing).
int writeAll(int fd, std::string_view bytes);

} // namespace files
