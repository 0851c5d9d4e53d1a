#pragma once

#include <cstddef>
#include <cstdint>

#include "Gap.h"
#include "PixelBuffer.h"
#include "TileMap.h"
#include "TileType.h"

namespace skewpave {

// Renders one entry at memory speed while choosing, for every tile pixel,
// exactly the picture pixel that TTileMap::PixelOf chooses, with the
// literal map or the seamless one: both are linear before the fold.
//
// Model: along a tile row or column both plane coordinates are linear in
// the position, and the fold count is floor(coordinate / period), so each
// pixel is computed in double precision from closed formulas instead of
// fold loops. The extended precision steps differ from those exact values
// only by accumulated rounding error, and the double computation does
// too; both errors are bounded from the tile's extent and the number of
// fold steps. A pixel whose fold coordinate lies within that bound (the
// guard band) of a fold boundary, or either of whose coordinates lies
// within it of a half-way point between integers, is handed to
// TTileMap::PixelOf. Every other pixel provably agrees with the literal
// steps.
//
// Walk: a picture line should serve its sixteen pixels before it leaves
// the cache, whatever the angle. The tile is cut into blocks, and each
// block is walked in runs along tile rows: even where a run crosses a
// picture row at every pixel, the runs below it cross that row a pixel
// or so further along and read the same lines while they are cached.
// Entries within about fourteen degrees of upright are walked down tile
// columns instead: there a column run reads each line for four pixels or
// more, which outweighs gathering the runs into a scratch block and
// writing them out transposed, so that the tile, too, is written along
// its rows. A run's picture indices are computed and its lines requested
// two runs before its pixels are copied; runs that cross a picture row
// every pixel or two share most lines with the next run, and only every
// other one asks. Render splits the rows into contiguous bands, one per
// thread.
//
// Limits: coordinates beyond 2^30 pixels, a guard band wider than a
// quarter pixel or a picture of more than 2^31 - 1 pixels (2^31 - 2 with a
// gap) send every pixel through TTileMap::PixelOf (correct but slow). For
// steep entries each call to RenderRect or RenderBand allocates a scratch
// of two column blocks (up to 256 KB, 512 KB of wide pixels). Assumes the default round-to-nearest mode, as
// Round does. The picture must stay unchanged while the renderer is in
// use, and must not be the tile buffer.
class TTileRenderer {
 public:
  // How Render, RenderBand and RenderRect walk the tile. Blocks reads the
  // picture along its rows whatever the angle: row blocks for shallow
  // entries, column blocks for steep ones. RowBlocks and ColumnBlocks
  // force one of the two, Rows walks row after row across the whole
  // width, the way that is slow for steep entries, kept to measure the
  // blocks against. All give the same pixels.
  enum class TWalk { Blocks, RowBlocks, ColumnBlocks, Rows };
  // Row blocks are at most BlockWidth x BlockRows pixels, walked in runs
  // along their rows; column blocks at most BlockColumns x BlockHeight,
  // walked in runs down their columns. A rectangle's runs are cut to
  // nearly equal lengths, its last band of rows or columns is shorter.
  static constexpr int BlockWidth = 256;
  static constexpr int BlockRows = 64;
  static constexpr int BlockColumns = 128;
  static constexpr int BlockHeight = 256;

  // Throws std::invalid_argument for a tile without pixels, an empty
  // picture, a TypeNo outside 1..8 or a gap TGap refuses. The first
  // renders the literal map. With a gap, TileType is an entry of the
  // picture padded by it (TGap::PaddedWidth, PaddedHeight), and a tile
  // pixel that falls in the padding takes the gap's colour, narrowed for
  // a 32-bit picture.
  TTileRenderer(const TTileType& TileType, const TPixelBuffer& Picture, TWalk Walk = TWalk::Blocks);
  TTileRenderer(const TTileType& TileType, const TPixelBuffer& Picture, TMapKind Kind, TWalk Walk = TWalk::Blocks);
  TTileRenderer(const TTileType& TileType, const TPixelBuffer& Picture, TMapKind Kind, const TGap& Gap,
                TWalk Walk = TWalk::Blocks);

  int Width() const { return TileWidth; }
  int Height() const { return TileHeight; }
  // The picture's width of pixel, and so the tile's: 16 bits a channel.
  bool Wide() const { return IsWide; }

  // Resizes Tile to Width() x Height(), of the picture's width of pixel,
  // and fills it, the rows split into contiguous bands over Threads
  // threads (0: one per hardware thread; small tiles use fewer). Each band's pages are first touched by the
  // thread that renders it. Returns how many pixels were settled by the
  // extended precision steps.
  std::size_t Render(TPixelBuffer& Tile, int Threads = 0) const;

