/*
 * Finds the picture pixel behind a tile pixel. The constructors fix sine, cosine and stagger and,
 * for the seamless map, the edge jumps from TTileSeam. PixelOf has Fold carry the point into the
 * plane and bring one coordinate into range, then rounds and wraps both. StepX and StepY give the
 * same linear part per tile step, so they and Fold must change together.
 */
#include "TileMap.h"

#include <cmath>
#include <stdexcept>

#include "TileSeam.h"

namespace skewpave {

namespace {

// The stagger cancels the sideways part of the tile edge that spans one picture period. For a 500
// x 200 picture, Mag 2, Lap 2, type 1, the unrounded edge (0, 223.6) turns to (-100, 200); one
// fold takes 200 off Y and adds 100 to X, giving (0, 0).
long double StaggerOf(const TTileType& T, long double S, long double C, long double Wt, long double Ht) {
  if (T.TypeH) {
    switch (T.TypeNo) {
      case 1: return Ht * S;
      case 2: return -Wt * C;
      case 3: return -Wt * C;
      case 4: return -Ht * S;
      case 5: return -Ht * S;
      case 6: return Wt * C;
      case 7: return Wt * C;
      case 8: return Ht * S;
    }
  } else {
    switch (T.TypeNo) {
      case 1: return Ht * C;
      case 2: return -Wt * S;
      case 3: return Wt * S;
      case 4: return Ht * C;
      case 5: return -Ht * C;
      case 6: return Wt * S;
      case 7: return -Wt * S;
      case 8: return -Ht * C;
    }
  }
  throw std::invalid_argument("tile type number outside 1..8");
}

}  // namespace

TTileMap::TTileMap(const TTileType& TileType, int PictureWidth, int PictureHeight,
                   long double TileWidth, long double TileHeight)
    : TypeH(TileType.TypeH),
      W(PictureWidth),
      H(PictureHeight),
      S(std::sin(TileType.Angle)),
      C(std::cos(TileType.Angle)),
      St(StaggerOf(TileType, S, C, TileWidth, TileHeight)) {
  // With a side of zero the loops in Fold and PixelOf would step by nothing and not end.
  if (W < 1 || H < 1) throw std::invalid_argument("picture has no pixels");
}

TTileMap::TTileMap(const TTileType& TileType, int PictureWidth, int PictureHeight, TMapKind Kind)
    : TTileMap(TileType, PictureWidth, PictureHeight, TileType.Width, TileType.Height) {
  if (Kind == TMapKind::Literal) return;
  const TTileSeam Seam(TileType, PictureWidth, PictureHeight);
  MapKind = Kind;
  Wt = TileType.Width;
  Ht = TileType.Height;
  JR = Seam.RightJump();
  JB = Seam.BottomJump();
}

TPlanePoint TTileMap::StepX() const {
  if (MapKind == TMapKind::Literal) return {C, S};
  return {C - JR.X / Wt, S - JR.Y / Wt};
}

TPlanePoint TTileMap::StepY() const {
  if (MapKind == TMapKind::Literal) return {-S, C};
  return {-S - JB.X / Ht, C - JB.Y / Ht};
}

TPlanePoint TTileMap::Fold(long double X, long double Y) const {
  long double PX = X * C - Y * S;
  long double PY = X * S + Y * C;
  if (MapKind == TMapKind::Seamless) {
    PX = PX - X / Wt * JR.X - Y / Ht * JB.X;
    PY = PY - X / Wt * JR.Y - Y / Ht * JB.Y;
  }
  if (TypeH) {
    while (PY < 0) { PY += H; PX -= St; }
    while (PY >= H) { PY -= H; PX += St; }
  } else {
    while (PX < 0) { PX += W; PY -= St; }
    while (PX >= W) { PX -= W; PY += St; }
  }
  return {PX, PY};
}

void TTileMap::PixelOf(int X, int Y, int& U, int& V) const {
  const TPlanePoint P = Fold(X, Y);
  // Rounding can leave the folded range again: with H = 200, a Y of 199.7 becomes 200 and wraps to
  // row 0.
  long long RU = static_cast<long long>(Round(P.X));
  long long RV = static_cast<long long>(Round(P.Y));
  while (RU < 0) RU += W;
  while (RU >= W) RU -= W;
  while (RV < 0) RV += H;
  while (RV >= H) RV -= H;
  U = static_cast<int>(RU);
  V = static_cast<int>(RV);
}

}  // namespace skewpave
