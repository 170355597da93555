// Opening files by name and asking the system about an open file: the parts
// of file access that differ between Linux and Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace quarvel {

// fopen with the system's error number kept in `error` (0 on success). A
// null path fails with EINVAL. Opening a folder for reading fails with
// EISDIR here on every system, instead of succeeding and failing at the
// first read as it does on Linux. On Windows "r" and "w" opens share reading,
// writing and deletion with other opens (fopen shares no deletion).
std::FILE* OpenFile(const char* path, const char* mode, int& error);
// The same for a path object; on Windows it opens with the wide API, so every
// Unicode name works whatever the ANSI code page.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode, int& error);

// Bytes from the stream's position to the end of the file, or -1 when that
// is not known (a pipe, a device).
std::int64_t BytesLeft(std::FILE* stream);

// True when both names may reach one existing file: the same device and
// inode on POSIX, or the same inode, length and modification time on two
// devices (an overlay mount and its upper folder); the same volume and file
// index on Windows. Hard links, symbolic links, bind mounts and
// /proc/self/fd paths count. Null or missing names are never the same file.
bool SameFile(const char* first, const char* second);

#ifdef _WIN32
// The C runtime's error number for a Windows error code (GetLastError).
int ErrorNumberOf(unsigned long windowsError);
#endif

// Moves a stream `count` bytes forward; only used where BytesLeft is known.
bool SkipForward(std::FILE* stream, std::int64_t count);

}  // namespace quarvel
