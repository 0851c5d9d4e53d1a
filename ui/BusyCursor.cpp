/*
 * Drives the application's stack of override cursors, where one restore undoes one set.
 */
#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace skewpave {

TBusyCursor::TBusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }

void TBusyCursor::Keep(bool& Shown, bool On) {
  // Without this a repeated true would push twice, and one restore would not undo it.
  if (On == Shown) return;
  Shown = On;
  if (On)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace skewpave
