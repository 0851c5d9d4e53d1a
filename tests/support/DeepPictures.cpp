/*
 * Builds 16-bit PNG and TIFF files in memory, byte by byte, and splices EXIF orientation blocks
 * into PNG and JPEG data. DeepSample computes each sample from its coordinates and channel alone,
 * so a test can recompute the value expected at any pixel without keeping a reference picture. The
 * PNG and TIFF writers both draw on it and give the alpha of a two-sample picture channel 3, so
 * equal sizes and layouts carry equal samples. No state is kept between calls.
 */
#include "DeepPictures.h"

#include <cstddef>
#include <vector>

#include <zlib.h>

#include "TestPictures.h"

namespace skewpave {

namespace {

void Be16(std::string& Out, std::uint32_t V) {
  Out += static_cast<char>(V >> 8 & 0xFF);
  Out += static_cast<char>(V & 0xFF);
}
void Be32(std::string& Out, std::uint32_t V) {
  Be16(Out, V >> 16);
  Be16(Out, V & 0xFFFF);
}

}  // namespace

// Hashes the position into 16 bits and makes sure the two bytes differ: 0x4242 becomes 0x4243. A
// reader that swaps the bytes, or widens an 8-bit value by repeating it, therefore cannot return
// the right sample.
std::uint16_t DeepSample(int X, int Y, int Channel) {
  const auto Mix = static_cast<std::uint32_t>(X) * 2654435761u ^ static_cast<std::uint32_t>(Y) * 40503u ^
                   static_cast<std::uint32_t>(Channel + 1) * 2246822519u;
  auto V = static_cast<std::uint16_t>(((Mix ^ (Mix >> 15)) * 0x9E3779B1u) >> 16);
  if ((V >> 8) == (V & 0xFF)) V = static_cast<std::uint16_t>(V ^ 1);
  return V;
}

std::string DeepPng(int Width, int Height, int Colour, int Orientation) {
  const int Channels = Colour == 2 ? 3 : Colour == 4 ? 2 : Colour == 6 ? 4 : 1;
  std::string Header;
  Be32(Header, static_cast<std::uint32_t>(Width));
  Be32(Header, static_cast<std::uint32_t>(Height));
  Header += static_cast<char>(16);
  Header += static_cast<char>(Colour);
  Header += std::string(3, '\0');
  std::string Raw;
  for (int Y = 0; Y < Height; ++Y) {
    // Each row starts with filter type 0, so its samples follow unfiltered.
    Raw += '\0';
    for (int X = 0; X < Width; ++X)
      for (int C = 0; C < Channels; ++C) {
        // Grey and alpha: the alpha is the fourth channel's sample.
        const int Channel = Channels == 2 && C == 1 ? 3 : C;
        Be16(Raw, DeepSample(X, Y, Channel));
      }
  }
  // compressBound gives the worst-case size; compress then sets Size to the length really used,
  // and the resize drops the tail.
  std::string Deflated(compressBound(static_cast<uLong>(Raw.size())), '\0');
  uLongf Size = static_cast<uLongf>(Deflated.size());
  compress(reinterpret_cast<Bytef*>(Deflated.data()), &Size, reinterpret_cast<const Bytef*>(Raw.data()),
           static_cast<uLong>(Raw.size()));
  Deflated.resize(Size);
  std::string File("\x89PNG\r\n\x1a\n", 8);
  File += PngChunk("IHDR", Header) + PngChunk("IDAT", Deflated) + PngChunk("IEND", "");
  return Orientation == 1 ? File : PngWithOrientation(File, Orientation);
}

namespace {

// An EXIF block as PNG's eXIf holds it, big-endian TIFF: one directory of
// one entry, Orientation.
std::string ExifOrientation(int Orientation) {
  // The explicit length keeps the embedded zero byte, which would otherwise end the string after
  // MM.
  std::string Exif("MM\0\x2A", 4);
  Be32(Exif, 8);
  Be16(Exif, 1);
  Be16(Exif, 0x0112);
  Be16(Exif, 3);
  Be32(Exif, 1);
  // A short sits in the first two bytes of the four-byte value field, so the padding comes after
  // it.
  Be16(Exif, static_cast<std::uint32_t>(Orientation));
  Be16(Exif, 0);
  Be32(Exif, 0);
  return Exif;
}

}  // namespace

// Png must hold at least the 33 bytes of signature and IHDR, or substr throws. The block lands
// before the image data.
std::string PngWithOrientation(const std::string& Png, int Orientation) {
  // The signature and the IHDR chunk come first.
  constexpr std::size_t AfterHeader = 8 + 8 + 13 + 4;
  return Png.substr(0, AfterHeader) + PngChunk("eXIf", ExifOrientation(Orientation)) + Png.substr(AfterHeader);
}

std::string JpegWithOrientation(const std::string& Jpeg, int Orientation) {
  const std::string Body = std::string("Exif\0\0", 6) + ExifOrientation(Orientation);
  std::string Segment("\xFF\xE1", 2);
  // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of body give 34.
  Be16(Segment, static_cast<std::uint32_t>(Body.size() + 2));
  return Jpeg.substr(0, 2) + Segment + Body + Jpeg.substr(2);
}

std::string DeepTiff(int Width, int Height, int Samples, bool BigEndian) {
  std::string File = BigEndian ? std::string("MM\0\x2A", 4) : std::string("II\x2A\0", 4);
  const auto U16 = [BigEndian](std::string& Out, std::uint32_t V) {
    if (BigEndian) {
      Be16(Out, V);
    } else {
      Out += static_cast<char>(V & 0xFF);
      Out += static_cast<char>(V >> 8 & 0xFF);
    }
  };
  const auto U32 = [&U16, BigEndian](std::string& Out, std::uint32_t V) {
    U16(Out, BigEndian ? V >> 16 : V & 0xFFFF);
    U16(Out, BigEndian ? V & 0xFFFF : V >> 16);
  };
  const auto S = static_cast<std::uint32_t>(Samples);
  const std::uint32_t DataBytes = static_cast<std::uint32_t>(Width) * static_cast<std::uint32_t>(Height) * S * 2;
  struct TEntry {
    std::uint32_t Tag, Type, Count, Value;
  };
  // BitsPerSample of more than two samples lies outside the directory,
  // after it; the pixels follow that.
  std::vector<TEntry> Entries = {
      {256, 4, 1, static_cast<std::uint32_t>(Width)},
      {257, 4, 1, static_cast<std::uint32_t>(Height)},
      {258, 3, S, 16},
      {259, 3, 1, 1},
      {262, 3, 1, Samples >= 3 ? 2u : 1u},
      {273, 4, 1, 0},
      {277, 3, 1, S},
      {278, 4, 1, static_cast<std::uint32_t>(Height)},
      {279, 4, 1, DataBytes},
  };
  // Appended last to keep the tags ascending, and before the offsets below, which depend on the
  // entry count.
  if (Samples == 2 || Samples == 4) Entries.push_back({338, 3, 1, 2});
  const std::uint32_t Directory = 8, DirectoryBytes = 2 + 12 * static_cast<std::uint32_t>(Entries.size()) + 4;
  // With four samples there are ten entries, so the directory takes 126 bytes, Bits is 134 and
  // Data 142. With one sample both are 122.
  const std::uint32_t Bits = Directory + DirectoryBytes, Data = Bits + (S > 2 ? 2 * S : 0);
  U32(File, Directory);
  U16(File, static_cast<std::uint32_t>(Entries.size()));
  for (TEntry E : Entries) {
    // The pixel offset is known only once the entries are counted, so the zero in the table is
    // replaced here.
    if (E.Tag == 273) E.Value = Data;
    U16(File, E.Tag);
    U16(File, E.Type);
    U32(File, E.Count);
    if (E.Tag == 258 && S > 2) {
      U32(File, Bits);
    } else if (E.Type == 3) {
      // Shorts held in the entry: each its two bytes, from the first.
      for (std::uint32_t I = 0; I < 2; ++I) U16(File, I < E.Count ? E.Value : 0);
    } else {
      U32(File, E.Value);
    }
  }
  U32(File, 0);
  if (S > 2)
    for (std::uint32_t I = 0; I < S; ++I) U16(File, 16);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      for (int C = 0; C < Samples; ++C) U16(File, DeepSample(X, Y, Samples == 2 && C == 1 ? 3 : C));
  return File;
}

}  // namespace skewpave
