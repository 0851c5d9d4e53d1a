/*
 * Computes panel sizes and positions inside a rectangle fetched anew through a callback. Place()
 * and PlaceClear() choose a size or position and leave the final correction to KeepIn(). A drag
 * keeps its state in the caller's TDrag: StartDrag() must fill it before ContinueDrag() moves
 * anything, and the caller ends the drag by clearing Active.
 */
#include "PanelArea.h"

#include <algorithm>
#include <utility>

#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

namespace skewpave {

TPanelArea::TPanelArea(std::function<QRect()> Area) : FreeArea(std::move(Area)) {}

QString TPanelArea::ScaleText(int Step) {
  return Step == 1 ? QStringLiteral("1:1") : QStringLiteral("1/%1").arg(Step);
}

int TPanelArea::FitStep(QSize Size) const {
  const QSize Room = Free().size() - QSize(2 * Margin, 2 * Margin);
  int Step = 1;
  // Sizes round up, so a partial last pixel still counts. With room for 400 x 300, a 1000 x 500
  // picture is 500 wide at step 2, still too wide, and 250 x 125 at step 4, which fits.
  while (Step < MaxStep && ((Size.width() + Step - 1) / Step > Room.width() ||
                            (Size.height() + Step - 1) / Step > Room.height()))
    Step *= 2;
  return Step;
}

void TPanelArea::Place(QWidget* Panel, QWidget* View, QLabel* Scale, QSize Shown, int Step) const {
  View->resize(Shown);
  Panel->resize(Shown + QSize(2 * Margin, 2 * Margin));
  Scale->setText(ScaleText(Step));
  Scale->adjustSize();
  // Needs the panel's new size and the label's adjusted size, so both are set before this.
  Scale->move(Panel->width() - Scale->width() - Margin, Panel->height() - Scale->height() - Margin);
  Scale->setVisible(Step > 1);
  Scale->raise();
  KeepIn(Panel);
}

void TPanelArea::KeepIn(QWidget* Panel) const {
  const QRect Area = Free();
  // The outer max lets the left edge win when the panel is wider than the area: at width 500 in an
  // area from 0 to 399, min gives at most -100 and max brings it back to 0.
  const int X = std::max(Area.left(), std::min(Panel->x(), Area.right() + 1 - Panel->width()));
  const int Y = std::max(Area.top(), std::min(Panel->y(), Area.bottom() + 1 - Panel->height()));
  if (QPoint(X, Y) != Panel->pos()) Panel->move(X, Y);
}

void TPanelArea::PlaceClear(QWidget* Panel, const QRect& Avoid) const {
  if (!Panel->geometry().intersects(Avoid)) return;
  const QRect Area = Free();
  const QSize Size = Panel->size();
  const QRect Below(QPoint(Avoid.left(), Avoid.bottom() + 1 + Margin), Size);
  const QRect Right(QPoint(Avoid.right() + 1 + Margin, Avoid.top()), Size);
  if (Area.contains(Below)) {
    Panel->move(Below.topLeft());
  } else if (Area.contains(Right)) {
    Panel->move(Right.topLeft());
  } else {
    // Each axis is chosen separately: if Avoid's centre lies left of the area's, the panel goes to
    // the right edge, and likewise for top and bottom.
    const QPoint Far(Avoid.center().x() < Area.center().x() ? Area.right() + 1 - Size.width() : Area.left(),
                     Avoid.center().y() < Area.center().y() ? Area.bottom() + 1 - Size.height() : Area.top());
    Panel->move(Far);
  }
  KeepIn(Panel);
}

void TPanelArea::StartDrag(QWidget* Panel, const QMouseEvent* Event, TDrag& Drag) {
  Drag.At = Event->globalPosition().toPoint();
  Drag.Active = true;
  Panel->raise();
}

// Screen coordinates, because the control under the mouse moves with the
// panel while the mouse moves over it.
bool TPanelArea::ContinueDrag(QWidget* Panel, const QMouseEvent* Event, TDrag& Drag) const {
  if (!Drag.Active) return false;
  const QPoint Position = Event->globalPosition().toPoint();
  Panel->move(Panel->pos() + (Position - Drag.At));
  // Advances even when KeepIn() holds the panel at an edge, so the panel follows at once when the
  // mouse turns back.
  Drag.At = Position;
  KeepIn(Panel);
  return true;
}

}  // namespace skewpave
