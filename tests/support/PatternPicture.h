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

// The same for a wide picture, 16 bits a channel: each channel's high and
// low bytes differ from each other and from the neighbours', so a writer
// that drops, swaps or misplaces either byte of a sample shows; with
// Alpha, alpha values below 0xFFFF in either byte alone (0xFF00, 0x00FF)
// as well as both.
inline TPixelBuffer WidePatternPicture(int Width, int Height, bool Alpha) {
  TPixelBuffer Pixels(Width, Height, true);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const auto Channel = [X, Y](std::uint32_t A, std::uint32_t B, std::uint32_t C) {
        return std::uint64_t{(static_cast<std::uint32_t>(X) * A + static_cast<std::uint32_t>(Y) * B + C) & 0xFFFF};
      };
      const std::uint64_t R = Channel(7919, 104729, 0x1234), G = Channel(40503, 2654, 0xBEEF);
      const std::uint64_t B =
          ((static_cast<std::uint64_t>(X ^ Y) & 0xFF) << 8) | (static_cast<std::uint64_t>(X * 3 + Y * 5 + 17) & 0xFF);
      const std::uint64_t Opaque = 0xFFFF;
      const std::uint64_t Kinds[] = {Channel(2027, 977, 1), 0xFF00, 0x00FF, Opaque};
      const std::uint64_t A = Alpha ? Kinds[static_cast<std::size_t>(X + 2 * Y) % 4] : Opaque;
      Pixels.SetWidePixel(X, Y, A << 48 | R << 32 | G << 16 | B);
    }
  return Pixels;
}

}  // namespace skewpave
