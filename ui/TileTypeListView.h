#pragma once

#include <functional>

#include <QObject>
#include <QPoint>
#include <QStringList>

#include "TileTypeSorter.h"
#include "geometry/TileTypeList.h"

class QEvent;
class QTreeWidget;
class QTreeWidgetItem;

namespace skewpave {

// The open picture's tile types in the window's list: a row per entry
// (angle, width, height, copies, and the entry's ID in a hidden last
// column, through which alone a row points at its type), each with its
// seam hint on every cell. The rows follow the column whose header was
// clicked last; a press on the header that becomes a drag (a divider
// pulled a little off its handle) never sorts. Each column is as wide as
// its widest text and its header, never narrower than the form has it;
// the list as wide as its columns, never narrower than the form's.
class TTileTypeListView : public QObject {
  Q_OBJECT

 public:
  // Widened is told when the list's width has changed.
  TTileTypeListView(QTreeWidget* List, std::function<void()> Widened);
  ~TTileTypeListView() override;

  // The rows of Types, Tips the hint of each entry.
  void Fill(TTileTypeList Types, const QStringList& Tips);
  // The type a row stands for; nullptr for an ID outside the list.
  const TTileType* TypeOf(const QTreeWidgetItem* Row) const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void HeaderClicked(int Column);
  // With KeepWider, no column gets narrower than it is (as the user set
  // it).
  void FitColumns(bool KeepWider = false);

  QTreeWidget* Lv;
  std::function<void()> Widened;
  TTileTypeList Types;
  TTileTypeSorter Sorter;
  // The form's width of the list, the least it ever takes.
  int FormWidth = 0;
  QPoint PressedAt;
  bool Dragged = false;
};

}  // namespace skewpave
