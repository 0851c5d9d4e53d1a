#include "BmpEncoder.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "LittleEndian.h"
#include "TileLimits.h"
#include "geometry/VectorClones.h"

namespace skewpave {

namespace {

// What other programs write for a picture that does not say: 100 dots per
// inch, rounded to dots per metre.
constexpr std::uint32_t DotsPerMetre = 3937;

// Writes the blue, green and red bytes of In[0, Count) to Out, three
// bytes a pixel.
SKEWPAVE_VECTOR_CLONES void PackRow(const std::uint32_t* __restrict In, int Count, unsigned char* __restrict Out) {
  int X = 0;
#if defined(__GNUC__)
  if constexpr (std::endian::native == std::endian::little) {
    // A pixel's low three bytes in memory are blue, green, red: sixteen
    // pixels are one shuffle of their 64 bytes, of which 48 are kept.
    // While the row has room for them, all 64 bytes are stored: the 16
    // beyond the 48 kept are the next pixels' place and are written over
    // by them, and a store of part of a vector would go through memory.
    typedef unsigned char TBytes __attribute__((vector_size(64)));
    for (; X + 16 <= Count; X += 16) {
      TBytes Pixels;
      std::memcpy(&Pixels, In + X, sizeof Pixels);
      const TBytes Packed = __builtin_shufflevector(
          Pixels, Pixels, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30, 32, 33,
          34, 36, 37, 38, 40, 41, 42, 44, 45, 46, 48, 49, 50, 52, 53, 54, 56, 57, 58, 60, 61, 62, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0);
      if (3 * X + 64 <= 3 * Count)
        std::memcpy(Out + 3 * X, &Packed, sizeof Packed);
      else
        std::memcpy(Out + 3 * X, &Packed, 48);
    }
  }
#endif
  for (; X < Count; ++X) {
    const std::uint32_t P = In[X];
    Out[3 * X] = static_cast<unsigned char>(P);
    Out[3 * X + 1] = static_cast<unsigned char>(P >> 8);
    Out[3 * X + 2] = static_cast<unsigned char>(P >> 16);
  }
}

// Writes In[0, Count) to Out as blue, green, red and alpha bytes, four a
// pixel: the pixels' own bytes where the machine is little-endian.
void PutRow(const std::uint32_t* In, int Count, unsigned char* Out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(Out, In, static_cast<std::size_t>(Count) * 4);
  } else {
    for (int X = 0; X < Count; ++X) {
      const std::uint32_t P = In[X];
      Out[4 * X] = static_cast<unsigned char>(P);
      Out[4 * X + 1] = static_cast<unsigned char>(P >> 8);
      Out[4 * X + 2] = static_cast<unsigned char>(P >> 16);
      Out[4 * X + 3] = static_cast<unsigned char>(P >> 24);
    }
  }
}

}  // namespace

TBmpEncoder::TBmpEncoder(int Width, int Height, bool Alpha, const TTileMeta& Meta)
    : W(Width),
      H(Height),
      WithAlpha(Alpha),
      Stride(static_cast<std::size_t>(TTileLimits::BmpStride(Width, Alpha))),
      XPixelsPerMetre(DotsPerMetre),
      YPixelsPerMetre(DotsPerMetre) {
  const std::uint32_t X = TTileMeta::PixelsPerMetre(Meta.XDpi), Y = TTileMeta::PixelsPerMetre(Meta.YDpi);
  if (Meta.HasResolution() && X > 0 && Y > 0) {
    XPixelsPerMetre = X;
    YPixelsPerMetre = Y;
  }
  if (Width < 1 || Height < 1) throw std::invalid_argument("a BMP file needs at least one pixel");
  if (TTileLimits::BmpTileProblem(Width, Height, Alpha)) throw std::invalid_argument("too large for a BMP file");
}

std::string TBmpEncoder::Head() {
  const auto ImageBytes = static_cast<std::uint32_t>(Stride * static_cast<std::size_t>(H));
  const auto HeadBytes = static_cast<std::uint32_t>(TTileLimits::BmpHeadBytes(WithAlpha));
  std::string Out = "BM";
  PutLittle32(Out, static_cast<std::uint32_t>(TTileLimits::BmpFileBytes(W, H, WithAlpha)));
  PutLittle32(Out, 0);
  PutLittle32(Out, HeadBytes);
  PutLittle32(Out, HeadBytes - 14);
  PutLittle32(Out, static_cast<std::uint32_t>(W));
  PutLittle32(Out, static_cast<std::uint32_t>(H));
  PutLittle16(Out, 1);
  PutLittle16(Out, WithAlpha ? 32 : 24);
  // BI_BITFIELDS: the masks below say where each channel is.
  PutLittle32(Out, WithAlpha ? 3 : 0);
  PutLittle32(Out, ImageBytes);
  PutLittle32(Out, XPixelsPerMetre);
  PutLittle32(Out, YPixelsPerMetre);
  PutLittle32(Out, 0);
  PutLittle32(Out, 0);
  if (WithAlpha) {
    for (const std::uint32_t Mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) PutLittle32(Out, Mask);
    // The colours are sRGB ('sRGB'), so the end points and gamma that a
    // calibrated space would give stay zero.
    PutLittle32(Out, 0x73524742);
    Out.append(36 + 12, '\0');
    // LCS_GM_IMAGES, what editors write; no profile, nothing reserved.
    PutLittle32(Out, 4);
    Out.append(12, '\0');
  }
  return Out;
}

void TBmpEncoder::EncodeBand(int /*FirstRow*/, int RowCount, const std::uint32_t* Rows, bool /*Last*/,
                             TEncodedBand& Out) const {
  // Bands reuse their buffer: only the padding needs clearing.
  Out.Bytes.resize(Stride * static_cast<std::size_t>(RowCount));
  const std::size_t Padding = Stride - static_cast<std::size_t>(W) * (WithAlpha ? 4 : 3);
  for (int R = 0; R < RowCount; ++R) {
    const std::uint32_t* In = Rows + static_cast<std::size_t>(RowCount - 1 - R) * static_cast<std::size_t>(W);
    auto* Row = reinterpret_cast<unsigned char*>(Out.Bytes.data()) + static_cast<std::size_t>(R) * Stride;
    if (WithAlpha) {
      PutRow(In, W, Row);
    } else {
      PackRow(In, W, Row);
      std::memset(Row + Stride - Padding, 0, Padding);
    }
  }
}

}  // namespace skewpave
