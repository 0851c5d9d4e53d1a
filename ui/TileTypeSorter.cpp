#include "TileTypeSorter.h"

#include <algorithm>

#include <QList>
#include <QString>
#include <QTreeWidget>

namespace skewpave {

int TTileTypeSorter::Compare(const QTreeWidgetItem* Row1, const QTreeWidgetItem* Row2) const {
  const int Order = QString::compare(Row1->text(SortColumn), Row2->text(SortColumn), Qt::CaseSensitive);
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
  QTreeWidgetItem* Current = List.currentItem();
  const QList<QTreeWidgetItem*> Selected = List.selectedItems();
  QList<QTreeWidgetItem*> Rows = List.invisibleRootItem()->takeChildren();
  std::stable_sort(Rows.begin(), Rows.end(),
                   [this](const QTreeWidgetItem* A, const QTreeWidgetItem* B) { return Compare(A, B) < 0; });
  List.addTopLevelItems(Rows);
  if (Current) List.setCurrentItem(Current, 0, QItemSelectionModel::NoUpdate);
  for (QTreeWidgetItem* Row : Selected) Row->setSelected(true);
}

}  // namespace skewpave
