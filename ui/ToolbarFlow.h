#pragma once

#include <QList>
#include <QPoint>

class QWidget;

namespace skewpave {

// The toolbar's controls in rows: in groups kept together (a label with
// its field, Open with Save), each placed as far from the one before as
// the form put it, a group that would pass the toolbar's right edge
// starting a new row. So every control stays in reach however narrow the
// window; at the form's width there is one row, as the form lays it out.
// A trailing group (a label that only tells, such as the background's
// scale) follows on the last row and is cut at the edge rather than
// making a row of its own; hidden groups take no room. Groups are taken
// as the form places them when the flow is made; sizes and visibility are
// read anew on each Arrange (a caption may grow).
class TToolbarFlow {
 public:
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
    bool Trails = false;
  };

  int Width(const TGroup& Group) const;

  QWidget* Bar;
  QList<TGroup> Placed;
  int Left = 0;
  int Row = 0;
};

}  // namespace skewpave
