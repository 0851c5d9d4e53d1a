/*
 * Walks the entries of a TIFF structure's first directory for orientation and resolution, through
 * byte-order-aware readers that do no range check themselves, so offsets are compared with Size
 * before they are read through. Resolution is converted only after the loop, since the unit's
 * entry may come after the values it applies to.
 */
#include "decode/Exif.h"

#include <cmath>
#include <cstring>

namespace skewpave {

double PixelsPerInch(double Resolution, int Unit) {
  // The negated comparison turns away NaN along with zero and negatives.
  if (!(Resolution > 0) || !std::isfinite(Resolution)) return 0;
  if (Unit == 2) return Resolution;
  // 100 per centimetre gives 254 per inch.
  if (Unit == 3) return Resolution * 2.54;
  return 0;
}

void ReadExif(const unsigned char* Data, std::size_t Size, TPictureMeta& Meta) {
  if (Size >= 6 && std::memcmp(Data, "Exif\0\0", 6) == 0) {
    Data += 6;
    Size -= 6;
  }
  if (Size < 8) return;
  const bool Little = Data[0] == 'I' && Data[1] == 'I';
  if (!Little && !(Data[0] == 'M' && Data[1] == 'M')) return;
  const auto U16 = [&](std::size_t At) -> std::uint32_t {
    return Little ? Data[At] | Data[At + 1] << 8 : Data[At] << 8 | Data[At + 1];
  };
  const auto U32 = [&](std::size_t At) -> std::uint32_t {
    return Little ? U16(At) | U16(At + 2) << 16 : U16(At) << 16 | U16(At + 2);
  };
  if (U16(2) != 42) return;
  const std::size_t Ifd = U32(4);
  if (Ifd > Size - 2) return;
  const std::size_t Count = U16(Ifd);
  // With Size 50 and Ifd 8, 40 bytes follow the count, so at most 3 entries pass.
  if (Count > (Size - Ifd - 2) / 12) return;
  double X = 0, Y = 0;
  int Unit = 2;  // inches, EXIF's default
  const auto Rational = [&](std::size_t Entry) -> double {
    const std::uint32_t Type = U16(Entry + 2), Number = U32(Entry + 4);
    if (Type != 5 || Number != 1) return 0;
    const std::size_t At = U32(Entry + 8);
    // The numerator and denominator take eight bytes; Size is at least 8 here, so the subtraction
    // cannot wrap.
    if (At > Size - 8) return 0;
    const std::uint32_t Num = U32(At), Den = U32(At + 4);
    return Den ? static_cast<double>(Num) / Den : 0;
  };
  for (std::size_t I = 0; I < Count; ++I) {
    const std::size_t Entry = Ifd + 2 + I * 12;
    const std::uint32_t Tag = U16(Entry), Type = U16(Entry + 2), Number = U32(Entry + 4);
    const bool Short = Type == 3 && Number == 1;
    switch (Tag) {
      case 0x0112:
        if (Short && U16(Entry + 8) >= 1 && U16(Entry + 8) <= 8) Meta.Orientation = static_cast<std::uint8_t>(U16(Entry + 8));
        break;
      case 0x011A: X = Rational(Entry); break;
      case 0x011B: Y = Rational(Entry); break;
      case 0x0128:
        if (Short) Unit = static_cast<int>(U16(Entry + 8));
        break;
      default: break;
    }
  }
  const double XDpi = PixelsPerInch(X, Unit), YDpi = PixelsPerInch(Y, Unit);
  // One unusable axis leaves both of Meta's earlier values alone.
  if (XDpi > 0 && YDpi > 0) {
    Meta.XDpi = XDpi;
    Meta.YDpi = YDpi;
  }
}

}  // namespace skewpave
