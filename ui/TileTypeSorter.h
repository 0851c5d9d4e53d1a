#pragma once

class QTreeWidget;
class QTreeWidgetItem;

namespace skewpave {

// The order of the tile type list. The angle column orders rows by its
// caption, code unit by code unit (the captions are space-padded to one
// width, so that is their order by value); the width, height, copies and
// ID columns by the number their text holds ("×12" holds 12), so 914
// comes before 8968. A click on the sort column's header turns the order
// round; a click on another column sorts by it, ascending. Sorting is
// stable, keeps the current and selected rows, and sets the header's
// indicator to the column and order the rows now follow.
class TTileTypeSorter {
 public:
  int Column() const { return SortColumn; }
  // 1 ascending, -1 descending.
  int Order() const { return SortOrder; }

  void HeaderClicked(int Column);
  void Sort(QTreeWidget& List) const;

 private:
  // -1, 0 or 1 as Row1 comes before, with or after Row2.
  int Compare(const QTreeWidgetItem* Row1, const QTreeWidgetItem* Row2) const;

  int SortColumn = 0;
  int SortOrder = 1;
};

}  // namespace skewpave
