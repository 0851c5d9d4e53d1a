#include "GridLineDelegate.h"

#include <QPainter>

namespace skewpave {

void TGridLineDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QStyledItemDelegate::paint(Painter, Option, Index);
  Painter->save();
  Painter->setPen(Option.palette.color(QPalette::Mid));
  const QRect& R = Option.rect;
  Painter->drawLine(R.topRight(), R.bottomRight());
  Painter->drawLine(R.bottomLeft(), R.bottomRight());
  Painter->restore();
}

}  // namespace skewpave
