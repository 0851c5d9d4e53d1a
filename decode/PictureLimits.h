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
// - Decoding a picture may take at most MaxDecodeBytes: the picture as the
//   decoder hands it back (8 or 16 bytes a pixel for 16-bit and float
//   pictures) and the decoder's own buffers (a progressive JPEG's
//   coefficients, a lossless WebP's pixels). With the conversion to 32-bit
//   pixels, which hands the decoded picture back to the system as it goes,
//   a load stays under 1 GB. A picture within MaxPixels can still be
//   refused by this check: a 32-bit float picture of more than 59 million
//   pixels, a progressive JPEG without chroma subsampling of more than
//   about 94 million.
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
  static constexpr std::uint64_t MaxPixels = 100'000'000;
  static constexpr std::int64_t MaxSide = 65535;
  static constexpr int MaxListableSide = 2147483647 / (MaxMag - 1);

  static constexpr std::uint64_t MaxDecodeBytes = 900ull * 1024 * 1024;
  static constexpr std::uint64_t MaxStreamBytes = 1024ull * 1024 * 1024;

  static std::optional<std::string> PictureProblem(std::int64_t Width, std::int64_t Height);
  // Bytes: what decoding the Width x Height picture takes at its peak.
  static std::optional<std::string> DecodeProblem(std::int64_t Width, std::int64_t Height, std::uint64_t Bytes);
  static std::optional<std::string> ListableProblem(int Width, int Height);
  // The reason a picture whose header gives it no pixels is refused.
  static std::string EmptyPicture(std::int64_t Width, std::int64_t Height);
};

}  // namespace skewpave
