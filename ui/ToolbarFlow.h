#pragma once

#include <QList>
#include <QPoint>

class QWidget;

namespace skewpave {

// The toolbar's controls in rows: in groups kept together (a label with
// its field, Open with Save), each placed as far from the one before as
// the form put it where the row has room for that, closer (down to
// MinGap) where it has not, and a group that would pass the toolbar's
// right edge even so starts a new row. So every control stays in reach,
// whole, however narrow the window and however long its captions in the
// language shown; at the form's width, in the form's language, there is
// one row, as the form lays it out. The trailing group (a label that only
// tells, such as the background's scale) comes last; hidden groups take
// no room. Groups are taken as the form places them when the flow is
// made; sizes and visibility are read anew on each Arrange (a caption may
// grow).
class TToolbarFlow {
 public:
  static constexpr int MinGap = 6;

  TToolbarFlow(QWidget* Toolbar, const QList<QList<QWidget*>>& Groups, const QList<QWidget*>& Trailing = {});

  // Places the groups for a toolbar Width wide and gives the toolbar the
  // height of its rows.
  void Arrange(int Width);
  // Height of one row, as the form makes the toolbar.
  int RowHeight() const { return Row; }

 private:
  struct TGroup {
    QList<QWidget*> Members;
    // Each member's place relative to the group's own.
    QList<QPoint> Offsets;
    // Room before the group, as the form leaves it after the one before.
    int Gap = 0;
  };

  int Width(const TGroup& Group) const;

  QWidget* Bar;
  QList<TGroup> Placed;
  int Left = 0;
  int Row = 0;
};

}  // namespace skewpave
