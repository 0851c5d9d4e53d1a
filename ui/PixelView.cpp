/*
 * Holds one image and repaints it unscaled whenever it is replaced or exposed.
 */
#include "PixelView.h"

#include <QPaintEvent>
#include <QPainter>

namespace skewpave {

TPixelView::TPixelView(QWidget* Parent) : QWidget(Parent) {}

void TPixelView::SetImage(const QImage& Image) {
  Shown = Image;
  update();
}

void TPixelView::paintEvent(QPaintEvent* Event) {
  if (Shown.isNull()) return;
  QPainter Painter(this);
  for (const QRect& Exposed : Event->region()) {
    // Widget and image coordinates coincide, so one rectangle serves as source and target; areas
    // beyond the image are left unpainted.
    const QRect Part = Exposed & Shown.rect();
    if (!Part.isEmpty()) Painter.drawImage(Part.topLeft(), Shown, Part);
  }
}

}  // namespace skewpave
