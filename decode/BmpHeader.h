#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace skewpave {

// The headers of a BMP file, read and checked before any pixel is decoded,
// so that a damaged or hostile file is refused with a reason a user can
// act on instead of being half-decoded. Covers what the decoder reads:
// core (12-byte), Windows 3 (40), OS/2 2 (64), version 4 and 5 (108, 124)
// headers; 1, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, RLE4,
// RLE8 and bit-field data. The picture's size must be within
// TPictureLimits. For uncompressed data the file must hold every row;
// run-length data cannot be measured ahead, so the decoder starts from a
// cleared picture.
class TBmpHeader {
 public:
  // Enough of the file's start for Parse: file header, the largest info
  // header, bit-field masks and a 256-colour palette.
  static constexpr std::size_t PrefixBytes = 14 + 124 + 16 + 256 * 4;

  // Prefix: the file's first bytes (up to PrefixBytes); FileSize: the
  // whole file's size. Returns nothing when the file may be decoded, else
  // the reason it cannot.
  std::optional<std::string> Parse(const unsigned char* Prefix, std::size_t Count, std::uint64_t FileSize);

  std::uint32_t DataOffset = 0;
  std::uint32_t HeaderSize = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;  // rows, whatever the order they are stored in
  bool TopDown = false;
  std::uint16_t BitCount = 0;
  std::uint32_t Compression = 0;
  std::uint32_t Colours = 0;  // palette entries the decoder reads
  std::uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0, AlphaMask = 0;

  static constexpr std::uint32_t Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3;
};

}  // namespace skewpave
