#include "TiledBackground.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include "TileView.h"

namespace skewpave {

namespace {

int FloorDiv(int A, int B) { return A / B - (A % B != 0 && A < 0); }

}  // namespace

void TTiledBackground::SetView(const TTileView* NewView, int Step) {
  View = NewView;
  ViewStep = Step;
}

void TTiledBackground::Paint(QPainter& Painter, const QRegion& Region) const {
  if (!View) return;
  const QImage Whole = View->Whole(ViewStep);
  if (!Whole.isNull()) {
    const QBrush Pattern(Whole);
    for (const QRect& Exposed : Region) Painter.fillRect(Exposed, Pattern);
    return;
  }
  const QSize Period = View->ScaledSize(ViewStep);
  const int W = Period.width();
  const int H = Period.height();
  for (const QRect& Exposed : Region)
    for (int Ty = FloorDiv(Exposed.top(), H); Ty <= FloorDiv(Exposed.bottom(), H); ++Ty)
      for (int Tx = FloorDiv(Exposed.left(), W); Tx <= FloorDiv(Exposed.right(), W); ++Tx) {
        const QRect Copy(Tx * W, Ty * H, W, H);
        const QRect Part = Copy & Exposed;
        Painter.drawImage(Part.topLeft(), View->Part(ViewStep, Part.translated(-Copy.topLeft())));
      }
}

}  // namespace skewpave
