/*
 * Builds BMP files in memory from a layout and tells what pixels a loader should give for them.
 * Both sides draw on the same two functions of position, IndexAt and ColourAt: Bytes encodes their
 * values into rows, while Expected and Matches use them directly, so a change to either function
 * moves file and expectation together. The palette is filled once in the constructor, and nothing
 * changes after that.
 */
#include "TestBmp.h"

#include "Bytes.h"
#include "TestFiles.h"

namespace skewpave {

TBmpLayout NoResolutionLayout() {
  TBmpLayout Layout;
  Layout.XPixelsPerMetre = Layout.YPixelsPerMetre = 0;
  return Layout;
}

TTestBmp::TTestBmp(int Width, int Height, int BitsPerPixel) : TTestBmp(Width, Height, TBmpLayout{40, BitsPerPixel}) {}

TTestBmp::TTestBmp(int Width, int Height, const TBmpLayout& Layout) : W(Width), H(Height), L(Layout) {
  if (L.BitsPerPixel <= 8) {
    const int Colours = 1 << L.BitsPerPixel;
    // 37 is odd, so the red bytes of all 256 entries differ and a wrong index shows as a wrong
    // colour. Entry 0 is 0x0B05C8.
    for (int I = 0; I < Colours; ++I)
      Palette.push_back(static_cast<std::uint32_t>((I * 37 + 11) % 256) << 16 |
                        static_cast<std::uint32_t>((I * 91 + 5) % 256) << 8 | static_cast<std::uint32_t>((I * 53 + 200) % 256));
  }
}

// At 8 bits, row 0 runs 0, 0, 0, 3, 3, 3, while the X * Y term breaks up row 1 into 5, 6, 7, 11.
// The remainder keeps the index inside the palette.
int TTestBmp::IndexAt(int X, int Y) const {
  // Runs of equal indices, so run-length files have runs to encode.
  return (X / 3 * 3 + Y * 5 + X * Y) % (1 << L.BitsPerPixel);
}

std::uint32_t TTestBmp::ColourAt(int X, int Y) const {
  if (L.BitsPerPixel <= 8) return Palette[static_cast<std::size_t>(IndexAt(X, Y))];
  std::uint32_t C = static_cast<std::uint32_t>(X * 13 % 256) << 16 | static_cast<std::uint32_t>(Y * 29 % 256) << 8 |
                    static_cast<std::uint32_t>((X + Y) * 7 % 256);
  // Without an alpha mask the top byte stays 0, and Expected fills in 0xFF.
  if (L.BitsPerPixel == 32 && L.Alpha) C |= static_cast<std::uint32_t>((X * 40 + Y * 3) % 256) << 24;
  return C;
}

std::string TTestBmp::Row(int Y) const {
  const int Bpp = L.BitsPerPixel;
  // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits need 15 bytes and get (120 +
  // 31) / 32 * 4 = 16.
  const std::size_t Stride = static_cast<std::size_t>((W * Bpp + 31) / 32 * 4);
  std::string Bytes(Stride, '\0');
  for (int X = 0; X < W; ++X) {
    const std::uint32_t C = ColourAt(X, Y);
    if (Bpp <= 8) {
      const int Bit = X * Bpp;
      const std::size_t At = static_cast<std::size_t>(Bit / 8);
      // The leftmost pixel takes the highest bits: at 4 bits, X = 0 is shifted by 4 and X = 1 by
      // 0. The OR keeps pixels already put in the same byte.
      Bytes[At] = static_cast<char>(Bytes[At] | IndexAt(X, Y) << (8 - Bpp - Bit % 8));
    } else if (Bpp == 16) {
      // 5-5-5 without bit fields, 5-6-5 with them.
      const bool Wide = L.Compression == 3;
      // Keeps the top bits of each channel: a green of 116 becomes 29 in six bits or 14 in five.
      const std::uint32_t R = C >> 19 & 0x1F, G = (C >> 8 & 0xFF) >> (Wide ? 2 : 3), B = C >> 3 & 0x1F;
      const std::uint32_t V = Wide ? R << 11 | G << 5 | B : R << 10 | G << 5 | B;
      Bytes[static_cast<std::size_t>(X) * 2] = static_cast<char>(V & 0xFF);
      Bytes[static_cast<std::size_t>(X) * 2 + 1] = static_cast<char>(V >> 8);
    } else {
      const std::size_t At = static_cast<std::size_t>(X) * static_cast<std::size_t>(Bpp / 8);
      // Lowest byte first, which gives blue, green, red and, at 32 bits, the alpha byte.
      for (int K = 0; K < Bpp / 8; ++K) Bytes[At + static_cast<std::size_t>(K)] = static_cast<char>(C >> (8 * K) & 0xFF);
    }
  }
  return Bytes;
}

std::string TTestBmp::RunLengthRow(int Y) const {
  std::string Bytes;
  for (int X = 0; X < W;) {
    if (L.BitsPerPixel == 8) {
      // A run starts at 1 because a count of 0 introduces an escape, and stops at 255 because the
      // count is one byte.
      int Run = 1;
      while (X + Run < W && Run < 255 && IndexAt(X + Run, Y) == IndexAt(X, Y)) ++Run;
      Bytes += static_cast<char>(Run);
      Bytes += static_cast<char>(IndexAt(X, Y));
      X += Run;
    } else {
      // Two pixels per run byte, repeated as a pair.
      const int Run = X + 1 < W ? 2 : 1;
      // The last pixel of an odd width has no partner; its run of 1 never draws the low half.
      const int Second = Run == 2 ? IndexAt(X + 1, Y) : 0;
      Bytes += static_cast<char>(Run);
      Bytes += static_cast<char>(IndexAt(X, Y) << 4 | Second);
      X += Run;
    }
  }
  // Marks the end of the row. The length is given because a string made from the literal alone
  // would stop at its first zero.
  Bytes += std::string("\0\0", 2);
  return Bytes;
}

std::string TTestBmp::Bytes() const {
  const bool Rle = L.Compression == 1 || L.Compression == 2;
  std::string Pixels;
  for (int I = 0; I < H; ++I) {
    // BMP rows run bottom to top unless the height is negative.
    const int Y = L.TopDown ? I : H - 1 - I;
    Pixels += Rle ? RunLengthRow(Y) : Row(Y);
  }
  if (Rle) Pixels += std::string("\0\1", 2);

  std::string Extra;  // masks after a 40-byte header, then the palette
  std::uint32_t Masks[4] = {0, 0, 0, 0};
  if (L.Compression == 3) {
    if (L.BitsPerPixel == 16) {
      Masks[0] = 0xF800, Masks[1] = 0x07E0, Masks[2] = 0x001F;
    } else {
      Masks[0] = 0x00FF0000, Masks[1] = 0x0000FF00, Masks[2] = 0x000000FF, Masks[3] = L.Alpha ? 0xFF000000 : 0;
    }
    // A 40-byte header has no room for masks, so three follow it; longer headers take them inside,
    // in the loop further down.
    if (L.HeaderSize == 40)
      for (int I = 0; I < 3; ++I) Le32(Extra, Masks[I]);
  }
  for (std::uint32_t C : Palette) {
    // The 12-byte header goes with palette entries of three bytes, the others with four.
    if (L.HeaderSize == 12) {
      Extra += static_cast<char>(C & 0xFF);
      Extra += static_cast<char>(C >> 8 & 0xFF);
      Extra += static_cast<char>(C >> 16 & 0xFF);
    } else {
      Le32(Extra, C);
    }
  }

  std::string Info;
  Le32(Info, static_cast<std::uint32_t>(L.HeaderSize));
  if (L.HeaderSize == 12) {
    Le16(Info, static_cast<std::uint32_t>(W));
    Le16(Info, static_cast<std::uint32_t>(L.TopDown ? -H : H));
    Le16(Info, 1);
    Le16(Info, static_cast<std::uint32_t>(L.BitsPerPixel));
  } else {
    Le32(Info, static_cast<std::uint32_t>(W));
    Le32(Info, static_cast<std::uint32_t>(L.TopDown ? -H : H));
    Le16(Info, 1);
    Le16(Info, static_cast<std::uint32_t>(L.BitsPerPixel));
    Le32(Info, L.Compression);
    Le32(Info, static_cast<std::uint32_t>(Pixels.size()));
    Le32(Info, static_cast<std::uint32_t>(L.XPixelsPerMetre));
    Le32(Info, static_cast<std::uint32_t>(L.YPixelsPerMetre));
    Le32(Info, static_cast<std::uint32_t>(Palette.size()));
    Le32(Info, 0);
    for (int I = 0; I < 4 && static_cast<int>(Info.size()) < L.HeaderSize; ++I) Le32(Info, Masks[I]);
    if (L.HeaderSize >= 108) Le32(Info, 0x73524742);  // sRGB
    Info.resize(static_cast<std::size_t>(L.HeaderSize), '\0');
  }

  // The file header is 14 bytes, so an 8-bit picture with a 40-byte header has its pixels at 14 +
  // 40 + 1024 = 1078.
  const std::uint32_t Offset = 14 + static_cast<std::uint32_t>(Info.size() + Extra.size());
  std::string File = "BM";
  Le32(File, Offset + static_cast<std::uint32_t>(Pixels.size()));
  Le32(File, 0);
  Le32(File, Offset);
  return File + Info + Extra + Pixels;
}

TPixelBuffer TTestBmp::Expected() const {
  TPixelBuffer Picture(W, H);
  const bool Alpha = L.BitsPerPixel == 32 && L.Alpha;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Picture.SetPixel(X, Y, (Alpha ? 0 : 0xFF000000u) | ColourAt(X, Y));
  return Picture;
}

bool TTestBmp::Matches(const TPixelBuffer& Loaded) const {
  // Only 16-bit files lose colour bits; the rest must match exactly.
  if (L.BitsPerPixel != 16) return Loaded == Expected();
  if (Loaded.Width() != W || Loaded.Height() != H) return false;
  const bool Wide = L.Compression == 3;
  const std::uint32_t Mask = 0xFFF8F8F8u | (Wide ? 0x0400u : 0u);  // the bits a 16-bit pixel carries
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      if ((Loaded.Pixel(X, Y) & Mask) != ((0xFF000000u | ColourAt(X, Y)) & Mask)) return false;
  return true;
}

void TTestBmp::WriteTo(const std::string& Path) const { WriteFile(Path, Bytes()); }

}  // namespace skewpave
