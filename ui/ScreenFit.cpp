/*
 * Shrinks and moves a window into its screen's available area, at construction and again once
 * frame margins are known.
 */
#include "ScreenFit.h"

#include <algorithm>

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace skewpave {

TScreenFit::TScreenFit(QWidget* Fitted) : QObject(Fitted), Window(Fitted) {
  Fit({});
  Window->installEventFilter(this);
}

bool TScreenFit::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Window && (Event->type() == QEvent::Show || Event->type() == QEvent::Move) && !FittedWithFrame &&
      Window->windowHandle()) {
    if (const QMargins Frame = Window->windowHandle()->frameMargins(); !Frame.isNull()) {
      // Set before Fit, whose move can send another Move event back into this filter.
      FittedWithFrame = true;
      Fit(Frame);
    }
  }
  return QObject::eventFilter(Watched, Event);
}

void TScreenFit::Fit(const QMargins& Frame) {
  const QRect Room = Window->screen()->availableGeometry();
  const QSize Decoration(Frame.left() + Frame.right(), Frame.top() + Frame.bottom());
  Window->resize(Window->size().boundedTo(Room.size() - Decoration));
  // A window's position is its frame's.
  const QSize Whole = Window->size() + Decoration;
  // right() is the last pixel inside, hence + 1: room 0 to 1919 and width 800 allow x up to 1120.
  // The max keeps clamp's bounds ordered when the window stays larger.
  Window->move(std::clamp(Window->x(), Room.left(), std::max(Room.left(), Room.right() + 1 - Whole.width())),
               std::clamp(Window->y(), Room.top(), std::max(Room.top(), Room.bottom() + 1 - Whole.height())));
}

}  // namespace skewpave
