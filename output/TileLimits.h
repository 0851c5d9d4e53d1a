#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace skewpave {

// What a tile file may hold, each format by its own fields. A BMP file
// keeps its own size in a 32-bit field, so no tile saved as one may
// exceed MaxBmpFileBytes (4 GiB less a byte); PNG has no such limit. A
// check gives nothing for a size that is fine, else the reason in words
// for a user, without a file name.
class TTileLimits {
 public:
  static constexpr std::uint64_t MaxBmpFileBytes = 4294967295;

  // Bytes of the BMP file of a Width x Height tile, and of each of its
  // rows: 24-bit (three bytes a pixel, padded to a multiple of four), or
  // with Alpha 32-bit behind the longer header that declares the alpha.
  static std::uint64_t BmpFileBytes(int Width, int Height, bool Alpha = false);
  static std::uint64_t BmpStride(int Width, bool Alpha = false);
  static std::optional<std::string> BmpTileProblem(int Width, int Height, bool Alpha = false);
  // Bytes before a BMP file's pixels: the file header and the info
  // header (Windows 3's, or with Alpha version 5's, with its masks).
  static constexpr std::uint64_t BmpHeadBytes(bool Alpha) { return Alpha ? 14 + 124 : 14 + 40; }
};

}  // namespace skewpave
