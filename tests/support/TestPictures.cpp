/*
 * Builds picture files in memory as byte strings. The whole pictures take their pixels from
 * TestColour, and the functions that give expected colours use the same formula and helpers, so
 * what is written and what is expected must change together. PNG, GIF and TIFF bytes are assembled
 * by hand, with zlib for PNG's compression and checksums, while JPEG and WebP pixels go through
 * Qt's image writers. Further builders claim large sizes over little data, from bare headers to a
 * bit-packed lossless WebP. Failures in zlib's compress, in Qt's writer or in finding a JPEG frame
 * header throw std::runtime_error.
 */
#include "TestPictures.h"

#include <cstring>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <zlib.h>

#include "Bytes.h"

namespace skewpave {

namespace {

std::uint8_t Red(std::uint32_t C) { return static_cast<std::uint8_t>(C >> 16); }
std::uint8_t Green(std::uint32_t C) { return static_cast<std::uint8_t>(C >> 8); }
std::uint8_t Blue(std::uint32_t C) { return static_cast<std::uint8_t>(C); }

// Half transparent on every third diagonal: (0, 0) gives 0x80, (1, 0) gives 0xFF. AppendPixel and
// TestPngColour both call it, which keeps file and expectation equal.
std::uint8_t Alpha(int X, int Y) { return (X + Y) % 3 == 0 ? 0x80 : 0xFF; }

std::string Deflate(const std::string& Raw) {
  // Size goes in as the room available and comes back as the bytes written, so Out starts at
  // zlib's worst case and is cut down afterwards.
  uLongf Size = compressBound(static_cast<uLong>(Raw.size()));
  std::string Out(Size, '\0');
  if (compress(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Raw.data()),
               static_cast<uLong>(Raw.size())) != Z_OK)
    throw std::runtime_error("deflate failed");
  Out.resize(Size);
  return Out;
}

std::string PngSignature() { return std::string("\x89PNG\r\n\x1a\n", 8); }

std::string Ihdr(std::uint32_t Width, std::uint32_t Height, int Depth, int Colour, bool Interlaced) {
  std::string Data;
  Be32(Data, Width);
  Be32(Data, Height);
  Data += static_cast<char>(Depth);
  Data += static_cast<char>(Colour);
  // Compression and filter method, for both of which PNG defines only 0.
  Data += std::string(2, '\0');
  Data += static_cast<char>(Interlaced ? 1 : 0);
  return PngChunk("IHDR", Data);
}

// Samples per pixel for a PNG colour type; grey and palette pictures both have one.
int Channels(int Colour) { return Colour == 2 ? 3 : Colour == 4 ? 2 : Colour == 6 ? 4 : 1; }

// The samples of one pixel, as PNG stores them, 8 or 16 bits each; for
// depths under 8 one sample of that many bits.
void AppendPixel(std::vector<std::uint32_t>& Samples, int X, int Y, const TPngLayout& L) {
  const std::uint32_t C = TestColour(X, Y);
  // Multiplying by 257 repeats the byte, 0xAB becoming 0xABAB, so a reader that keeps the high
  // byte gets the 8-bit value back exactly.
  const std::uint32_t Scale = L.Depth == 16 ? 257 : 1;
  if (L.Depth < 8) {
    // Keeps red's top bits: at depth 2, red 0xB4 becomes 2. Colour is not looked at, since PNG
    // allows these depths only for grey and palette pictures, which have one sample.
    Samples.push_back(static_cast<std::uint32_t>(Red(C) >> (8 - L.Depth)));
    return;
  }
  switch (L.Colour) {
    case 0: Samples.push_back(Red(C) * Scale); break;
    case 3: Samples.push_back(Red(C)); break;
    case 4: Samples.push_back(Red(C) * Scale); Samples.push_back(Alpha(X, Y) * Scale); break;
    case 2: for (auto V : {Red(C), Green(C), Blue(C)}) Samples.push_back(V * Scale); break;
    default: for (auto V : {Red(C), Green(C), Blue(C), Alpha(X, Y)}) Samples.push_back(V * Scale); break;
  }
}

std::string PackRow(const std::vector<std::uint32_t>& Samples, int Depth) {
  std::string Row;
  if (Depth == 16) {
    for (std::uint32_t S : Samples) {
      Row += static_cast<char>(S >> 8);
      Row += static_cast<char>(S & 0xFF);
    }
  } else if (Depth == 8) {
    for (std::uint32_t S : Samples) Row += static_cast<char>(S);
  } else {
    int Bits = 0;
    unsigned Byte = 0;
    for (std::uint32_t S : Samples) {
      // The leftmost pixel ends up in the highest bits. Depths 1, 2 and 4 divide 8, so Bits
      // reaches exactly 8 and no sample straddles two bytes.
      Byte = Byte << Depth | S;
      Bits += Depth;
      if (Bits == 8) {
        Row += static_cast<char>(Byte);
        Bits = 0;
        Byte = 0;
      }
    }
    // A row ends on a whole byte, with its unused low bits zero: the 2-bit samples 1, 2, 3 make
    // 0x1B, which is shifted to 0x6C.
    if (Bits > 0) Row += static_cast<char>(Byte << (8 - Bits));
  }
  return Row;
}

std::string QtWritten(const QImage& Image, const char* Format, int Quality, bool Progressive) {
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  QImageWriter Writer(&Buffer, Format);
  Writer.setQuality(Quality);
  Writer.setProgressiveScanWrite(Progressive);
  if (!Writer.write(Image)) throw std::runtime_error("Qt cannot write " + std::string(Format));
  return Bytes.toStdString();
}

QImage TestImage(int Width, int Height) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) Image.setPixel(X, Y, TestColour(X, Y));
  return Image;
}

}  // namespace

