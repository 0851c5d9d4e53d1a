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
    Group.Trails = Index == All.size() - 1 && !Trailing.isEmpty();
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
  int X = Left;
  int Top = 0;
  bool First = true;
  for (const TGroup& Group : Placed) {
    if (!Group.Members.first()->isVisibleTo(Bar)) continue;
    const int Wide = this->Width(Group);
    if (!First && !Group.Trails && X + Group.Gap + Wide > Width) {
      X = Left;
      Top += Row;
    } else if (!First) {
      X += Group.Gap;
    }
    for (qsizetype I = 0; I < Group.Members.size(); ++I)
      Group.Members[I]->move(X + Group.Offsets[I].x(), Top + Group.Offsets[I].y());
    X += Wide;
    First = false;
  }
  Bar->setFixedHeight(Top + Row);
}

}  // namespace skewpave