  // Fills Out[0, Width()) with tile row Y (0 <= Y < Height(), unchecked);
  // for callers that want a part of the tile, and for sampling. Returns how
  // many pixels were settled by the extended precision steps.
  std::size_t RenderRow(int Y, std::uint32_t* Out) const;
  std::size_t RenderRow(int Y, std::uint64_t* Out) const;

  // Fills RowCount * Width() pixels from Out on with tile rows FirstRow ..
  // FirstRow + RowCount - 1, top to bottom (unchecked), on the calling
  // thread: the building block of Render and of writers that stream a
  // tile band by band. Returns how many pixels were settled by the
  // extended precision steps.
  std::size_t RenderBand(int FirstRow, int RowCount, std::uint32_t* Out) const;
  std::size_t RenderBand(int FirstRow, int RowCount, std::uint64_t* Out) const;

  // Fills the Width x Height part of the tile whose top-left pixel is
  // (Left, Top), which must lie inside the tile (unchecked): row r of it
  // goes to Out + r * Stride. For views that show a part of the tile.
  std::size_t RenderRect(int Left, int Top, int Width, int Height, std::uint32_t* Out, std::size_t Stride) const;
  std::size_t RenderRect(int Left, int Top, int Width, int Height, std::uint64_t* Out, std::size_t Stride) const;

  // The number of threads Render uses for this tile when asked for Threads.
  int ThreadsFor(int Threads) const;

 private:
  // Count tile pixels from Start on along row Line, or down column Line,
  // at most one chunk.
  struct TRun {
    bool Down = false;
    int Line = 0;
    int Start = 0;
    int Count = 0;
  };

  std::size_t RenderRows(TPixelBuffer& Tile, int First, int Last) const;
  // The walks and the copy, for pixels of either width (TPixel is
  // std::uint32_t or std::uint64_t; the caller has checked it is the
  // picture's).
  template <typename TPixel>
  std::size_t RenderRectOf(int Left, int Top, int Width, int Height, TPixel* Out, std::size_t Stride) const;
  template <typename TPixel>
  std::size_t RenderRowOf(int Y, TPixel* Out) const;
  // Throws std::logic_error unless TPixel is the picture's width of pixel.
  template <typename TPixel>
  void CheckPixel() const;
  // Fold and wrap counts of a run's first pixel, tried on the next run.
  struct TCounts {
    double Folds = 0;
    double Wraps = 0;
    bool Known = false;
  };

  // A run's picture indices (-1 for the guard band; returns how many),
  // then the copy to Out[0, Count), settling the guard band by the
  // literal steps.
  int LocateRun(const TRun& Run, std::int32_t* Indices, TCounts& Guess) const;
  template <typename TPixel>
  std::size_t CopyRun(const TRun& Run, const std::int32_t* Indices, int Unclear, TPixel* Out) const;

  TTileMap Map;
  const void* Source;  // 32-bit or wide pixels, as IsWide says
  bool IsWide;
  int PictureWidth;
  int PictureHeight;
  bool Gapped;  // the picture is padded by a gap: the periods are the padded sides
  std::uint64_t GapColour;
  std::uint32_t NarrowGapColour;
  int TileWidth;
  int TileHeight;
  bool TypeH;
  TWalk Walk;
  bool Steep = false;  // walks blocks column by column
  bool Fast = false;
  int RowStep = 1;  // prefetch steps along rows and columns
  int ColumnStep = 1;
  int RowSpan = 1;  // runs that share one request for their lines
  int ColumnSpan = 1;

  // The fold coordinate is Y (TypeH) or X, with period FoldPeriod; the
  // other one is shifted by Stagger per fold and wraps by WrapPeriod.
  long double FoldPerX = 0;   // fold coordinate at (x, y) is x * FoldPerX + y * FoldPerY
  long double OtherPerX = 0;  // other coordinate at (x, y) is x * OtherPerX + y * OtherPerY
  long double FoldPerY = 0;
  long double OtherPerY = 0;
  double Stagger = 0;
  double FoldPeriod = 0;
  double WrapPeriod = 0;
  double InvFoldPeriod = 0;
  double InvWrapPeriod = 0;
  double FoldInside = 0;  // the picture's own sides, without the gap, along
  double WrapInside = 0;  // the fold and the other coordinate
  double Guard = 0;
};

}  // namespace skewpave
