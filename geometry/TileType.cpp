/*
 * Rounds values, brings angles into one turn and prints them in degrees for captions and file
 * names.
 */
#include "TileType.h"

#include <cmath>
#include <cstdio>

namespace skewpave {

long double Round(long double Value) { return std::nearbyint(Value); }

// Adds or subtracts one turn per step: -Pi / 2 becomes 3 * Pi / 2.
long double NormalAngle(long double Angle) {
  while (Angle < 0) Angle += 2 * Pi;
  while (Angle > 2 * Pi) Angle -= 2 * Pi;
  return Angle;
}

std::string AngleCaption(long double Angle) { return DegreeCaption(Angle * 180 / Pi); }

std::string DegreeCaption(long double Degrees) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%5.1Lf", Degrees);
  return Text;
}

std::string TileNameStem(const TTileType& Type) {
  char Angle[32];
  // The width of 5 counts the point: 7.12 degrees gives 007.1, so names sort by angle.
  std::snprintf(Angle, sizeof Angle, "%05.1Lf", Type.Angle * 180 / Pi);
  return std::string(Angle) + "deg-" + std::to_string(Type.Width) + "x" + std::to_string(Type.Height);
}

}  // namespace skewpave