// The channels step at different rates, so swapped channels, shifted rows or mirrored pictures
// show up: (1, 0) is 0xFF250D07, while (0, 1) has red 11 and green 29. Each channel wraps at 256.
std::uint32_t TestColour(int X, int Y) {
  return 0xFF000000u | static_cast<std::uint32_t>((X * 37 + Y * 11) & 255) << 16 |
         static_cast<std::uint32_t>((X * 13 + Y * 29) & 255) << 8 | static_cast<std::uint32_t>(((X ^ Y) * 7) & 255);
}

std::string PngChunk(const std::string& Type, const std::string& Data) {
  std::string Out;
  Be32(Out, static_cast<std::uint32_t>(Data.size()));
  // The checksum covers type and data, but the length written before them counts the data alone.
  const std::string Body = Type + Data;
  Out += Body;
  Be32(Out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(Body.data()), static_cast<uInt>(Body.size()))));
  return Out;
}

std::string TestPng(int Width, int Height, const TPngLayout& L) {
  // One line per interlace pass: first column, first row, column step, row step.
  static constexpr int Adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static constexpr int Whole[1][4] = {{0, 0, 1, 1}};
  std::string Raw;
  const auto Passes = L.Interlaced ? std::vector<const int*>{Adam7[0], Adam7[1], Adam7[2], Adam7[3], Adam7[4], Adam7[5], Adam7[6]}
                                   : std::vector<const int*>{Whole[0]};
  for (const int* P : Passes)
    for (int Y = P[1]; Y < Height; Y += P[3]) {
      std::vector<std::uint32_t> Samples;
      for (int X = P[0]; X < Width; X += P[2]) AppendPixel(Samples, X, Y, L);
      // A pass without columns must not leave even a filter byte behind. In a picture one pixel
      // wide, the second pass starts at column 4 and so adds nothing.
      if (Samples.empty()) continue;
      // Each row starts with its filter type; 0 means the samples are stored as they are.
      Raw += '\0';
      Raw += PackRow(Samples, L.Depth);
    }
  std::string File = PngSignature() + Ihdr(static_cast<std::uint32_t>(Width), static_cast<std::uint32_t>(Height), L.Depth, L.Colour, L.Interlaced);
  if (L.Colour == 3) {
    std::string Palette;
    const int Entries = 1 << L.Depth;
    for (int I = 0; I < Entries; ++I)
      Palette += std::string(3, static_cast<char>(I * 255 / (Entries - 1)));
    File += PngChunk("PLTE", Palette);
  }
  return File + PngChunk("IDAT", Deflate(Raw)) + PngChunk("IEND", "");
}

