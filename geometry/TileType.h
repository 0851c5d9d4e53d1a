#pragma once

#include <cstdint>
#include <string>

namespace skewpave {

// One way to tile a picture: the picture turned by Angle and laid in
// staggered rows repeats with an axis-aligned Width x Height tile that
// holds Mag copies of it. Mag copies of the long side climb Lap rows.
// TypeNo (1..8) names which of the eight mirror/quarter-turn variants of
// the base angle this is; TypeH is true for landscape and square pictures,
// whose staggered rows run horizontally (portrait pictures stagger columns).
// Angles are radians in [0, 2pi], kept in extended precision because the
// renderer's folding must reproduce the same pixel for the same entry.
struct TTileType {
  std::int32_t TypeNo = 0;
  long double Angle = 0;
  bool TypeH = true;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Mag = 0;
  std::int32_t Lap = 0;
};

// The enumeration stops once this many entries exist, tested before each
// (Mag, Lap) group, so a list ends with 128 to 135 entries.
inline constexpr int MaxTileTypes = 128;
// Mag runs from 1 while below this bound.
inline constexpr int MaxMag = 100;

inline constexpr long double Pi = 3.141592653589793238462643383279502884L;

// Round to nearest, halves to the even neighbour (the default rounding mode).
long double Round(long double Value);

// An angle in radians brought into [0, 2pi] by whole turns; 2pi itself stays.
long double NormalAngle(long double Angle);

// Angle in radians as degrees, "%5.1f": width 5, one decimal, space padded.
std::string AngleCaption(long double Angle);
// The same text for an angle already in degrees.
std::string DegreeCaption(long double Degrees);
// What names a tile's file after its entry: angle in degrees to one
// decimal, zero padded, then the size, "018.4deg-190x63".
std::string TileNameStem(const TTileType& Type);

}  // namespace skewpave
