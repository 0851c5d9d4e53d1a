#pragma once

class QPainter;
class QRegion;

namespace skewpave {

class TTileView;

// Covers an area with copies of a tile laid edge to edge from the origin,
// seen at 1/Step: at 1:1 the pixel at (x, y) is tile pixel
// (x mod width, y mod height). Only the region asked for is drawn. When
// the tile view can keep the whole tile at that step, the copies are
// painted from it as a pattern; otherwise each exposed part is rendered
// anew, so a tile of hundreds of megapixels is never made whole. Seen
// scaled down, copies repeat every ceil(width / Step) pixels, a fraction
// of a pixel off the true period, which a distant view does not show.
class TTiledBackground {
 public:
  // The view is not owned: it must outlive this object or the next
  // SetView; nullptr draws nothing. Never throws.
  void SetView(const TTileView* View, int Step);
  int Step() const { return ViewStep; }

  void Paint(QPainter& Painter, const QRegion& Region) const;

 private:
  const TTileView* View = nullptr;
  int ViewStep = 1;
};

}  // namespace skewpave
