#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "geometry/TileType.h"

namespace skewpave {

// The sizes Skewpave accepts, and the checks that apply them; the one
// place both front ends and every file format take them from.
// - A picture, whatever its format, holds at most MaxPixels pixels and
//   MaxSide on either side: 10000 x 10000 and a photo of 24 megapixels
//   fit, the decoded picture stays within 800 MB while it is converted,
//   and the tile type walk stays short (longer sides make it crawl through
//   hundreds of thousands of candidates that all print as the same few
//   angles).
// - A bare size, listed without a picture, may have sides up to
//   MaxListableSide: tile sides reach the long side times (MaxMag - 1), and
//   beyond this they would no longer fit 32 bits.
// - A BMP file keeps its own size in a 32-bit field, so no tile saved as
//   one may exceed MaxBmpFileBytes (4 GiB less a byte); PNG has no such
//   limit.
// Each check gives nothing for a size that is fine, else the reason in
// words for a user, without a file name.
class TPictureLimits {
 public:
  static constexpr std::uint64_t MaxPixels = 100'000'000;
  static constexpr std::int64_t MaxSide = 65535;
  static constexpr int MaxListableSide = 2147483647 / (MaxMag - 1);
  static constexpr std::uint64_t MaxBmpFileBytes = 4294967295;

  static std::optional<std::string> PictureProblem(std::int64_t Width, std::int64_t Height);
  static std::optional<std::string> ListableProblem(int Width, int Height);

  // Bytes of the 24-bit BMP file of a Width x Height tile.
  static std::uint64_t BmpFileBytes(int Width, int Height);
  static std::optional<std::string> BmpTileProblem(int Width, int Height);
};

}  // namespace skewpave
