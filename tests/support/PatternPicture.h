#pragma once

#include <cstdint>

#include "geometry/PixelBuffer.h"

namespace skewpave {

// Pixels that differ in every channel from their neighbours, opaque or
// with every alpha value under colours that premultiplying would change:
// a tile written from them shows any channel or pixel a writer puts in
// the wrong place.
inline TPixelBuffer PatternPicture(int Width, int Height, bool Alpha) {
  TPixelBuffer Pixels(Width, Height);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const auto Value = (static_cast<std::uint32_t>(X * 7 + Y * 13) & 0xFF) |
                         (static_cast<std::uint32_t>(X * 3 + Y) & 0xFF) << 8 |
                         (static_cast<std::uint32_t>(X ^ Y) & 0xFF) << 16;
      const std::uint32_t A = Alpha ? static_cast<std::uint32_t>(X + 2 * Y) & 0xFF : 0xFF;
      Pixels.SetPixel(X, Y, A << 24 | Value);
    }
  return Pixels;
}

}  // namespace skewpave
