/*
 * Puts files and memory behind one reading interface and one writing interface. A source sets its
 * end flag once a read or skip comes back short, and a file source keeps the system's error number
 * from the first failed read. The base skip reads and discards in 4096-byte pieces, and each
 * concrete source replaces it with a cheaper step when it can. A file sink closes a stream it
 * opened by name but only flushes one the caller passed in. The memory sink depends on the caller
 * having reserved the vector's full size beforehand.
 */
#include "bmpio/ByteStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FileAccess.h"

namespace quarvel {

std::int64_t ByteSource::Skip(std::int64_t count) {
  // In pieces, so that a huge declared gap costs no memory.
  std::uint8_t scratch[4096];
  std::int64_t skipped = 0;
  // This relies on Read setting atEnd on a short read. For a count of 10000, it reads pieces of
  // 4096, 4096 and 1808 bytes.
  while (skipped < count && !atEnd) {
    const auto piece = static_cast<std::size_t>(
        std::min<std::int64_t>(count - skipped, static_cast<std::int64_t>(sizeof scratch)));
    skipped += static_cast<std::int64_t>(Read(scratch, piece));
  }
  return skipped;
}

FileSource::FileSource(const char* path) {
  stream = OpenFile(path, "rb", openError);
}

FileSource::FileSource(const std::filesystem::path& path) {
  stream = OpenFile(path, "rb", openError);
}

FileSource::~FileSource() {
  if (stream != nullptr) std::fclose(stream);
}

std::size_t FileSource::Read(void* buffer, std::size_t size) {
  // A source that failed to open behaves as an empty input.
  if (stream == nullptr) {
    atEnd = true;
    return 0;
  }
  const std::size_t arrived = std::fread(buffer, 1, size, stream);
  if (arrived < size) {
    atEnd = true;
    // Only the first read error's number is kept.
    if (std::ferror(stream) && error == 0) error = errno;
  }
  return arrived;
}

std::int64_t FileSource::BytesLeft() {
  return stream != nullptr ? quarvel::BytesLeft(stream) : -1;
}

std::int64_t FileSource::Skip(std::int64_t count) {
  const std::int64_t left = BytesLeft();
  // When the size is unknown, or the count is not positive, it falls back to the reading loop,
  // which returns 0 for a count of 0 or less.
  if (left < 0 || count <= 0) {
    return ByteSource::Skip(count);
  }
  const std::int64_t skipped = std::min(count, left);
  // The skip is clamped to the bytes that remain. If the seek fails, the bytes are read instead.
  if (!SkipForward(stream, skipped)) {
    return ByteSource::Skip(count);
  }
  if (skipped < count) atEnd = true;
  return skipped;
}

std::size_t MemorySource::Read(void* buffer, std::size_t size) {
  const std::size_t arrived = std::min(size, left);
  if (arrived > 0) {
    std::memcpy(buffer, bytes, arrived);
    bytes += arrived;
    left -= arrived;
  }
  // A zero-size read never sets atEnd. With null data, left is 0, so any non-zero read ends the
  // source.
  if (arrived < size) atEnd = true;
  return arrived;
}

std::int64_t MemorySource::Skip(std::int64_t count) {
  if (count <= 0) return 0;
  const std::int64_t skipped = std::min<std::int64_t>(count, static_cast<std::int64_t>(left));
  bytes += skipped;
  left -= static_cast<std::size_t>(skipped);
  if (skipped < count) atEnd = true;
  return skipped;
}

FileSink::FileSink(const char* path) {
  int error = 0;
  // The open error is discarded here: callers see only IsOpen().
  stream = OpenFile(path, "wb", error);
}

FileSink::FileSink(const std::filesystem::path& path) {
  int error = 0;
  stream = OpenFile(path, "wb", error);
}

FileSink::~FileSink() {
  // The destructor finishes any stream not already finished. Finish then nulls the stream, so a
  // second call returns true and does nothing.
  Finish();
}

bool FileSink::Write(const void* data, std::size_t size) {
  return stream != nullptr && std::fwrite(data, 1, size, stream) == size;
}

bool FileSink::Finish() {
  if (stream == nullptr) return true;
  const bool closed = owned ? std::fclose(stream) == 0 : std::fflush(stream) == 0;
  stream = nullptr;
  return closed;
}

bool MemorySink::Write(const void* data, std::size_t size) {
  // A write is all or nothing: nothing is inserted when it would exceed the reserved capacity.
  if (size > bytes.capacity() - bytes.size()) return false;
  const auto* first = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), first, first + size);
  return true;
}

bool GuardedRead(void* buffer, std::size_t itemSize, std::size_t count, std::FILE* stream) {
  // Once the stream's end-of-file flag is set, this returns false without reading.
  if (std::feof(stream)) {
    return false;
  }
  return std::fread(buffer, itemSize, count, stream) >= count;
}

}  // namespace quarvel
