#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>

#include <QImage>
#include <QRect>
#include <QSize>

#include "geometry/Gap.h"
#include "geometry/PixelBuffer.h"
#include "geometry/TileMap.h"
#include "geometry/TileRenderer.h"
#include "geometry/TileType.h"

namespace skewpave {

// A tile shown without being held whole: any part of it, at 1:1 or scaled
// down by a power of two (Step 1, 2, 4, ...), rendered from the picture
// with the literal or the seamless map when asked. At 1:1 every pixel is
// the renderer's, so exactly what Save writes with the same map. Scaled
// down, a pixel stands for a Step x Step block of the tile (smaller at
// the right and bottom edges) and is the average of samples spread over
// it: every pixel of the block up to Step 4, a 4 x 4 grid beyond, which
// keeps a distant view smooth at a sixteenth of the cost of the full
// average. A coarse part (Samples 1) takes each block's middle pixel
// alone, for a first look that costs a sixteenth of that. A tile of a
// wide picture (16 bits a channel) is shown at 8, each pixel or mean
// narrowed as its rows are made, never as a whole. Sample rows are
// rendered along tile rows whatever the angle: a single row walked down
// columns would make each column run one pixel long. With a gap, Type is an
// entry of the picture padded by it, and the tile shows the gap's colour
// where the padding falls, as Save writes it.
// The whole tile at a step is kept once computed when it fits in
// CacheBytes and costs little to make; other parts are made anew each
// time. The view shares the picture, which must stay unchanged. Part and
// Whole may be called from several threads at once; a stop requested
// through their token ends them early with a null image.
class TTileView {
 public:
  TTileView(const TTileType& Type, std::shared_ptr<const TPixelBuffer> Picture, std::size_t CacheBytes,
            TMapKind Kind = TMapKind::Literal, const TGap& Gap = {});

  int Width() const { return Tiles.Width(); }
  int Height() const { return Tiles.Height(); }
  const TTileType& Type() const { return Entry; }
  TMapKind Kind() const { return MapKind; }
  const TGap& Gap() const { return Between; }
  const TPixelBuffer& Picture() const { return *Source; }
  // The picture this tile is of, for another view of the same tile.
  std::shared_ptr<const TPixelBuffer> SharedPicture() const { return Source; }
  const TTileRenderer& Renderer() const { return Tiles; }
  // ceil(Width / Step) x ceil(Height / Step).
  QSize ScaledSize(int Step) const;

  // The part Rect (in the coordinates of the tile at 1/Step, inside it)
  // as an ARGB32 image, rendered on all cores when it is large.
  QImage Part(int Step, const QRect& Rect, std::stop_token Stop = {}, int Samples = MaxSamples) const;

  // The whole tile at 1/Step, from the cache or made now when it may be
  // kept; a null image when it may not (then draw it by Part).
  QImage Whole(int Step, std::stop_token Stop = {}) const;
  // Whether Whole(Step) gives an image: the whole tile at that step fits
  // the cache and costs little to make.
  bool Keeps(int Step) const;
  // Pixels the renderer settles to make a part of size Rect at 1/Step.
  static double CostOf(int Step, QSize Rect, int Samples = MaxSamples);
  // Samples per axis of a block, at most.
  static constexpr int MaxSamples = 4;

  // Whole renders at most this many pixels to fill the cache.
  static constexpr double MaxCachedCost = 32e6;

 private:
  // Pixels the renderer settles to make the whole tile at 1/Step.
  double CostOfWhole(int Step) const;
  // TPixel is the picture's: std::uint32_t, or std::uint64_t for a wide
  // one, whose pixels are averaged at 16 bits and narrowed to the image's
  // 8 as they are made.
  template <typename TPixel>
  void RenderRows(int Step, const QRect& Rect, int FirstRow, int LastRow, uchar* Bits, qsizetype BytesPerLine,
                  const std::stop_token& Stop, int Samples) const;

  TTileType Entry;
  TMapKind MapKind;
  TGap Between;
  std::shared_ptr<const TPixelBuffer> Source;
  TTileRenderer Tiles;
  TTileRenderer AlongRows;  // for sample rows
  std::size_t CacheBytes;
  mutable std::mutex CacheLock;
  mutable std::map<int, QImage> Cache;
};

}  // namespace skewpave
