#pragma once

#include <cstdint>
#include <string>

namespace skewpave {

// 16-bit PNG and TIFF files made byte by byte, uncompressed as far as the
// format lets them be, for the loaders' and the decoder process's tests of
// pictures kept at 16 bits a channel, and pictures given an EXIF
// orientation. Every sample differs in its two bytes, so that a byte
// dropped, doubled or swapped anywhere shows.
// Channel: 0 grey or red, 1 green, 2 blue, then alpha.
std::uint16_t DeepSample(int X, int Y, int Channel);
// PNG colour type Colour (0 grey, 2 RGB, 4 grey and alpha, 6 RGBA) at 16
// bits; Orientation other than 1 is written as an eXIf chunk before the
// picture data.
std::string DeepPng(int Width, int Height, int Colour, int Orientation = 1);
// Png with its EXIF orientation set to Orientation: an eXIf chunk after
// its header. Jpeg likewise: an APP1 EXIF segment after its start marker.
std::string PngWithOrientation(const std::string& Png, int Orientation);
std::string JpegWithOrientation(const std::string& Jpeg, int Orientation);
// TIFF in one strip: Samples 1 (grey), 2 (grey and straight alpha), 3
// (RGB) or 4 (RGBA, straight alpha), 16 bits each, in either byte order.
std::string DeepTiff(int Width, int Height, int Samples, bool BigEndian);

}  // namespace skewpave
