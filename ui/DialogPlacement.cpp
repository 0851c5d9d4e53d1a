#include "DialogPlacement.h"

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
  QRect Frame = Dialog.frameGeometry();
  Frame.moveCenter(Screen->availableGeometry().center());
  Dialog.move(Frame.topLeft());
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