std::uint32_t TestPngColour(int X, int Y, const TPngLayout& L) {
  const std::uint32_t C = TestColour(X, Y);
  if (L.Depth < 8) {
    const int Levels = (1 << L.Depth) - 1;
    // Multiplies before dividing, as the palette in TestPng does, so both round alike: sample 2 at
    // depth 2 gives 2 * 255 / 3 = 170.
    const auto Grey = static_cast<std::uint32_t>((Red(C) >> (8 - L.Depth)) * 255 / Levels);
    return 0xFF000000u | Grey * 0x010101u;
  }
  const std::uint32_t A = (L.Colour == 4 || L.Colour == 6) ? Alpha(X, Y) : 0xFF;
  if (L.Colour == 0 || L.Colour == 3 || L.Colour == 4) return A << 24 | Red(C) * 0x010101u;
  return A << 24 | (C & 0xFFFFFF);
}

std::string PngHeaderOnly(std::uint32_t Width, std::uint32_t Height, int Depth, int Colour) {
  return PngSignature() + Ihdr(Width, Height, Depth, Colour, false) + PngChunk("IDAT", "") + PngChunk("IEND", "");
}

std::string BlankPng(int Width, int Height, int Depth, int Colour) {
  // One filter byte plus the pixel bits rounded up to whole bytes: 9 pixels of 1 bit take 1 + (9 +
  // 7) / 8 = 3 bytes.
  const std::size_t Row = 1 + (static_cast<std::size_t>(Width) * static_cast<std::size_t>(Channels(Colour)) * static_cast<std::size_t>(Depth) + 7) / 8;
  // Holds 64 rows, fed to zlib again and again, so memory for raw rows does not grow with Height.
  // The zeros serve as filter bytes as well as samples.
  std::vector<unsigned char> Zeros(Row * 64, 0);
  z_stream Z{};
  deflateInit(&Z, 6);
  std::string Out;
  std::vector<unsigned char> Buffer(1 << 16);
  // Calls deflate until it leaves room in Buffer. A full Buffer may mean that more output is
  // waiting, and the next call to Pump must not replace input that is still unread.
  auto Pump = [&](int Flush) {
    do {
      Z.next_out = Buffer.data();
      Z.avail_out = static_cast<uInt>(Buffer.size());
      deflate(&Z, Flush);
      Out.append(reinterpret_cast<const char*>(Buffer.data()), Buffer.size() - Z.avail_out);
    } while (Z.avail_out == 0);
  };
  for (int Y = 0; Y < Height; Y += 64) {
    // The last block may be shorter: a height of 100 gives blocks of 64 and 36 rows.
    const int Rows = std::min(64, Height - Y);
    Z.next_in = Zeros.data();
    Z.avail_in = static_cast<uInt>(Row * static_cast<std::size_t>(Rows));
    Pump(Z_NO_FLUSH);
  }
  // With no input left, this writes out what zlib still holds and ends the stream, so it has to
  // come before deflateEnd.
  Pump(Z_FINISH);
  deflateEnd(&Z);
  // One black palette entry is enough, because every index in the picture is 0.
  return PngSignature() + Ihdr(static_cast<std::uint32_t>(Width), static_cast<std::uint32_t>(Height), Depth, Colour, false) +
         (Colour == 3 ? PngChunk("PLTE", std::string(3, '\0')) : std::string()) + PngChunk("IDAT", Out) + PngChunk("IEND", "");
}

std::uint32_t TestGifColour(int X, int Y) { return 0xFF000000u | Red(TestColour(X, Y)) * 0x010101u; }

