#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "TileFamily.h"
#include "TileType.h"

namespace skewpave {

// One candidate of the family found for a wanted angle.
struct TTileMatch {
  TTileType Type;
  long double Degrees = 0;  // the candidate's angle in degrees, [0, 360]
  long double Error = 0;    // its distance from the wanted angle, degrees, [0, 180]
};

// Finds the tiles of a picture's whole family (TTileFamily: every Mag,
// every Lap, all eight variants, no cut at the list's length and no
// thinning by caption) nearest to a wanted angle, among those whose width
// and height are both at most a limit. Ranked by the distance between
// angles taken modulo 360 (distances within Tolerance degrees count as
// equal), then by the tile's pixels, fewer first, then by Mag, Lap and
// TypeNo. A candidate whose angle is within Tolerance of a better-ranked
// one's is left out. A tile's height never exceeds its width's side of the
// base orientation, so the limit prunes whole runs of Lap before any angle
// is computed; a search visits every remaining group once.
class TTileFinder {
 public:
  static constexpr long double Tolerance = 1e-9L;
  // Which candidates may be found at all; every one when empty. A
  // candidate it refuses takes no part in the ranking: it neither counts
  // towards Count nor stands for its angle.
  using TFilter = std::function<bool(const TTileType&)>;

  // Both sides at least 1 and within TTileFamily's limits
  // (std::invalid_argument otherwise).
  TTileFinder(int Width, int Height);

  // The Count best candidates for Degrees (any finite number of degrees)
  // with both sides at most MaxSide; fewer when fewer exist, none when no
  // tile fits.
  std::vector<TTileMatch> Find(long double Degrees, int MaxSide, int Count, const TFilter& Keeps = {}) const;

  // The smallest MaxSide for which Find finds anything: the longer side of
  // the family's smallest tile.
  int SmallestSide() const;

  const TTileFamily& Family() const { return Tiles; }

 private:
  // The first Lap of Mag whose tiles are at most MaxSide a side; past
  // MaxLap(Mag) when there is none.
  int FirstFitting(int Mag, int MaxSide) const;
  int LongSide(int Mag, int Lap) const;

  TTileFamily Tiles;
};

// Whether a side of Side pixels goes a whole number of times, at least
// once, into Length pixels (not rounded), within half a pixel: a repeat
// of that length printed at the resolution Length was reckoned at holds
// k = round(Length / Side) tiles, off by at most half a pixel in all.
bool RepeatsIn(long double Length, int Side);

}  // namespace skewpave
