// Where the reader's bytes come from and the writer's bytes go: a file or a
// block of memory, behind one interface, so that every load and save form
// runs the same code and gives the same result for the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace quarvel {

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;

  // Up to `size` bytes; fewer only when the input ends (or cannot be read).
  // The bytes of a short read are taken all the same.
  virtual std::size_t Read(void* buffer, std::size_t size) = 0;
  // Passes over up to `count` bytes; how many there were.
  virtual std::int64_t Skip(std::int64_t count);
  // The bytes still to come, or -1 when the source cannot tell (a pipe).
  virtual std::int64_t BytesLeft() { return -1; }

  // True once a read or a skip came back short: nothing more will arrive.
  bool AtEnd() const { return atEnd; }
  // The system's error number when reading failed, else 0.
  int Error() const { return error; }

 protected:
  bool atEnd = false;
  int error = 0;
};

// A file opened by name, closed with the source.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const char* path);
  explicit FileSource(const std::filesystem::path& path);
  ~FileSource() override;

  bool IsOpen() const { return stream != nullptr; }
  // Why the open failed (the system's error number).
  int OpenError() const { return openError; }

  std::size_t Read(void* buffer, std::size_t size) override;
  // Seeks over regular files instead of reading what it passes.
  std::int64_t Skip(std::int64_t count) override;
  std::int64_t BytesLeft() override;

 private:
  std::FILE* stream = nullptr;
  int openError = 0;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size)
      : bytes(static_cast<const std::uint8_t*>(data)), left(data != nullptr ? size : 0) {}

  std::size_t Read(void* buffer, std::size_t size) override;
  std::int64_t Skip(std::int64_t count) override;
  std::int64_t BytesLeft() override { return static_cast<std::int64_t>(left); }

 private:
  const std::uint8_t* bytes;
  std::size_t left;
};

class ByteSink {
 public:
  ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  virtual ~ByteSink() = default;

  // False when the bytes could not all be stored.
  virtual bool Write(const void* data, std::size_t size) = 0;
  // Completes the output; false when that failed (a full disk shows here).
  virtual bool Finish() = 0;
};

// A file created (or emptied) by name, or a stream the caller opened (a file
// reached through its descriptor), which is flushed but left open.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(const char* path);
  explicit FileSink(const std::filesystem::path& path);
  explicit FileSink(std::FILE* opened) : stream(opened), owned(false) {}
  ~FileSink() override;

  bool IsOpen() const { return stream != nullptr; }

  bool Write(const void* data, std::size_t size) override;
  bool Finish() override;

 private:
  std::FILE* stream = nullptr;
  bool owned = true;
};

// Appends to a vector that already holds room for every byte, so that no
// write can run out of memory part-way.
class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(std::vector<std::uint8_t>& target) : bytes(target) {}

  bool Write(const void* data, std::size_t size) override;
  bool Finish() override { return true; }

 private:
  std::vector<std::uint8_t>& bytes;
};

// Reads `count` items of `itemSize` bytes unless the stream is already at its
// end; true only when every item arrived.
bool GuardedRead(void* buffer, std::size_t itemSize, std::size_t count, std::FILE* stream);

}  // namespace quarvel
