/*
 * Decodes bit-field pixels at 16 and 32 bits. UsableMasks vets a mask set before a decoder is
 * built. ScaledChannel finds each field's shift and maximum once and, for fields of up to 8 bits,
 * fills a 0..255 table. MakeBitFieldsDecoder builds the row decoder: the 32-bit one decodes each
 * word channel by channel, and the 16-bit one can also fill a table of all 65536 words up front.
 * DecodeRows gives DecodeTiles a lambda that converts one run of a file row at a time.
 */
#include "bmpio/BitFields.h"

#include <memory>
#include <new>

#include "bmpio/BandTransfer.h"
#include "bmpio/RowCodecs.h"
#include "bmpio/SixteenBit.h"

namespace quarvel {
namespace {

// A zero mask counts as contiguous, since it marks an absent channel. Otherwise the low zero bits
// are shifted out, and a single run of ones plus one shares no bit with itself. For example, 0x7C0
// becomes 0x1F, and 0x1F & 0x20 is 0, so it passes; 0x5 gives 0x5 & 0x6 = 4, so it fails.
bool Contiguous(std::uint32_t mask) {
  if (mask == 0) return true;
  while ((mask & 1u) == 0) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

}  // namespace

bool UsableMasks(const ChannelMasks& masks, std::int32_t bits) {
  // 32 bits is special-cased because shifting 1u by 32 is undefined. At 16 bits, inWord is 0xFFFF.
  const std::uint32_t inWord = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  std::uint32_t seen = 0;
  for (const std::uint32_t mask : {masks.red, masks.green, masks.blue, masks.alpha}) {
    // `seen` gathers the masks already checked. For example, red 0xF800 and green 0x0FE0 share
    // 0x0800, so the pair is rejected.
    if (!Contiguous(mask) || (mask & ~inWord) != 0 || (mask & seen) != 0) return false;
    seen |= mask;
  }
  // An alpha mask alone is not enough.
  return (masks.red | masks.green | masks.blue) != 0;
}

ScaledChannel::ScaledChannel(std::uint32_t fieldMask) : mask(fieldMask) {
  // With a zero mask, shift and max stay 0 and the table stays zeroed, so operator() returns
  // table[0], which is 0, for every word.
  if (mask == 0) return;
  while (((mask >> shift) & 1u) == 0) ++shift;
  // For example, mask 0x7C00 gives shift 10 and max 31.
  max = mask >> shift;
  // Fields wider than 8 bits get no table, and operator() divides per word in 64 bits instead.
  if (max <= 255) {
    for (std::uint32_t value = 0; value <= max; ++value) {
      // The scaling is rounded to nearest. For example, with max 31 and value 16, (4080 + 15) / 31
      // = 132; value 31 gives 255.
      table[value] = static_cast<std::uint8_t>((value * 255 + max / 2) / max);
    }
  }
}

namespace {

std::uint32_t WordAt32(const std::uint8_t* row, std::int32_t x) {
  const std::uint8_t* bytes = row + 4 * static_cast<std::size_t>(x);
  // Bytes are assembled little-endian whatever the host's byte order.
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// 16-bit words through a table of all 65536 pixels when the image is large,
// else (and 32-bit words always) channel by channel.
template <int kBits>
class BitFieldsRowDecoder final : public RowDecoder {
 public:
  BitFieldsRowDecoder(const ChannelMasks& masks, std::unique_ptr<Pixel[]> wordTable)
      : decoder(masks), table(std::move(wordTable)) {
    if (table) {
      // All 65536 words are decoded once here, so each pixel later costs one lookup.
      for (std::uint32_t word = 0; word < 65536; ++word) table[word] = decoder.Decode(word);
    }
  }

  void DecodeRows(BmpImage& image, const RowBand& band) override {
    // `words` is null when no table was asked for or its allocation failed, and the lambda then
    // decodes each word through `plain`.
    const Pixel* words = table.get();
    const BitFieldsDecoder& plain = decoder;
    DecodeTiles(image, band,
                [&plain, words](const std::uint8_t* row, std::int32_t x0, std::int32_t columns,
                                Pixel* pixels) {
                  for (std::int32_t x = x0; x < x0 + columns; ++x) {
                    if constexpr (kBits == 16) {
                      const std::uint16_t word = SixteenBitWordAt(row, x);
                      *pixels++ = words != nullptr ? words[word] : plain.Decode(word);
                    } else {
                      static_cast<void>(words);  // no table at 32 bits
                      *pixels++ = plain.Decode(WordAt32(row, x));
                    }
                  }
                });
  }

 private:
  BitFieldsDecoder decoder;
  std::unique_ptr<Pixel[]> table;
};

}  // namespace

std::unique_ptr<RowDecoder> MakeBitFieldsDecoder(const ChannelMasks& masks, std::int32_t bits,
                                                 bool wordTable) {
  if (bits == 32) {
    // With nothrow new, a failed allocation returns a null decoder to the caller.
    return std::unique_ptr<RowDecoder>(new (std::nothrow) BitFieldsRowDecoder<32>(masks, nullptr));
  }
  // If the table allocation fails, the decoder is still built and works without the table.
  std::unique_ptr<Pixel[]> table(wordTable ? new (std::nothrow) Pixel[65536] : nullptr);
  return std::unique_ptr<RowDecoder>(new (std::nothrow)
                                         BitFieldsRowDecoder<16>(masks, std::move(table)));
}

}  // namespace quarvel