std::string TestGif(int Width, int Height, const TGifLayout& L) {
  const int ScreenW = L.ScreenWidth ? L.ScreenWidth : Width;
  const int ScreenH = L.ScreenHeight ? L.ScreenHeight : Height;
  std::string Out = "GIF89a";
  Le16(Out, static_cast<std::uint32_t>(ScreenW));
  Le16(Out, static_cast<std::uint32_t>(ScreenH));
  Out += static_cast<char>(0xF7);  // a global table of 256 colours
  Out += std::string(2, '\0');
  for (int I = 0; I < 256; ++I) Out += std::string(3, static_cast<char>(I));
  // A graphic control extension; bits 2 to 4 of 0x0C hold disposal method 3. The length is given
  // because the literal contains zero bytes, at which a plain C string would end.
  if (L.RestorePrevious) Out += std::string("\x21\xF9\x04\x0C\0\0\0\0", 8);
  Out += ',';
  Le16(Out, 0);
  Le16(Out, 0);
  Le16(Out, static_cast<std::uint32_t>(Width));
  Le16(Out, static_cast<std::uint32_t>(Height));
  Out += '\0';
  // The LZW minimum code size. With 8, codes start at 9 bits, 256 is the clear code and 257 the
  // end code.
  Out += '\x08';
  // Every pixel a literal 9-bit code, with a clear code often enough that
  // the code width never grows.
  std::string Data;
  std::uint32_t Accumulator = 0;
  int Bits = 0;
  // Packs codes with the lowest bit first. After each call fewer than 8 bits wait in Accumulator,
  // so a 9-bit code always fits above them.
  auto Emit = [&](std::uint32_t Code) {
    Accumulator |= Code << Bits;
    Bits += 9;
    while (Bits >= 8) {
      Data += static_cast<char>(Accumulator & 0xFF);
      Accumulator >>= 8;
      Bits -= 8;
    }
  };
  int SinceClear = 0;
  Emit(256);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      // A decoder adds one table entry per code after the first. The 250 literals therefore fill
      // entries 258 to 506 at most, short of the 512 at which codes would widen to 10 bits.
      if (SinceClear == 250) {
        Emit(256);
        SinceClear = 0;
      }
      Emit(Red(TestColour(X, Y)));
      ++SinceClear;
    }
  Emit(257);
  if (Bits > 0) Data += static_cast<char>(Accumulator & 0xFF);
  // GIF data comes in blocks led by a length byte, hence at most 255 bytes each: 600 bytes split
  // into 255, 255 and 90.
  for (std::size_t At = 0; At < Data.size(); At += 255) {
    const std::size_t Count = std::min<std::size_t>(255, Data.size() - At);
    Out += static_cast<char>(Count);
    Out += Data.substr(At, Count);
  }
  // The empty block ends the image data and the semicolon ends the file. The length 2 keeps the
  // leading zero byte.
  return Out + std::string("\0;", 2);
}

