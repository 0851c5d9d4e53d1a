/*
 * Paints cells with a border and answers tooltip requests, leaving the rest to
 * QStyledItemDelegate. The two overrides share no state: each works from the option and index it
 * is handed, so one delegate serves a whole view.
 */
#include "GridLineDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QToolTip>

namespace skewpave {

void TGridLineDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QStyledItemDelegate::paint(Painter, Option, Index);
  // The painter is shared with the cells drawn after this one, so the pen change must be undone.
  Painter->save();
  Painter->setPen(Option.palette.color(QPalette::Mid));
  const QRect& R = Option.rect;
  Painter->drawLine(R.topRight(), R.bottomRight());
  Painter->drawLine(R.bottomLeft(), R.bottomRight());
  Painter->restore();
}

// A cut-off cell's whole text comes first, then the item's own tooltip, so
// neither hides the other.
bool TGridLineDelegate::helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                                  const QModelIndex& Index) {
  if (Event->type() != QEvent::ToolTip || !Index.isValid())
    return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
  QStyleOptionViewItem Item = Option;
  // Fills in the text and font of this index, which the measuring below relies on.
  initStyleOption(&Item, Index);
  const QStyle* Style = View ? View->style() : QApplication::style();
  const QRect TextArea = Style->subElementRect(QStyle::SE_ItemViewItemText, &Item, View);
  const int Margin = Style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1;
  // The style's text area includes a margin on both sides. With a margin of 3, a 40-pixel text
  // needs 46 pixels, so an area of 45 counts as cut off.
  const bool CutOff = Item.fontMetrics.horizontalAdvance(Item.text) + 2 * Margin > TextArea.width();
  QStringList Lines;
  if (CutOff) Lines << Item.text;
  const QString Own = Index.data(Qt::ToolTipRole).toString();
  if (!Own.isEmpty()) Lines << Own;
  if (Lines.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(Event->globalPos(), Lines.join(QLatin1Char('\n')), View);
  return true;
}

}  // namespace skewpave
