#pragma once

#include <cstdint>
#include <string>

namespace skewpave {

// Picture files of every accepted format other than BMP, made in the
// tests: whole pictures whose pixels are known, and crafted ones (bombs,
// cut or damaged files). PNG, GIF, TIFF, JPEG headers and WebP headers are
// written byte by byte here; JPEG and WebP pixel data come from Qt's
// writers. Every picture's pixel at (X, Y) is TestColour(X, Y), written
// exactly where the format is lossless.
std::uint32_t TestColour(int X, int Y);  // 0xFFRRGGBB

// PNG. Colour: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA; Depth
// as PNG allows for it. Palette pictures index TestColour's red byte
// through a grey palette.
struct TPngLayout {
  int Depth = 8;
  int Colour = 6;
  bool Interlaced = false;
};
std::string TestPng(int Width, int Height, const TPngLayout& Layout = {});
// The pixel such a PNG must load as, 0xAARRGGBB.
std::uint32_t TestPngColour(int X, int Y, const TPngLayout& Layout);
// Only the header, with no picture data: what a bomb claims.
std::string PngHeaderOnly(std::uint32_t Width, std::uint32_t Height, int Depth = 8, int Colour = 6);
// A picture of all-zero rows, deflated in pieces: big pictures in small
// files without holding them.
std::string BlankPng(int Width, int Height, int Depth, int Colour);
// One PNG chunk with its length and checksum.
std::string PngChunk(const std::string& Type, const std::string& Data);

// GIF: one frame covering the logical screen, LZW without compression.
// Frame gives the frame's rectangle on a larger screen when set.
struct TGifLayout {
  int ScreenWidth = 0, ScreenHeight = 0;  // 0: the frame's size
  bool RestorePrevious = false;           // disposal method 3 on the frame
};
std::string TestGif(int Width, int Height, const TGifLayout& Layout = {});
// The pixel such a GIF's frame must load as: TestColour's red byte as grey.
std::uint32_t TestGifColour(int X, int Y);

// TIFF, little-endian, one uncompressed strip, RGB(A) or grey samples:
// Samples 1 (grey), 3 or 4; Bits 8, 16 or 32 (32 is IEEE float).
std::string TestTiff(int Width, int Height, int Samples, int Bits, bool Float = false);
// A TIFF directory claiming a size, with RowsPerStrip and no real data;
// 32 bits a sample are IEEE float.
std::string TiffHeaderOnly(std::uint32_t Width, std::uint32_t Height, std::uint32_t RowsPerStrip = 1,
                           int Samples = 3, int Bits = 8);

// JPEG through Qt's writer: baseline or progressive, at the given quality.
std::string TestJpeg(int Width, int Height, bool Progressive = false, int Quality = 90);
// A greyscale JPEG (one component) through Qt's writer.
std::string TestGreyJpeg(int Width, int Height);
// A small JPEG from Qt's writer whose frame header is made to claim
// Width x Height: its tables are real, its data ends long before the
// picture does. FullChroma sets every component's sampling to 1 x 1.
std::string JpegClaiming(std::uint16_t Width, std::uint16_t Height, bool Progressive, bool FullChroma = false);

// WebP through Qt's writer: lossless (quality 100) or lossy.
std::string TestWebp(int Width, int Height, bool Lossless);
// An extended WebP header (VP8X) of any canvas size and no image data.
std::string WebpCanvasOnly(std::uint32_t Width, std::uint32_t Height, bool Animated = false);
// A lossless WebP of 1024 x 1024 pixels, all 0, whose prefix codes come in
// 65,536 groups, every one used, with a colour cache of 2,048 entries:
// libwebp sets aside its tables for all the groups at once, about 1.3 GB.
std::string WebpManyCodeGroups();

}  // namespace skewpave