namespace {

// One directory field. Values are held in 32 bits whatever the Type, and Tiff narrows shorts as it
// writes them.
struct TTiffEntry {
  std::uint16_t Tag;
  std::uint16_t Type;  // 3 short, 4 long
  std::vector<std::uint32_t> Values;
};

// A little-endian TIFF file: the directory at byte 8, out-of-line values
// after it, then Data.
std::string Tiff(std::vector<TTiffEntry> Entries, const std::string& Data) {
  // Header, entry count, 12 bytes per entry and the offset of a next directory: 11 entries end at
  // 8 + 2 + 132 + 4 = 146.
  const std::uint32_t DirectoryEnd = 8 + 2 + static_cast<std::uint32_t>(Entries.size()) * 12 + 4;
  std::string Extra;
  std::string Directory;
  Le16(Directory, static_cast<std::uint32_t>(Entries.size()));
  std::uint32_t ExtraSize = 0;
  // Sizes the out-of-line values before anything is written, as the strip offset depends on them.
  // Three shorts take 6 bytes and go out of line; two shorts fit the entry's own 4 bytes.
  for (const TTiffEntry& E : Entries) ExtraSize += E.Values.size() * (E.Type == 3 ? 2u : 4u) > 4 ? static_cast<std::uint32_t>(E.Values.size()) * (E.Type == 3 ? 2u : 4u) : 0u;
  const std::uint32_t DataAt = DirectoryEnd + ExtraSize;
  for (TTiffEntry& E : Entries) {
    // Fills in the strip offset, for which callers pass a single placeholder. It must stay one
    // long, which fits in the entry, or ExtraSize would no longer be right.
    if (E.Tag == 273) E.Values = {DataAt};
    std::string Values;
    for (std::uint32_t V : E.Values) E.Type == 3 ? Le16(Values, V) : Le32(Values, V);
    Le16(Directory, E.Tag);
    Le16(Directory, E.Type);
    Le32(Directory, static_cast<std::uint32_t>(E.Values.size()));
    if (Values.size() <= 4) {
      // Short values sit at the start of the 4-byte field, with the padding after them.
      Directory += Values + std::string(4 - Values.size(), '\0');
    } else {
      Le32(Directory, DirectoryEnd + static_cast<std::uint32_t>(Extra.size()));
      Extra += Values;
    }
  }
  // No further directory follows.
  Le32(Directory, 0);
  return std::string("II*\0\x08\0\0\0", 8) + Directory + Extra + Data;
}

}  // namespace

std::string TestTiff(int Width, int Height, int Samples, int Bits, bool Float) {
  std::string Data;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const std::uint32_t C = TestColour(X, Y);
      std::vector<std::uint8_t> Values = Samples == 1 ? std::vector<std::uint8_t>{Red(C)}
                                                      : std::vector<std::uint8_t>{Red(C), Green(C), Blue(C)};
      if (Samples == 4) Values.push_back(0xFF);
      for (std::uint8_t V : Values) {
        if (Float) {
          // Maps 0 to 255 onto 0.0 to 1.0, the usual range of float samples; the bits are then
          // copied to an integer so that Le32 can write them.
          const float F = static_cast<float>(V) / 255.0f;
          std::uint32_t Raw = 0;
          std::memcpy(&Raw, &F, 4);
          Le32(Data, Raw);
        } else if (Bits == 16) {
          Le16(Data, V * 257u);
        } else {
          Data += static_cast<char>(V);
        }
      }
    }
  const auto N = static_cast<std::size_t>(Samples);
  // TIFF wants entries in ascending tag order, so the optional 338 is added between 284 and 339.
  // Fields 258 and 339 carry one value per sample.
  std::vector<TTiffEntry> Entries = {
      {256, 4, {static_cast<std::uint32_t>(Width)}},
      {257, 4, {static_cast<std::uint32_t>(Height)}},
      {258, 3, std::vector<std::uint32_t>(N, static_cast<std::uint32_t>(Bits))},
      {259, 3, {1}},
      {262, 3, {Samples == 1 ? 1u : 2u}},
      {273, 4, {0}},
      {277, 3, {static_cast<std::uint32_t>(Samples)}},
      {278, 4, {static_cast<std::uint32_t>(Height)}},
      {279, 4, {static_cast<std::uint32_t>(Data.size())}},
      {284, 3, {1}},
  };
  // Marks the fourth sample as alpha that is not multiplied into the colours.
  if (Samples == 4) Entries.push_back({338, 3, {2}});
  Entries.push_back({339, 3, std::vector<std::uint32_t>(N, Float ? 3u : 1u)});
  return Tiff(Entries, Data);
}

