// BMPChecker's job as a stream: every output row depends only on the input
// row at the same place, so the file goes through in bands of rows, decoded,
// painted and encoded on the way, and no image is ever held. The result is
// byte for byte what loading, PaintCheckerPattern and saving give: the same
// reader stages accept and refuse, the writer's own head is written, and
// the rows follow the same rules (rows a file lacks are white; at 16 bits
// they repeat the last complete word).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quarvel {

class ByteSink;
class ByteSource;

// Opens the output once the input is accepted, given the length the file
// will have; null when it cannot be opened.
using OutputOpener = std::function<std::unique_ptr<ByteSink>(std::size_t fileSize)>;

// False when the input was refused; the output is then never opened. True
// once the output was opened and written, or attempted: `written` (when
// given) says whether every byte went out. Where loading would refuse a file
// for want of memory for the whole image, the stream, which does not need
// it, paints; it refuses only when its own few buffers cannot be had.
//
// The rows go through a band of about `bandBytes` (whole rows, or pieces of
// a row wider than that): the stream's memory is that band, the painter's
// tables and the output's own buffers, whatever the image's size.
constexpr std::size_t kStreamBandBytes = std::size_t{1} << 20;
bool StreamCheckerPattern(ByteSource& input, const OutputOpener& openOutput,
                          bool* written = nullptr, std::size_t bandBytes = kStreamBandBytes);

// The same between files, and from memory into memory.
bool StreamCheckerFile(const char* inputPath, const char* outputPath);
bool StreamCheckerMemory(const void* data, std::size_t size, std::vector<std::uint8_t>& output,
                         std::size_t bandBytes = kStreamBandBytes);

}  // namespace quarvel
