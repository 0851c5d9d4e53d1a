#include "TileLimits.h"

namespace skewpave {

std::uint64_t TTileLimits::BmpFileBytes(int Width, int Height, bool Alpha) {
  return BmpHeadBytes(Alpha) + BmpStride(Width, Alpha) * static_cast<std::uint64_t>(Height);
}

std::uint64_t TTileLimits::BmpStride(int Width, bool Alpha) {
  return (static_cast<std::uint64_t>(Width) * (Alpha ? 32 : 24) + 31) / 32 * 4;
}

std::optional<std::string> TTileLimits::BmpTileProblem(int Width, int Height, bool Alpha) {
  if (BmpFileBytes(Width, Height, Alpha) <= MaxBmpFileBytes) return std::nullopt;
  return "a tile of " + std::to_string(Width) + " × " + std::to_string(Height) +
         " pixels is too large for a BMP file (at most " + std::to_string(MaxBmpFileBytes) +
         " bytes); save it as PNG (a name ending in .png) instead";
}

}  // namespace skewpave
