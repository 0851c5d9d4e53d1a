/*
 * Pushes and pops one entry of Qt's override cursor stack, so objects may nest.
 */
#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace skewpave {

TBusyCursor::TBusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace skewpave
