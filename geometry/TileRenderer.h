#pragma once

#include <cstddef>
#include <cstdint>

#include "PixelBuffer.h"
#include "TileMap.h"
#include "TileType.h"

namespace skewpave {

// Renders one entry at memory speed while choosing, for every tile pixel,
// exactly the picture pixel that TTileMap::PixelOf chooses.
//
// Model: along a tile row both plane coordinates are linear in x, and the
// fold count is floor(coordinate / period), so each pixel is computed in
// double precision from closed formulas instead of fold loops. The extended
// precision steps differ from those exact values only by accumulated
// rounding error, and the double computation does too; both errors are
// bounded from the tile's extent and the number of fold steps. A pixel
// whose fold coordinate lies within that bound (the guard band) of a fold
// boundary, or either of whose coordinates lies within it of a half-way
// point between integers, is handed to TTileMap::PixelOf. Every other pixel
// provably agrees with the literal steps.
// Rows are split into contiguous bands, one per thread, and each band is
// rendered in chunks whose picture indices are computed (and their memory
// requested) one chunk before they are copied.
//
// Limits: coordinates beyond 2^30 pixels, a guard band wider than a
// quarter pixel or a picture of more than 2^31 - 1 pixels send every pixel
// through TTileMap::PixelOf (correct but slow). Assumes the default
// round-to-nearest mode, as Round does. The picture must stay unchanged
// while the renderer is in use, and must not be the tile buffer.
class TTileRenderer {
 public:
  // Throws std::invalid_argument for a tile without pixels, an empty
  // picture or a TypeNo outside 1..8.
  TTileRenderer(const TTileType& TileType, const TPixelBuffer& Picture);

  int Width() const { return TileWidth; }
  int Height() const { return TileHeight; }

  // Resizes Tile to Width() x Height() and fills it, the rows split into
  // contiguous bands over Threads threads (0: one per hardware thread;
  // small tiles use fewer). Each band's pages are first touched by the
  // thread that renders it. Returns how many pixels were settled by the
  // extended precision steps.
  std::size_t Render(TPixelBuffer& Tile, int Threads = 0) const;

  // Fills Out[0, Width()) with tile row Y (0 <= Y < Height(), unchecked);
  // for callers that want a part of the tile, and for sampling. Returns how
  // many pixels were settled by the extended precision steps.
  std::size_t RenderRow(int Y, std::uint32_t* Out) const;

  // Fills RowCount * Width() pixels from Out on with tile rows FirstRow ..
  // FirstRow + RowCount - 1, top to bottom (unchecked), on the calling
  // thread: the building block of Render and of writers that stream a
  // tile band by band. Returns how many pixels were settled by the
  // extended precision steps.
  std::size_t RenderBand(int FirstRow, int RowCount, std::uint32_t* Out) const;

  // Fills the Width x Height part of the tile whose top-left pixel is
  // (Left, Top), which must lie inside the tile (unchecked): row r of it
  // goes to Out + r * Stride. For views that show a part of the tile.
  std::size_t RenderRect(int Left, int Top, int Width, int Height, std::uint32_t* Out, std::size_t Stride) const;

  // The number of threads Render uses for this tile when asked for Threads.
  int ThreadsFor(int Threads) const;

 private:
  std::size_t RenderRows(TPixelBuffer& Tile, int First, int Last) const;
  // Tile pixels X0 .. X0 + Count - 1 of row Y, at most one chunk: their
  // picture indices (-1 for the guard band; returns how many), then the
  // copy, settling the guard band by the literal steps.
  int LocateSpan(int Y, int X0, int Count, std::int32_t* Indices) const;
  std::size_t CopySpan(int Y, int X0, int Count, const std::int32_t* Indices, int Unclear, std::uint32_t* Out) const;

  TTileMap Map;
  const std::uint32_t* Source;
  int PictureWidth;
  int TileWidth;
  int TileHeight;
  bool TypeH;
  bool Fast = false;

  // The fold coordinate is Y (TypeH) or X, with period FoldPeriod; the
  // other one is shifted by Stagger per fold and wraps by WrapPeriod.
  long double FoldPerY = 0;   // fold coordinate at (0, y) is y * FoldPerY
  long double OtherPerY = 0;  // other coordinate at (0, y) is y * OtherPerY
  double FoldPerX = 0;
  double OtherPerX = 0;
  double Stagger = 0;
  double FoldPeriod = 0;
  double WrapPeriod = 0;
  double InvFoldPeriod = 0;
  double InvWrapPeriod = 0;
  double Guard = 0;
};

}  // namespace skewpave
