#pragma once

#include <cstdint>

namespace skewpave {

// Empty pixels between the copies of a picture: every copy has Right of
// them to its right and Below of them below it, all of one colour. The
// tiles are exactly those of the picture padded on its right and bottom
// edges to (Width + Right) x (Height + Below): the family, the list, find
// and the maps take that size (PaddedWidth, PaddedHeight), and the
// renderers read a point in the padding as Colour without the picture
// ever being copied to pad it.
struct TGap {
  static constexpr int MaxSide = 65535;

  int Right = 0;
  int Below = 0;
  // 16 bits a channel, 0xAAAARRRRGGGGBBBB, as wide pictures hold pixels;
  // 32-bit pictures take it narrowed to 0xAARRGGBB (NarrowColour). 0 is
  // transparent.
  std::uint64_t Colour = 0;

  bool IsEmpty() const { return Right == 0 && Below == 0; }

  // The picture's sides with the gap added. Throw std::invalid_argument
  // for a side of the gap outside 0..MaxSide, a negative picture side or
  // a sum beyond int; whether the padded picture is within the size
  // limits is the caller's to check.
  int PaddedWidth(int PictureWidth) const;
  int PaddedHeight(int PictureHeight) const;

  // Colour with each channel taken to 8 bits by rounding, v * 255 / 65535
  // to the nearest.
  std::uint32_t NarrowColour() const;
  // An 8-bit colour 0xAARRGGBB as 16 bits a channel (v * 257), which
  // NarrowColour gives back unchanged.
  static std::uint64_t WideColour(std::uint32_t Colour);
};

}  // namespace skewpave
