#pragma once

#include "TileType.h"

namespace skewpave {

// A point of the picture plane, before rounding to a pixel.
struct TPlanePoint {
  long double X = 0;
  long double Y = 0;
};

// The map from tile pixels to picture pixels of one entry. A tile point is
// rotated by the entry's angle into the plane of an endless staggered
// arrangement of picture copies and folded back into the picture. Copies
// repeat with (W, 0) and with (Stagger, -H) for landscape pictures (TypeH),
// or with (-W, Stagger) for portrait ones; Stagger is chosen so that the
// tile's edges, rotated, land on vectors of that arrangement. With the
// unrounded tile sides the map is exactly periodic; rounding Width and
// Height to whole pixels leaves a seam that grows with Lap.
// Every step is in extended precision: the fold loops accumulate their
// rounding errors, and any faster renderer must pick the same pixels.
class TTileMap {
 public:
  // TileWidth and TileHeight are the sides the stagger is derived from:
  // the entry's Width and Height when rendering.
  TTileMap(const TTileType& TileType, int PictureWidth, int PictureHeight,
           long double TileWidth, long double TileHeight);
  TTileMap(const TTileType& TileType, int PictureWidth, int PictureHeight);

  long double Stagger() const { return St; }
  long double Sin() const { return S; }
  long double Cos() const { return C; }

  // Tile point (x, y) rotated, then folded along the staggered direction
  // into one band of copies (float folds only).
  TPlanePoint Fold(long double X, long double Y) const;

  // The picture pixel that tile pixel (x, y) shows: the folded point
  // rounded half to even, then wrapped plainly into the picture.
  void PixelOf(int X, int Y, int& U, int& V) const;

 private:
  bool TypeH;
  int W;
  int H;
  long double S;
  long double C;
  long double St;
};

}  // namespace skewpave
