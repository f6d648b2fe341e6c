#pragma once

namespace files {

// Whether `path` exists and is neither a regular file nor a folder: a FIFO, a device, a
// terminal. Such a file is written in place and only written: opened for reading too, a
// program would be the reader of its own FIFO.
bool isSpecialFile(const char* path);

// Whether `path` is a FIFO.
bool isFifo(const char* path);

// Opens `path` with `flags` without blocking in the open itself (a serial line without carrier,
// a FIFO without a reader), then switches the descriptor back to blocking I/O. A FIFO opened for
// writing gets about a second for its reader to appear. Returns the descriptor, or -1 with errno
// set: ENXIO for a FIFO that nobody reads.
int openWithoutBlocking(const char* path, int flags);

} // namespace files
