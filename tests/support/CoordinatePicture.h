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

// The wide form: blue holds x and green y, each with its high byte
// crossed with its low one, red and alpha the same again under other
// masks, so that every byte of a pixel changes with its coordinates even
// in a picture narrower than 256 pixels: a copy that loses any byte of
// any channel picks up the wrong value.
inline std::uint64_t WideAt(int U, int V) {
  const auto Cross = [](int C) {
    const auto Value = static_cast<std::uint64_t>(C) & 0xFFFF;
    return Value ^ ((Value & 0xFF) << 8);
  };
  const std::uint64_t B = Cross(U), G = Cross(V);
  return (G ^ 0x5AA5) << 48 | (B ^ 0xA55A) << 32 | G << 16 | B;
}

inline TPixelBuffer WideCoordinatePicture(int Width, int Height) {
  TPixelBuffer Picture(Width, Height, true);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) Picture.SetWidePixel(X, Y, WideAt(X, Y));
  return Picture;
}

}  // namespace skewpave
