#pragma once

#include <QImage>

class QPainter;
class QRegion;

namespace skewpave {

class TPixelBuffer;

// Covers an area with copies of a tile laid edge to edge from the origin:
// the pixel at (x, y) is tile pixel (x mod width, y mod height). Only the
// region asked for is drawn, straight from the tile's pixels, so a tile of
// a few hundred megapixels is never copied or converted as a whole and
// meets no pixmap size limit. A tile narrower or lower than
// MinPatternSide is repeated once, when it is set, into a pattern at least
// that large (up to MaxPatternPixels), which keeps the number of draw
// calls per paint small even for tiles of a few pixels.
class TTiledBackground {
 public:
  static constexpr int MinPatternSide = 256;
  static constexpr long long MaxPatternPixels = 1LL << 22;

  // Takes the tile to lay; nullptr or an empty tile draws nothing. The
  // tile is not owned: it must outlive this object or the next SetTile,
  // and SetTile must be called again whenever its pixels change.
  // Never throws.
  void SetTile(const TPixelBuffer* Tile);

  void Paint(QPainter& Painter, const QRegion& Region) const;

  // What Paint draws from: a view of the tile or its repeated copy.
  const QImage& Pattern() const { return PatternImage; }

 private:
  QImage PatternImage;
};

}  // namespace skewpave
