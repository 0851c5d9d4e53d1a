#include "TileType.h"

#include <cmath>
#include <cstdio>

namespace skewpave {

long double Round(long double Value) { return std::nearbyint(Value); }

std::string AngleCaption(long double Angle) { return DegreeCaption(Angle * 180 / Pi); }

std::string DegreeCaption(long double Degrees) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%5.1Lf", Degrees);
  return Text;
}

}  // namespace skewpave
