#include "DialogPlacement.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace skewpave {

void TDialogPlacement::Keep(QWidget* Dialog) { Dialog->installEventFilter(new TDialogPlacement(Dialog)); }

void TDialogPlacement::Centre(QWidget& Dialog) {
  const QScreen* Screen = Dialog.screen();
  if (!Screen) return;
  // The client area's own geometry, which does not depend on whether the
  // window manager has told Qt its frame yet: the same on every opening.
  QRect Client(QPoint(0, 0), Dialog.size());
  const QWidget* Owner = Dialog.parentWidget() ? Dialog.parentWidget()->window() : nullptr;
  if (Owner && Owner->isVisible() && !Owner->isMinimized())
    Client.moveCenter(Owner->mapToGlobal(Owner->rect().center()));
  else
    Client.moveCenter(Screen->availableGeometry().center());
  // Wholly on the screen when the window is near an edge.
  const QRect Room = Screen->availableGeometry();
  Client.moveLeft(std::clamp(Client.left(), Room.left(), std::max(Room.left(), Room.right() + 1 - Client.width())));
  Client.moveTop(std::clamp(Client.top(), Room.top(), std::max(Room.top(), Room.bottom() + 1 - Client.height())));
  Dialog.setGeometry(Client);
}

bool TDialogPlacement::eventFilter(QObject* Watched, QEvent* Event) {
  auto* Dialog = qobject_cast<QWidget*>(Watched);
  if (Dialog && Event->type() == QEvent::Show) Centre(*Dialog);
  if (Dialog && Event->type() == QEvent::Hide)
    for (QCompleter* Completer : Dialog->findChildren<QCompleter*>())
      if (Completer->popup()) Completer->popup()->hide();
  return QObject::eventFilter(Watched, Event);
}

}  // namespace skewpave
