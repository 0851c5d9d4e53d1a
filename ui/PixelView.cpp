#include "PixelView.h"

#include <QPaintEvent>
#include <QPainter>

#include "geometry/PixelBuffer.h"
#include "picture/ImageView.h"

namespace skewpave {

TPixelView::TPixelView(QWidget* Parent) : QWidget(Parent) {}

void TPixelView::SetBuffer(const TPixelBuffer* NewBuffer) {
  Buffer = NewBuffer;
  update();
}

void TPixelView::paintEvent(QPaintEvent* Event) {
  if (!Buffer || Buffer->IsEmpty()) return;
  const QImage View = ImageView(*Buffer);
  QPainter Painter(this);
  for (const QRect& Exposed : Event->region()) {
    const QRect Part = Exposed & View.rect();
    if (!Part.isEmpty()) Painter.drawImage(Part.topLeft(), View, Part);
  }
}

}  // namespace skewpave
