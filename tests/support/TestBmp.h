#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/PixelBuffer.h"

namespace skewpave {

// How a test BMP file is laid out.
struct TBmpLayout {
  int HeaderSize = 40;            // 12, 40, 64, 108 or 124
  int BitsPerPixel = 24;          // 1, 4, 8, 16, 24 or 32
  std::uint32_t Compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  bool TopDown = false;           // rows stored top to bottom (negative height)
  bool Alpha = false;             // 32-bit bit fields with an alpha mask
  // The resolution across and down (0: none given); 2835 is 72 dpi.
  std::int32_t XPixelsPerMetre = 2835;
  std::int32_t YPixelsPerMetre = 2835;
};

// The default layout with no resolution given.
TBmpLayout NoResolutionLayout();

// A BMP file built byte by byte in the test, independent of the reader
// under test, with colours that vary over the picture. Colours are
// 0xRRGGBB; at 1, 4 and 8 bits per pixel they go through the palette.
class TTestBmp {
 public:
  TTestBmp(int Width, int Height, int BitsPerPixel);
  TTestBmp(int Width, int Height, const TBmpLayout& Layout);

  // Bytes of the whole file.
  std::string Bytes() const;
  // The picture as the loader must hand it back: 0xAARRGGBB per pixel
  // (alpha 0xFF unless the file has an alpha mask). At 16 bits per pixel
  // each channel holds the file's 5 or 6 bits at the top; how the reader
  // fills the low bits is its own choice, so compare with Matches.
  TPixelBuffer Expected() const;
  bool Matches(const TPixelBuffer& Loaded) const;
  void WriteTo(const std::string& Path) const;

 private:
  std::uint32_t ColourAt(int X, int Y) const;
  int IndexAt(int X, int Y) const;
  std::string Row(int Y) const;
  std::string RunLengthRow(int Y) const;

  int W;
  int H;
  TBmpLayout L;
  std::vector<std::uint32_t> Palette;
};

}  // namespace skewpave
