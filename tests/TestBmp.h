#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PixelBuffer.h"

// A BMP file built byte by byte in the test, independent of the reader
// under test: uncompressed, BITMAPINFOHEADER, bottom-up rows. Colours are
// 0xRRGGBB; at 1, 4 and 8 bits per pixel they go through the palette.
class TTestBmp {
 public:
  TTestBmp(int Width, int Height, int BitsPerPixel);

  // Bytes of the whole file.
  std::string Bytes() const;
  // The picture as the loader must hand it back: 0xFFRRGGBB per pixel.
  TPixelBuffer Expected() const;
  void WriteTo(const std::string& Path) const;

 private:
  std::uint32_t ColourAt(int X, int Y) const;
  int IndexAt(int X, int Y) const;

  int W;
  int H;
  int Bpp;
  std::vector<std::uint32_t> Palette;
};

void WriteFile(const std::string& Path, const std::string& Bytes);
std::string ReadFile(const std::string& Path);
