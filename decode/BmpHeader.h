#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace skewpave {

// The headers of a BMP file, read and checked before any pixel is decoded,
// so that a damaged or hostile file is refused with a reason a user can
// act on instead of being half-decoded. Covers what the decoder reads:
// core (12-byte), Windows 3 (40, and 52 and 56 with the masks inside),
// OS/2 2 (64), version 4 and 5 (108, 124)
// headers; 1, 2, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, RLE4,
// RLE8 and bit-field data (with or without an alpha field). The picture's
// size must be within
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

  // Where the palette starts, the bytes of one entry (3 in a core header,
  // else 4), and where the rows start.
  std::uint64_t PaletteAt = 0;
  std::uint32_t PaletteEntryBytes = 4;
  std::uint64_t PixelsAt = 0;

  // What the file says about its pixels beside them (0 where its header
  // has no such field): resolution in pixels per metre, and from a
  // version 4 or 5 header the colour space, the rendering intent and the
  // embedded profile (its offset counted from the info header's start).
  std::int32_t XPixelsPerMetre = 0, YPixelsPerMetre = 0;
  std::uint32_t ColourSpace = 0;
  std::uint32_t Intent = 0;
  std::uint32_t ProfileOffset = 0, ProfileSize = 0;

  static constexpr std::uint32_t Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6;
  // Colour spaces (bV5CSType) and rendering intents (bV5Intent).
  static constexpr std::uint32_t SpaceSrgb = 0x73524742, SpaceWindows = 0x57696E20, SpaceEmbedded = 0x4D424544,
                                 SpaceLinked = 0x4C494E4B;
  static constexpr std::uint32_t IntentBusiness = 1, IntentGraphics = 2, IntentImages = 4, IntentAbsolute = 8;
};

}  // namespace skewpave
