/*
 * Reading goes through StagedInput, so that standard input or a pipe loads like a file, and always
 * uses every-variant reading. Writing follows AtomicOutput's order: Prepare, a stream over the
 * temporary file, SaveBmpStream, fclose, then Commit.
 */
#include "host/ImageFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bmpio/BmpFileIo.h"
#include "host/AtomicOutput.h"
#include "host/StagedInput.h"

namespace quarvel {
namespace host {

bool LoadImageFile(const std::string& path, BmpImage& image, LoadReport& report,
                   std::string& error) {
  StagedInput staged;
  if (!staged.Open(path, error)) return false;
  LoadOptions options;
  options.everyVariant = true;
  if (!image.LoadFile(std::filesystem::u8path(staged.Path()), report, options)) {
    error = DescribeLoad(report);
    return false;
  }
  return true;
}

bool SaveImageFile(const BmpImage& image, const std::string& path, std::string& error) {
  AtomicOutput written;
  if (!written.Prepare(path, error)) return false;
  // Written through the temporary file's own descriptor, never its name.
  std::FILE* stream = written.OpenStream();
  // Cleared so that a failure which sets no errno gives "the write failed" rather than an older
  // cause.
  errno = 0;
  bool saved = stream != nullptr && SaveBmpStream(image, stream);
  int reason = errno;
  // fclose flushes what is buffered, so its failure also counts. When the save had already failed,
  // its earlier reason is kept.
  if (stream != nullptr && std::fclose(stream) != 0 && saved) {
    saved = false;
    reason = errno;
  }
  if (!saved) {
    error = reason != 0 ? std::strerror(reason) : "the write failed";
    return false;
  }
  return written.Commit(error);
}

}  // namespace host
}  // namespace quarvel
