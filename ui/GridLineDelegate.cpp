#include "GridLineDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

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

bool TGridLineDelegate::helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                                  const QModelIndex& Index) {
  if (Event->type() != QEvent::ToolTip || !Index.isValid() || Index.data(Qt::ToolTipRole).isValid())
    return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
  QStyleOptionViewItem Item = Option;
  initStyleOption(&Item, Index);
  const QStyle* Style = View ? View->style() : QApplication::style();
  const QRect TextArea = Style->subElementRect(QStyle::SE_ItemViewItemText, &Item, View);
  const int Margin = Style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1;
  if (Item.fontMetrics.horizontalAdvance(Item.text) + 2 * Margin > TextArea.width()) {
    QToolTip::showText(Event->globalPos(), Item.text, View);
    return true;
  }
  QToolTip::hideText();
  return true;
}

}  // namespace skewpave
