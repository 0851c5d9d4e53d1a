/*
 * Lays a toolbar's widgets out in rows that fit a given width. The constructor records offsets,
 * gaps and the left edge from the widgets' current positions, so it has to run before anything
 * moves them. Arrange works from those records and can be called again for each new width.
 */
#include "ToolbarFlow.h"

#include <algorithm>

#include <QWidget>

namespace skewpave {

TToolbarFlow::TToolbarFlow(QWidget* Toolbar, const QList<QList<QWidget*>>& Groups, const QList<QWidget*>& Trailing)
    : Bar(Toolbar) {
  Row = Bar->height();
  int Right = 0;
  QList<QList<QWidget*>> All = Groups;
  All << Trailing;
  for (qsizetype Index = 0; Index < All.size(); ++Index) {
    const QList<QWidget*>& Members = All[Index];
    if (Members.isEmpty()) continue;
    TGroup Group;
    Group.Members = Members;
    // Only x comes from the first member, so each offset keeps its member's full y within the row.
    const QPoint Origin(Members.first()->x(), 0);
    for (QWidget* Member : Members) Group.Offsets << Member->pos() - Origin;
    if (Placed.isEmpty())
      Left = Origin.x();
    else
      Group.Gap = std::max(0, Origin.x() - Right);
    for (QWidget* Member : Members) Right = std::max(Right, Member->geometry().right() + 1);
    Placed << Group;
  }
}

int TToolbarFlow::Width(const TGroup& Group) const {
  int Widest = 0;
  for (qsizetype I = 0; I < Group.Members.size(); ++I)
    Widest = std::max(Widest, Group.Offsets[I].x() + Group.Members[I]->width());
  return Widest;
}

void TToolbarFlow::Arrange(int Width) {
  // Rows of groups, each as many as fit with the gaps at their least.
  QList<QList<const TGroup*>> Rows;
  int X = 0;
  for (const TGroup& Group : Placed) {
    // The first member decides for the whole group; asked relative to the bar, the answer holds
    // even while the window is not shown.
    if (!Group.Members.first()->isVisibleTo(Bar)) continue;
    const int Wide = this->Width(Group);
    const int Gap = std::min(Group.Gap, MinGap);
    if (Rows.isEmpty() || X + Gap + Wide > Width) {
      Rows.append(QList<const TGroup*>{&Group});
      X = Left + Wide;
    } else {
      Rows.last() << &Group;
      X += Gap + Wide;
    }
  }
  // In each row the gaps the form has, or as much of them as the row has
  // room for.
  int Top = 0;
  for (const QList<const TGroup*>& Groups : Rows) {
    int Least = Left, Spare = 0;
    for (qsizetype I = 0; I < Groups.size(); ++I) {
      Least += this->Width(*Groups[I]) + (I > 0 ? std::min(Groups[I]->Gap, MinGap) : 0);
      if (I > 0) Spare += Groups[I]->Gap - std::min(Groups[I]->Gap, MinGap);
    }
    // A row of several groups was filled so that Least fits Width; a lone group has no Spare and
    // must not divide by it. With one gap of 20 and 7 pixels beyond Least, Spare is 14, Share 0.5
    // and the gap 6 + 7 = 13.
    const double Share = Spare > 0 ? std::clamp(static_cast<double>(Width - Least) / Spare, 0.0, 1.0) : 0.0;
    X = Left;
    for (qsizetype I = 0; I < Groups.size(); ++I) {
      const TGroup& Group = *Groups[I];
      if (I > 0) {
        const int Closest = std::min(Group.Gap, MinGap);
        X += Closest + static_cast<int>(Share * (Group.Gap - Closest));
      }
      for (qsizetype M = 0; M < Group.Members.size(); ++M)
        Group.Members[M]->move(X + Group.Offsets[M].x(), Top + Group.Offsets[M].y());
      X += this->Width(Group);
    }
    Top += Row;
  }
  // With every group hidden there are no rows, and the bar keeps the height of one.
  Bar->setFixedHeight(std::max(1, static_cast<int>(Rows.size())) * Row);
}

}  // namespace skewpave
