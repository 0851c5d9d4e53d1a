#pragma once

#include <stop_token>

#include <QImage>
#include <QSize>

#include "TileView.h"

class QPainter;
class QRegion;

namespace skewpave {

// Covers an area with copies of a tile laid edge to edge from the origin,
// seen at 1/Step: at 1:1 the pixel at (x, y) is tile pixel
// (x mod width, y mod height). It paints from an image made beforehand,
// on any thread, by Make: the whole tile at that step when the view can
// keep it, painted as a pattern; otherwise the area itself, rendered part
// by part, so a tile of hundreds of megapixels is never made whole. An
// area grown since is left unpainted until the next image. Seen scaled
// down, copies repeat every ceil(width / Step) pixels, a fraction of a
// pixel off the true period, which a distant view does not show.
class TTiledBackground {
 public:
  // What Make gives: the whole tile at Step, or the Size area it covers.
  struct TImage {
    QImage Pixels;
    bool Pattern = false;
    int Step = 1;
    // Painted with each pixel a square of Magnify screen pixels, never
    // smoothed, so that a seam's single pixels can be told apart.
    int Magnify = 1;
  };

  // The image for View at 1/Step over an area of Size from the origin,
  // with Samples per axis of each block (TTileView::Part; a coarse image
  // is never kept by the view); a null one when Stop is requested first.
  // Throws std::bad_alloc.
  static TImage Make(const TTileView& View, int Step, QSize Size, std::stop_token Stop = {},
                     int Samples = TTileView::MaxSamples);
  // Pixels the renderer settles for Make.
  static double CostOf(const TTileView& View, int Step, QSize Size, int Samples = TTileView::MaxSamples);

  // Never throws; a null image draws nothing.
  void Set(TImage Image) { Shown = std::move(Image); }
  void Clear() { Shown = TImage(); }
  int Step() const { return Shown.Step; }
  int Magnify() const { return Shown.Magnify; }
  bool IsEmpty() const { return Shown.Pixels.isNull(); }

  void Paint(QPainter& Painter, const QRegion& Region) const;

 private:
  TImage Shown;
};

}  // namespace skewpave
