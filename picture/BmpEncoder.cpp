/*
 * Turns tiles of 32-bit pixels into 24-bit BMP data. Head writes the whole header from the sizes
 * the constructor checked; EncodeBand then packs a band's pixels into padded rows, reversing the
 * rows within the band. Encoding changes nothing in the encoder, so bands may be encoded in any
 * order, but they have to be placed with the lowest one first, as BottomUp tells the caller.
 */
#include "BmpEncoder.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "PictureLimits.h"

namespace skewpave {

namespace {

// BMP fields are little-endian, so the low byte goes first whatever the machine: 3937 (0x0F61)
// becomes 61 0F.
void Put16(std::string& Out, std::uint32_t Value) {
  Out += static_cast<char>(Value & 0xFF);
  Out += static_cast<char>(Value >> 8 & 0xFF);
}

void Put32(std::string& Out, std::uint32_t Value) {
  Put16(Out, Value & 0xFFFF);
  Put16(Out, Value >> 16);
}

// What other programs write for a picture that does not say: 100 dots per
// inch, rounded to dots per metre.
constexpr std::uint32_t DotsPerMetre = 3937;

}  // namespace

TBmpEncoder::TBmpEncoder(int Width, int Height)
    : W(Width), H(Height), Stride(static_cast<std::size_t>(TPictureLimits::BmpStride(Width))) {
  if (Width < 1 || Height < 1) throw std::invalid_argument("a BMP file needs at least one pixel");
  if (TPictureLimits::BmpTileProblem(Width, Height)) throw std::invalid_argument("too large for a BMP file");
}

std::string TBmpEncoder::Head() {
  const auto ImageBytes = static_cast<std::uint32_t>(Stride * static_cast<std::size_t>(H));
  std::string Out = "BM";
  Put32(Out, static_cast<std::uint32_t>(TPictureLimits::BmpFileBytes(W, H)));
  Put32(Out, 0);
  Put32(Out, 54);
  Put32(Out, 40);
  Put32(Out, static_cast<std::uint32_t>(W));
  // A positive height is what tells readers that the bottom row comes first.
  Put32(Out, static_cast<std::uint32_t>(H));
  Put16(Out, 1);
  Put16(Out, 24);
  Put32(Out, 0);
  Put32(Out, ImageBytes);
  Put32(Out, DotsPerMetre);
  Put32(Out, DotsPerMetre);
  Put32(Out, 0);
  Put32(Out, 0);
  return Out;
}

void TBmpEncoder::EncodeBand(int /*FirstRow*/, int RowCount, const std::uint32_t* Rows, bool /*Last*/,
                             TEncodedBand& Out) const {
  // Bands reuse their buffer: only the padding needs clearing.
  Out.Bytes.resize(Stride * static_cast<std::size_t>(RowCount));
  // A width of 5 fills 15 bytes of a 16-byte stride, which leaves 1 to clear.
  const std::size_t Padding = Stride - static_cast<std::size_t>(W) * 3;
  for (int R = 0; R < RowCount; ++R) {
    // In a band of three rows, output row 0 comes from input row 2.
    const std::uint32_t* In = Rows + static_cast<std::size_t>(RowCount - 1 - R) * static_cast<std::size_t>(W);
    auto* Row = reinterpret_cast<unsigned char*>(Out.Bytes.data()) + static_cast<std::size_t>(R) * Stride;
    int X = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // A pixel's low three bytes in memory are blue, green, red: four
      // pixels pack into three words, written whole.
      for (; X + 4 <= W; X += 4) {
        const std::uint32_t P0 = In[X], P1 = In[X + 1], P2 = In[X + 2], P3 = In[X + 3];
        // P0 = 0x332211 and P1 = 0x665544 give a first word of 0x44332211, stored as 11 22 33 44;
        // the masks and shifts drop the alpha bytes.
        const std::uint32_t Words[3] = {(P0 & 0xFFFFFFu) | P1 << 24, (P1 >> 8 & 0xFFFFu) | P2 << 16,
                                        (P2 >> 16 & 0xFFu) | P3 << 8};
        std::memcpy(Row + 3 * X, Words, sizeof Words);
      }
    }
    for (; X < W; ++X) {
      const std::uint32_t P = In[X];
      Row[3 * X] = static_cast<unsigned char>(P);
      Row[3 * X + 1] = static_cast<unsigned char>(P >> 8);
      Row[3 * X + 2] = static_cast<unsigned char>(P >> 16);
    }
    std::memset(Row + Stride - Padding, 0, Padding);
  }
}

}  // namespace skewpave