// The strip byte count stays 16 whatever size is claimed, matching the 16 zero bytes that follow
// the directory.
std::string TiffHeaderOnly(std::uint32_t Width, std::uint32_t Height, std::uint32_t RowsPerStrip, int Samples, int Bits) {
  const auto N = static_cast<std::size_t>(Samples);
  return Tiff({{256, 4, {Width}},
               {257, 4, {Height}},
               {258, 3, std::vector<std::uint32_t>(N, static_cast<std::uint32_t>(Bits))},
               {259, 3, {1}},
               {262, 3, {Samples == 1 ? 1u : 2u}},
               {273, 4, {0}},
               {277, 3, {static_cast<std::uint32_t>(Samples)}},
               {278, 4, {RowsPerStrip}},
               {279, 4, {16}},
               {284, 3, {1}},
               {339, 3, std::vector<std::uint32_t>(N, Bits == 32 ? 3u : 1u)}},
              std::string(16, '\0'));
}

std::string TestJpeg(int Width, int Height, bool Progressive, int Quality) {
  return QtWritten(TestImage(Width, Height), "jpeg", Quality, Progressive);
}

std::string TestGreyJpeg(int Width, int Height) {
  return QtWritten(TestImage(Width, Height).convertToFormat(QImage::Format_Grayscale8), "jpeg", 90, false);
}

std::string JpegClaiming(std::uint16_t Width, std::uint16_t Height, bool Progressive, bool FullChroma) {
  std::string File = TestJpeg(16, 16, Progressive);
  // Find the frame header (SOF0 or SOF2) by walking the segments.
  std::size_t At = 2;
  // Starts after the two-byte start marker. Each segment is 0xFF, a marker byte and a big-endian
  // length.
  while (At + 4 < File.size()) {
    const auto Marker = static_cast<unsigned char>(File[At + 1]);
    const std::size_t Length = std::size_t{static_cast<unsigned char>(File[At + 2])} << 8 | static_cast<unsigned char>(File[At + 3]);
    if (Marker == 0xC0 || Marker == 0xC2) {
      // The frame header holds a precision byte at At + 4, then height before width, high bytes
      // first.
      File[At + 5] = static_cast<char>(Height >> 8);
      File[At + 6] = static_cast<char>(Height & 0xFF);
      File[At + 7] = static_cast<char>(Width >> 8);
      File[At + 8] = static_cast<char>(Width & 0xFF);
      const int Components = static_cast<unsigned char>(File[At + 9]);
      // Each component takes three bytes from At + 10: its id, its sampling factors and its table
      // number. The sampling bytes are thus at At + 11, 14 and 17 for three components.
      if (FullChroma)
        for (int C = 0; C < Components; ++C) File[At + 11 + 3 * static_cast<std::size_t>(C)] = '\x11';
      return File;
    }
    // The length counts its own two bytes but not the two marker bytes.
    At += 2 + Length;
  }
  throw std::runtime_error("no JPEG frame header");
}

std::string TestWebp(int Width, int Height, bool Lossless) {
  return QtWritten(TestImage(Width, Height), "webp", Lossless ? 100 : 90, false);
}

std::string WebpCanvasOnly(std::uint32_t Width, std::uint32_t Height, bool Animated) {
  std::string Body = "WEBPVP8X";
  Le32(Body, 10);
  Body += static_cast<char>(Animated ? 0x02 : 0x00);
  Body += std::string(3, '\0');
  // The canvas size is stored less one in 24 bits, so 1024 is written as 1023.
  Le24(Body, Width - 1);
  Le24(Body, Height - 1);
  if (Animated) {
    Body += "ANIM";
    Le32(Body, 6);
    Body += std::string(6, '\0');
  }
  std::string File = "RIFF";
  // Counts everything after this field, including the WEBP tag but not the RIFF tag or the size
  // itself.
  Le32(File, static_cast<std::uint32_t>(Body.size()));
  return File + Body;
}

