/*
 * Orders the top-level rows of a tree list by one column, as text in column 0 and by the digits of
 * the cells elsewhere. HeaderClicked only records the column and direction; the rows move when
 * Sort next runs, with Compare as its ordering. The header's arrow is set last, from the same two
 * fields.
 */
#include "TileTypeSorter.h"

#include <algorithm>

#include <QHeaderView>
#include <QList>
#include <QString>
#include <QTreeWidget>

namespace skewpave {

namespace {

// The digits of a cell as a number, whatever sign or mark stands around
// them; a cell without digits counts as -1, before every number.
long long ValueOf(const QString& Text) {
  long long Value = -1;
  for (const QChar C : Text) {
    if (C < QLatin1Char('0') || C > QLatin1Char('9')) continue;
    Value = std::max(Value, 0LL);
    // Below 2^58 one more digit gives at most about 2.9e18, which fits a long long; digits after
    // that are ignored.
    if (Value < (1LL << 58)) Value = Value * 10 + (C.unicode() - u'0');
  }
  return Value;
}

}  // namespace

int TTileTypeSorter::Compare(const QTreeWidgetItem* Row1, const QTreeWidgetItem* Row2) const {
  int Order = 0;
  if (SortColumn == 0) {
    Order = QString::compare(Row1->text(SortColumn), Row2->text(SortColumn), Qt::CaseSensitive);
  } else {
    const long long A = ValueOf(Row1->text(SortColumn)), B = ValueOf(Row2->text(SortColumn));
    Order = A < B ? -1 : A > B ? 1 : 0;
  }
  // Equal rows give 0 in both directions, so a descending sort also leaves them in their earlier
  // order.
  return (Order < 0 ? -1 : Order > 0 ? 1 : 0) * SortOrder;
}

void TTileTypeSorter::HeaderClicked(int Column) {
  if (Column == SortColumn) {
    SortOrder = -SortOrder;
  } else {
    SortColumn = Column;
    SortOrder = 1;
  }
}

void TTileTypeSorter::Sort(QTreeWidget& List) const {
  // Taking the rows out of the tree loses the current item and the selection, so both are noted
  // first.
  QTreeWidgetItem* Current = List.currentItem();
  const QList<QTreeWidgetItem*> Selected = List.selectedItems();
  QList<QTreeWidgetItem*> Rows = List.invisibleRootItem()->takeChildren();
  std::stable_sort(Rows.begin(), Rows.end(),
                   [this](const QTreeWidgetItem* A, const QTreeWidgetItem* B) { return Compare(A, B) < 0; });
  List.addTopLevelItems(Rows);
  // NoUpdate moves the current row without selecting it; the selection is restored separately
  // below.
  if (Current) List.setCurrentItem(Current, 0, QItemSelectionModel::NoUpdate);
  for (QTreeWidgetItem* Row : Selected) Row->setSelected(true);
  List.header()->setSortIndicatorShown(true);
  List.header()->setSortIndicator(SortColumn, SortOrder > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

}  // namespace skewpave
