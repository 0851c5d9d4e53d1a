#pragma once

#include <array>

#include "TileType.h"

namespace skewpave {

// Every tile type a Width x Height picture has, listed or not: for each
// copy count Mag (1 to MaxMag - 1) the row counts Lap whose
// d = (short side / (long side x Mag)) x Lap x 2 is at most 1, and for each
// such pair the eight orientation variants. The list of entries is the
// start of this family, cut at MaxTileTypes and thinned to one entry per
// angle caption; every candidate here is computed with the same steps, so
// a listed entry and its candidate are equal field for field.
class TTileFamily {
 public:
  // Both sides at least 1, and the longest tile side (long side times
  // MaxMag - 1) within 32 bits; std::invalid_argument otherwise.
  TTileFamily(int Width, int Height);

  int PictureWidth() const { return W; }
  int PictureHeight() const { return H; }

  // Whether Mag is 1 to MaxMag - 1, Lap at least 1 and their d at most 1.
  bool Admits(int Mag, int Lap) const;
  // The largest Lap that Mag admits; 0 when Mag admits none or is out of range.
  int MaxLap(int Mag) const;

  // The eight variants of an admitted (Mag, Lap), TypeNo 1 to 8 in order,
  // angles normalised into [0, 2pi]. Unchecked: ask Admits first.
  std::array<TTileType, 8> Group(int Mag, int Lap) const;
  // One of them; std::invalid_argument when (Mag, Lap) is not admitted or
  // TypeNo is outside 1..8.
  TTileType Candidate(int Mag, int Lap, int TypeNo) const;

 private:
  long double D(int Mag, int Lap) const;

  int W;
  int H;
  bool TypeH;
  int Long;
  int Short;
};

}  // namespace skewpave
