#pragma once

#include <QStyledItemDelegate>

namespace skewpave {

// Draws the usual item and then a thin line along its right and bottom
// edges, giving a report-style list the grid lines a tree view lacks. A
// cell too narrow for its text shows the whole text as its tooltip, on a
// line above the item's own tooltip when it has one.
class TGridLineDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) override;
};

}  // namespace skewpave
