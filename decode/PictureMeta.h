#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skewpave {

// What a picture file says about its pixels beside the pixels: the colour
// profile they are in, the resolution they are meant to print at and the
// turn or mirror they are meant to be shown with. Read by the decoders,
// bounded and checked (an ICC profile that does not hold together is
// dropped), and carried to the tiles.
struct TPictureMeta {
  // The largest ICC profile kept; larger ones are dropped with a warning.
  static constexpr std::size_t MaxProfileBytes = std::size_t{4} << 20;

  // The ICC profile, its bytes as the file holds them; empty when none.
  std::vector<std::uint8_t> Profile;
  // The file declares sRGB by name rather than by profile (PNG's sRGB
  // chunk, a BMP's LCS_sRGB); SrgbIntent is the rendering intent it gives.
  bool Srgb = false;
  std::uint8_t SrgbIntent = 0;
  // Pixels per inch across and down; 0 where the file gives none.
  double XDpi = 0;
  double YDpi = 0;
  // The EXIF or TIFF orientation, 1 to 8; 1 when the file gives none.
  std::uint8_t Orientation = 1;
  // The orientation the loaded pixels were turned by: Orientation, or 1
  // where the stored pixels were kept.
  std::uint8_t Applied = 1;
  // Bits a channel of the picture as its file holds them: 16 for the
  // 16-bit PNG and TIFF pictures that load at 16 bits a channel where the
  // caller keeps their depth (TPictureHeader::ChannelBits), else 8. The
  // loaded pixels' own depth is their buffer's (TPixelBuffer::Wide).
  std::uint8_t ChannelBits = 8;

  bool HasResolution() const { return XDpi > 0 && YDpi > 0; }
  // The resolution across and down the pixels as loaded: the file's,
  // swapped where they were turned a quarter or mirrored over a diagonal
  // (Applied 5 to 8), which puts the stored rows down the picture.
  bool Transposed() const { return Applied >= 5 && Applied <= 8; }
  double ShownXDpi() const { return Transposed() ? YDpi : XDpi; }
  double ShownYDpi() const { return Transposed() ? XDpi : YDpi; }
  bool operator==(const TPictureMeta&) const = default;
};

}  // namespace skewpave
