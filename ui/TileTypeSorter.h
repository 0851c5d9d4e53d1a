#pragma once

class QTreeWidget;
class QTreeWidgetItem;

namespace skewpave {

// The order of the tile type list. Rows compare by the text of the sort
// column, code unit by code unit, a text before any longer one it begins
// (so "1044" comes before "190"; the angle captions are space-padded to
// one width and therefore still order by value). A click on the sort
// column's header turns the order round; a click on another column sorts
// by it, ascending. Sorting is stable and keeps the current and selected
// rows.
class TTileTypeSorter {
 public:
  int Column() const { return SortColumn; }

  void HeaderClicked(int Column);
  void Sort(QTreeWidget& List) const;

 private:
  // -1, 0 or 1 as Row1 comes before, with or after Row2.
  int Compare(const QTreeWidgetItem* Row1, const QTreeWidgetItem* Row2) const;

  int SortColumn = 0;
  int SortOrder = 1;
};

}  // namespace skewpave
