#pragma once

#include <algorithm>

#include "TileMap.h"
#include "TileType.h"

namespace skewpave {

// How far one entry's tile misses repeating the staggered arrangement it is
// cut from. The tile's sides are whole pixels, so its edge vectors, turned
// by the entry's angle, land on vectors of the arrangement (see TTileMap)
// only up to that rounding: across the tile's right edge the pattern goes
// on displaced by the turned (Width, 0) less the nearest vector of the
// arrangement, across its bottom edge by the turned (0, Height) less its
// nearest. On a picture more than a few pixels across, a displacement
// (dx, dy) sends about 1 - (1 - |dx|)(1 - |dy|) of the pixels along the
// seam to a neighbouring picture pixel: under 0.05 the seam does not show,
// near a pixel it shows as a jog along the whole edge. Needs only the entry
// and its picture's size; computed with the sine, cosine and stagger the
// renderer's map uses, in its precision.
class TTileSeam {
 public:
  // The picture must have at least 1 x 1 pixels (std::invalid_argument).
  TTileSeam(const TTileType& Type, int PictureWidth, int PictureHeight);

  // The displacements in picture pixels, as vectors of the picture plane.
  const TPlanePoint& RightJump() const { return Right; }
  const TPlanePoint& BottomJump() const { return Bottom; }

  // Their lengths: across the right edge, across the bottom edge, and the
  // larger of the two, which decides whether the seam shows.
  long double DriftX() const { return LengthRight; }
  long double DriftY() const { return LengthBottom; }
  long double Drift() const { return std::max(LengthRight, LengthBottom); }

 private:
  TPlanePoint Right;
  TPlanePoint Bottom;
  long double LengthRight;
  long double LengthBottom;
};

}  // namespace skewpave
