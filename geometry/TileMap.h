#pragma once

#include "TileType.h"

namespace skewpave {

// A point of the picture plane, before rounding to a pixel.
struct TPlanePoint {
  long double X = 0;
  long double Y = 0;
};

// Which map a tile is rendered with. Literal turns tile points by the
// entry's angle; its tile repeats the arrangement only up to the rounding
// of its sides (see TTileSeam). Seamless takes that rounding out: the
// turned tile point less the right edge's jump times x / Width and the
// bottom edge's jump times y / Height, so the tile's edges land exactly on
// vectors of the arrangement and the tile repeats it exactly, at the cost
// of a turn off by at most the jumps, spread evenly over the tile.
enum class TMapKind { Literal, Seamless };

// The map from tile pixels to picture pixels of one entry. A tile point is
// carried by a linear map (the turn, or the seamless map) into the plane
// of an endless staggered arrangement of picture copies and folded back
// into the picture. Copies repeat with (W, 0) and with (Stagger, -H) for
// landscape pictures (TypeH), or with (-W, Stagger) for portrait ones;
// Stagger is chosen so that the tile's edges, turned, land on vectors of
// that arrangement. With the unrounded tile sides the literal map is
// exactly periodic; rounding Width and Height to whole pixels leaves a seam
// that grows with Lap, which the seamless map closes.
// Every step is in extended precision: the fold loops accumulate their
// rounding errors, and any faster renderer must pick the same pixels.
class TTileMap {
 public:
  // The literal map with the stagger derived from TileWidth and
  // TileHeight, which need not be whole.
  TTileMap(const TTileType& TileType, int PictureWidth, int PictureHeight,
           long double TileWidth, long double TileHeight);
  // The map of Kind, the stagger derived from the entry's Width and Height.
  TTileMap(const TTileType& TileType, int PictureWidth, int PictureHeight, TMapKind Kind = TMapKind::Literal);

  TMapKind Kind() const { return MapKind; }
  long double Stagger() const { return St; }
  long double Sin() const { return S; }
  long double Cos() const { return C; }

  // Where the linear part sends tile steps (1, 0) and (0, 1), before
  // folding: (Cos, Sin) and (-Sin, Cos) for the literal map.
  TPlanePoint StepX() const;
  TPlanePoint StepY() const;

  // Tile point (x, y) carried into the plane, then folded along the
  // staggered direction into one band of copies (float folds only).
  TPlanePoint Fold(long double X, long double Y) const;

  // The picture pixel that tile pixel (x, y) shows: the folded point
  // rounded half to even, then wrapped plainly into the picture.
  void PixelOf(int X, int Y, int& U, int& V) const;

 private:
  TMapKind MapKind = TMapKind::Literal;
  bool TypeH;
  int W;
  int H;
  long double S;
  long double C;
  long double St;
  // Seamless only: the tile's sides and the jumps across its right and
  // bottom edges that the map takes out.
  long double Wt = 1;
  long double Ht = 1;
  TPlanePoint JR;
  TPlanePoint JB;
};

}  // namespace skewpave
