/*
 * Prepares a tile view's pixels for a background and paints them. Make yields one whole tile to
 * repeat or, when the view does not keep that, an image of the asked size put together from parts.
 * Pattern records which, and Paint chooses its way of drawing by it.
 */
#include "TiledBackground.h"

#include <algorithm>

#include <QBrush>
#include <QPainter>
#include <QRegion>
#include <QTransform>


namespace skewpave {

TTiledBackground::TImage TTiledBackground::Make(const TTileView& View, int Step, QSize Size, std::stop_token Stop,
                                                int Samples) {
  TImage Made;
  Made.Step = Step;
  if (View.Keeps(Step)) {
    // Whole takes no sample count, so a coarse look goes through Part; at step 1 Samples changes
    // nothing.
    const bool Coarse = Step > 1 && Samples < TTileView::MaxSamples;
    Made.Pixels = Coarse ? View.Part(Step, QRect(QPoint(0, 0), View.ScaledSize(Step)), Stop, Samples)
                         : View.Whole(Step, Stop);
    Made.Pattern = true;
    return Made;
  }
  QImage Area(Size, QImage::Format_ARGB32);
  if (Area.isNull() && !Size.isEmpty()) throw std::bad_alloc();
  const QSize Period = View.ScaledSize(Step);
  QPainter Painter(&Area);
  // Area starts uninitialised, so the parts must replace its pixels, alpha included, not blend
  // with them.
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (int Top = 0; Top < Size.height(); Top += Period.height())
    for (int Left = 0; Left < Size.width(); Left += Period.width()) {
      // A period 300 wide in an area 700 wide gives parts at 0, 300 and 600, the last cut to 100.
      const QRect Part = QRect(QPoint(Left, Top), Period) & QRect(QPoint(0, 0), Size);
      const QImage Pixels = View.Part(Step, Part.translated(-Left, -Top), Stop, Samples);
      if (Pixels.isNull()) return TImage();
      Painter.drawImage(Part.topLeft(), Pixels);
    }
  Painter.end();
  Made.Pixels = Area;
  return Made;
}

// Makes the same choice by Keeps as Make does, so the two must change together.
double TTiledBackground::CostOf(const TTileView& View, int Step, QSize Size, int Samples) {
  return TTileView::CostOf(Step, View.Keeps(Step) ? View.ScaledSize(Step) : Size, Samples);
}

void TTiledBackground::Paint(QPainter& Painter, const QRegion& Region) const {
  if (Shown.Pixels.isNull()) return;
  const int M = std::max(1, Shown.Magnify);
  // Nearest pixel, whatever the painter was told before.
  Painter.save();
  Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (Shown.Pattern) {
    QBrush Pattern(Shown.Pixels);
    if (M > 1) Pattern.setTransform(QTransform::fromScale(M, M));
    for (const QRect& Exposed : Region) Painter.fillRect(Exposed, Pattern);
    Painter.restore();
    return;
  }
  for (const QRect& Exposed : Region) {
    // The frame's pixels under the exposed screen pixels, whole.
    const QRect Under = QRect(QPoint(Exposed.left() / M, Exposed.top() / M),
                              QPoint(Exposed.right() / M, Exposed.bottom() / M)) &
                        Shown.Pixels.rect();
    if (Under.isEmpty()) continue;
    if (M == 1) {
      Painter.drawImage(Under.topLeft(), Shown.Pixels, Under);
      continue;
    }
    // With M = 3, exposed columns 4 to 10 need frame pixels 1 to 3, which cover 3 to 11; the clip
    // cuts that back.
    Painter.setClipRect(Exposed);
    Painter.drawImage(QRect(Under.topLeft() * M, Under.size() * M), Shown.Pixels, Under);
  }
  Painter.restore();
}

}  // namespace skewpave