namespace {

// Bits in the order a lossless WebP's reader takes them: each value's
// lowest bit first, each byte filled from its lowest bit.
class TWebpBits {
 public:
  // Adds a byte whenever the bits used reach a multiple of 8, so Bytes needs no final flush:
  // Put(5, 3) and then Put(1, 1) leave 0x0D.
  void Put(std::uint32_t Value, int Count) {
    for (int I = 0; I < Count; ++I, ++Used) {
      if (Used % 8 == 0) Bytes += '\0';
      if ((Value >> I) & 1u) Bytes.back() = static_cast<char>(Bytes.back() | (1 << (Used % 8)));
    }
  }
  // A prefix code of one symbol, which takes no bits to read.
  void OneSymbol(std::uint32_t Symbol) {
    Put(1, 1);  // simple
    Put(0, 1);  // one symbol
    // Says whether the symbol follows in 1 bit or in 8.
    Put(Symbol < 2 ? 0 : 1, 1);
    Put(Symbol, Symbol < 2 ? 1 : 8);
  }
  // A prefix code giving each of the symbols 0 to 255 eight bits: its
  // code-length code has the one length 8, which takes no bits to read.
  void Flat256() {
    // The order in which the format stores code-length code lengths. The list stops at 8, the one
    // length used, and the lengths after it count as zero.
    static constexpr int Order[] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8};
    Put(0, 1);                        // not simple
    Put(std::size(Order) - 4, 4);     // code-length code lengths given
    for (int Length : Order) Put(Length == 8 ? 1 : 0, 3);
    Put(1, 1);                        // lengths for fewer symbols than the alphabet's
    Put(3, 3);                        // in 8 bits:
    Put(254, 8);                      // 2 + 254 symbols
  }
  // Symbol S of Flat256's code: its eight bits, first bit highest.
  void Flat256Symbol(std::uint32_t S) {
    // Sent bit by bit because prefix codes start at their highest bit, the reverse of what Put
    // does with a whole value.
    for (int I = 7; I >= 0; --I) Put((S >> I) & 1u, 1);
  }
  std::string Bytes;

 private:
  std::size_t Used = 0;
};

}  // namespace

std::string WebpManyCodeGroups() {
  // Side counts blocks and Size pixels: blocks of 4 x 4 pixels, 256 to a side, make 1024.
  constexpr std::uint32_t Side = 256, Bits = 2, Size = Side << Bits;
  TWebpBits W;
  W.Put(0x2F, 8);
  W.Put(Size - 1, 14);
  W.Put(Size - 1, 14);
  W.Put(0, 1);   // no alpha
  W.Put(0, 3);   // version
  W.Put(0, 1);   // no transform
  W.Put(1, 1);   // a colour cache
  W.Put(11, 4);  // of 2048 entries
  W.Put(1, 1);   // groups of prefix codes, chosen by an image
  // The block size is stored as its power of two less 2, so 4-pixel blocks are written as 0.
  W.Put(Bits - 2, 3);
  // That image, Side x Side: green and red make the group, one for each.
  W.Put(0, 1);
  W.Flat256();
  W.Flat256();
  // Blue, alpha and distance have one symbol each, so below only green and red are written per
  // pixel.
  for (int Code = 0; Code < 3; ++Code) W.OneSymbol(0);
  // Writes each group number once, low byte in green and high byte in red: 0x1234 becomes green
  // 0x34 and red 0x12. The highest number, 65,535, tells the reader how many groups to expect.
  for (std::uint32_t Group = 0; Group < Side * Side; ++Group) {
    W.Flat256Symbol(Group & 0xFF);
    W.Flat256Symbol(Group >> 8);
  }
  // Every group's five codes: one symbol each, so the pixels take no bits.
  for (std::uint32_t Code = 0; Code < Side * Side * 5; ++Code) W.OneSymbol(0);
  std::string Chunk = "VP8L";
  Le32(Chunk, static_cast<std::uint32_t>(W.Bytes.size()));
  Chunk += W.Bytes;
  // RIFF chunks are padded to an even length. The pad byte counts in the outer size but not in the
  // chunk's own.
  if (W.Bytes.size() % 2 != 0) Chunk += '\0';
  std::string File = "RIFF";
  Le32(File, static_cast<std::uint32_t>(Chunk.size() + 4));
  return File + "WEBP" + Chunk;
}

}  // namespace skewpave
