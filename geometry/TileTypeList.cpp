#include "TileTypeList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace skewpave {

namespace {

long double ArcSin(long double X) { return std::atan2(X, std::sqrt(1 - X * X)); }

}  // namespace

void TTileTypeList::MakeTileTypes(int Width, int Height) {
  if (Width < 1 || Height < 1) throw std::invalid_argument("picture has no pixels");
  if (static_cast<long long>(std::max(Width, Height)) * (MaxMag - 1) > std::numeric_limits<std::int32_t>::max())
    throw std::invalid_argument("picture side too long for tile sizes to fit in 32 bits");
  ClearTileTypes();
  const bool TypeH = Width >= Height;
  const int L = std::max(Width, Height);
  const int H1 = std::min(Width, Height);

  for (int Mag = 1; Count() < MaxTileTypes && Mag < MaxMag; ++Mag) {
    const long long W1 = static_cast<long long>(L) * Mag;
    for (int Lap = 1;; ++Lap) {
      const long double D = (static_cast<long double>(H1) / static_cast<long double>(W1)) * Lap * 2;
      if (Count() >= MaxTileTypes || !(D <= 1)) break;
      long double E = ArcSin(D) / 2;
      const int W2 = static_cast<int>(Round(std::cos(E) * W1));
      const int H2 = static_cast<int>(Round(std::sin(E) * W1 / Lap));
      if (!TypeH) E = E + Pi / 2;
      AddTileType(1, TypeH, E, W2, H2, Mag, Lap);
      AddTileType(2, TypeH, Pi / 2 - E, H2, W2, Mag, Lap);
      AddTileType(3, TypeH, E + Pi / 2, H2, W2, Mag, Lap);
      AddTileType(4, TypeH, Pi - E, W2, H2, Mag, Lap);
      AddTileType(5, TypeH, E + Pi, W2, H2, Mag, Lap);
      AddTileType(6, TypeH, 3 * Pi / 2 - E, H2, W2, Mag, Lap);
      AddTileType(7, TypeH, E + 3 * Pi / 2, H2, W2, Mag, Lap);
      AddTileType(8, TypeH, 2 * Pi - E, W2, H2, Mag, Lap);
    }
  }
}

void TTileTypeList::AddTileType(int TypeNo, bool TypeH, long double Angle,
                                int Width, int Height, int Mag, int Lap) {
  while (Angle < 0) Angle += 2 * Pi;
  while (Angle > 2 * Pi) Angle -= 2 * Pi;
  std::string Caption = skewpave::AngleCaption(Angle);
  for (const TTileTypeEntry& Entry : Entries)
    if (Entry.AngleCaption == Caption) return;

  TTileTypeEntry Entry;
  Entry.Type = TTileType{TypeNo, Angle, TypeH, Width, Height, Mag, Lap};
  Entry.AngleCaption = std::move(Caption);
  Entry.WidthText = std::to_string(Width);
  Entry.HeightText = std::to_string(Height);
  Entry.CopiesText = "\u00d7" + std::to_string(Mag);
  Entry.IdText = std::to_string(Entries.size());
  Entries.push_back(std::move(Entry));
}

}  // namespace skewpave
