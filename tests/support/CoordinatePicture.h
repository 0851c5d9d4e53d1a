#pragma once

#include <cstdint>

#include "geometry/PixelBuffer.h"

namespace skewpave {

// A picture whose every pixel holds its own coordinates, (y << 16) | x, so
// that a tile pixel tells which picture pixel it was copied from.
inline std::uint32_t At(int U, int V) { return static_cast<std::uint32_t>(V) << 16 | static_cast<std::uint32_t>(U); }

inline TPixelBuffer CoordinatePicture(int Width, int Height) {
  TPixelBuffer Picture(Width, Height);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) Picture.SetPixel(X, Y, At(X, Y));
  return Picture;
}

}  // namespace skewpave
