/*
 * Derives tile types from a picture's sides and a pair (Mag, Lap). The constructor sorts the sides
 * into Long and Short, and D turns a pair into the sine of twice the base angle, so a pair exists
 * only while D is at most 1. Admits and MaxLap test that bound; Group computes the eight variants,
 * and Candidate checks its arguments before picking one.
 */
#include "TileFamily.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace skewpave {

namespace {

// At X = 1 this gives a quarter turn; above 1 the root is NaN, which Group would go on to cast to
// int.
long double ArcSin(long double X) { return std::atan2(X, std::sqrt(1 - X * X)); }

}  // namespace

TTileFamily::TTileFamily(int Width, int Height) : W(Width), H(Height) {
  if (Width < 1 || Height < 1) throw std::invalid_argument("picture has no pixels");
  if (static_cast<long long>(std::max(Width, Height)) * (MaxMag - 1) > std::numeric_limits<std::int32_t>::max())
    throw std::invalid_argument("picture side too long for tile sizes to fit in 32 bits");
  TypeH = Width >= Height;
  Long = std::max(Width, Height);
  Short = std::min(Width, Height);
}

long double TTileFamily::D(int Mag, int Lap) const {
  const long long W1 = static_cast<long long>(Long) * Mag;
  return (static_cast<long double>(Short) / static_cast<long double>(W1)) * Lap * 2;
}

bool TTileFamily::Admits(int Mag, int Lap) const {
  return Mag >= 1 && Mag < MaxMag && Lap >= 1 && D(Mag, Lap) <= 1;
}

int TTileFamily::MaxLap(int Mag) const {
  if (Mag < 1 || Mag >= MaxMag || !Admits(Mag, 1)) return 0;
  // d grows with Lap: the estimate W1 / (2 S) is off by rounding at most,
  // and the exact test decides.
  long long Lap = static_cast<long long>(Long) * Mag / (2LL * Short);
  Lap = std::max<long long>(Lap, 1);
  while (Lap > 1 && !Admits(Mag, static_cast<int>(Lap))) --Lap;
  while (Admits(Mag, static_cast<int>(Lap + 1))) ++Lap;
  return static_cast<int>(Lap);
}

std::array<TTileType, 8> TTileFamily::Group(int Mag, int Lap) const {
  const long long W1 = static_cast<long long>(Long) * Mag;
  long double E = ArcSin(D(Mag, Lap)) / 2;
  // Unrounded, the sides multiply to the area of Mag pictures. A 500 x 200 picture with Mag 2, Lap
  // 2 has W1 = 1000 and d = 0.8, so E is 26.57 degrees and the tile 894 x 224.
  const int W2 = static_cast<int>(Round(std::cos(E) * W1));
  const int H2 = static_cast<int>(Round(std::sin(E) * W1 / Lap));
  // The long side of a portrait picture is upright.
  if (!TypeH) E = E + Pi / 2;
  const auto Make = [&](int TypeNo, long double Angle, int Width, int Height) {
    return TTileType{TypeNo, NormalAngle(Angle), TypeH, Width, Height, Mag, Lap};
  };
  // With the portrait quarter turn in E, some of these angles fall below 0 or reach 2pi, hence
  // NormalAngle in Make.
  return {Make(1, E, W2, H2),          Make(2, Pi / 2 - E, H2, W2),     Make(3, E + Pi / 2, H2, W2),
          Make(4, Pi - E, W2, H2),     Make(5, E + Pi, W2, H2),         Make(6, 3 * Pi / 2 - E, H2, W2),
          Make(7, E + 3 * Pi / 2, H2, W2), Make(8, 2 * Pi - E, W2, H2)};
}

TTileType TTileFamily::Candidate(int Mag, int Lap, int TypeNo) const {
  if (TypeNo < 1 || TypeNo > 8) throw std::invalid_argument("tile type number outside 1..8");
  if (!Admits(Mag, Lap)) throw std::invalid_argument("no tile of this picture has this Mag and Lap");
  return Group(Mag, Lap)[static_cast<std::size_t>(TypeNo - 1)];
}

}  // namespace skewpave
