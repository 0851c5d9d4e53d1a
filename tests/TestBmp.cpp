/*
 * Derives a small BMP from formulas in the pixel position, so that the file's bytes and the
 * picture expected back share one source. The constructor fills a palette at 8 bits per pixel or
 * fewer; Bytes() then stores indexes from IndexAt, while Expected() looks the same indexes up
 * through ColourAt. At greater depths both take the colour straight from ColourAt.
 */
#include "TestBmp.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

void Put16(std::string& S, std::uint32_t V) {
  S += static_cast<char>(V & 0xFF);
  S += static_cast<char>(V >> 8 & 0xFF);
}

void Put32(std::string& S, std::uint32_t V) {
  Put16(S, V & 0xFFFF);
  Put16(S, V >> 16);
}

}  // namespace

TTestBmp::TTestBmp(int Width, int Height, int BitsPerPixel) : W(Width), H(Height), Bpp(BitsPerPixel) {
  if (Bpp <= 8) {
    const int Colours = 1 << Bpp;
    // The multipliers are odd, so no channel value repeats among up to 256 entries and a wrong
    // index shows as a wrong colour.
    for (int I = 0; I < Colours; ++I)
      Palette.push_back(static_cast<std::uint32_t>((I * 37 + 11) % 256) << 16 |
                        static_cast<std::uint32_t>((I * 91 + 5) % 256) << 8 | static_cast<std::uint32_t>((I * 53 + 200) % 256));
  }
}

int TTestBmp::IndexAt(int X, int Y) const { return (X * 3 + Y * 5 + X * Y) % (1 << Bpp); }

std::uint32_t TTestBmp::ColourAt(int X, int Y) const {
  if (Bpp <= 8) return Palette[static_cast<std::size_t>(IndexAt(X, Y))];
  return static_cast<std::uint32_t>(X * 13 % 256) << 16 | static_cast<std::uint32_t>(Y * 29 % 256) << 8 |
         static_cast<std::uint32_t>((X + Y) * 7 % 256);
}

std::string TTestBmp::Bytes() const {
  // Rows are padded to whole 4-byte units: 5 pixels at 24 bits give 151 / 32 * 4 = 16 bytes, the
  // last one zero.
  const int Stride = (W * Bpp + 31) / 32 * 4;
  std::string Pixels;
  for (int Y = H - 1; Y >= 0; --Y) {
    std::string Row(static_cast<std::size_t>(Stride), '\0');
    for (int X = 0; X < W; ++X) {
      if (Bpp <= 8) {
        const int Bit = X * Bpp;
        // The leftmost pixel takes the highest bits: at 4 bits, X = 0 shifts by 4 and X = 1 by 0.
        const int Shift = 8 - Bpp - Bit % 8;
        Row[static_cast<std::size_t>(Bit / 8)] = static_cast<char>(Row[static_cast<std::size_t>(Bit / 8)] | IndexAt(X, Y) << Shift);
      } else {
        const std::uint32_t C = ColourAt(X, Y);
        const std::size_t At = static_cast<std::size_t>(X) * static_cast<std::size_t>(Bpp / 8);
        // Blue goes first; at 32 bits the fourth byte stays zero.
        Row[At] = static_cast<char>(C & 0xFF);
        Row[At + 1] = static_cast<char>(C >> 8 & 0xFF);
        Row[At + 2] = static_cast<char>(C >> 16 & 0xFF);
      }
    }
    Pixels += Row;
  }
  std::string Table;
  for (std::uint32_t C : Palette) Put32(Table, C);
  // Palette entries take 4 bytes each, so 16 colours put the pixels at 54 + 64 = 118.
  const std::uint32_t Offset = 14 + 40 + static_cast<std::uint32_t>(Table.size());
  std::string File = "BM";
  Put32(File, Offset + static_cast<std::uint32_t>(Pixels.size()));
  Put32(File, 0);
  Put32(File, Offset);
  Put32(File, 40);
  Put32(File, static_cast<std::uint32_t>(W));
  // A positive height declares the bottom-up order used above.
  Put32(File, static_cast<std::uint32_t>(H));
  Put16(File, 1);
  Put16(File, static_cast<std::uint32_t>(Bpp));
  Put32(File, 0);
  Put32(File, static_cast<std::uint32_t>(Pixels.size()));
  Put32(File, 2835);
  Put32(File, 2835);
  Put32(File, static_cast<std::uint32_t>(Palette.size()));
  Put32(File, 0);
  return File + Table + Pixels;
}

TPixelBuffer TTestBmp::Expected() const {
  TPixelBuffer Picture(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Picture.SetPixel(X, Y, 0xFF000000u | ColourAt(X, Y));
  return Picture;
}

void TTestBmp::WriteTo(const std::string& Path) const { WriteFile(Path, Bytes()); }

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Bytes;
  if (!Out) throw std::runtime_error("cannot write test file " + Path);
}

// A file that cannot be opened reads as an empty string, without an exception.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}
