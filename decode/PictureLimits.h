#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "geometry/TileType.h"

namespace skewpave {

// The sizes Skewpave accepts, and the checks that apply them; the one
// place both front ends and every file format take them from.
// - A picture, whatever its format, holds at most MaxPixels pixels (2^28:
//   a 200-megapixel phone photo fits) and MaxSide on either side, which
//   keeps the tile type walk short (longer sides make it crawl through
//   hundreds of thousands of candidates that all print as the same few
//   angles).
// - Decoding a picture may take at most MaxWorkBytes beside the picture's
//   own pixels: the decoder's own buffers (a progressive JPEG's
//   coefficients, a lossless WebP's pixels, a TIFF strip), as the header
//   says they will be. Every decoder writes straight into the picture, so
//   a load takes the picture and that, and a file can make its decoder
//   take no more than its header's size allows. A picture within
//   MaxPixels can still be refused by this check: a progressive JPEG
//   without chroma subsampling of more than about 89 million pixels.
// - A bare size, listed without a picture, is held to the same caps as a
//   picture; MaxListableSide is what tile sides could express at all (they
//   reach the long side times (MaxMag - 1) and must fit 32 bits).
// - Standard input, which has no size ahead, is read up to MaxStreamBytes:
//   more than any picture within these caps takes.
// (What a tile file may hold is the tile writers' own: TTileLimits.)
// Each check gives nothing for a size that is fine, else the reason in
// words for a user, without a file name.
class TPictureLimits {
 public:
  static constexpr std::uint64_t MaxPixels = std::uint64_t{1} << 28;
  static constexpr std::int64_t MaxSide = 65535;
  static constexpr int MaxListableSide = 2147483647 / (MaxMag - 1);

  static constexpr std::uint64_t MaxWorkBytes = 512ull * 1024 * 1024;
  static constexpr std::uint64_t MaxStreamBytes = 4ull * 1024 * 1024 * 1024;

  static std::optional<std::string> PictureProblem(std::int64_t Width, std::int64_t Height);
  // WorkBytes: what decoding the Width x Height picture takes beside its
  // pixels, at its peak.
  static std::optional<std::string> DecodeProblem(std::int64_t Width, std::int64_t Height, std::uint64_t WorkBytes);
  static std::optional<std::string> ListableProblem(int Width, int Height);
  // The reason a picture whose header gives it no pixels is refused.
  static std::string EmptyPicture(std::int64_t Width, std::int64_t Height);
};

}  // namespace skewpave
