#pragma once

#include <QObject>

class QWidget;

namespace skewpave {

// Keeps dialogs where users expect them on every opening: centred on the
// screen, by their frame (a window manager's title bar included, so the
// dialog does not creep down by the bar's height each time it reopens),
// and without a completion popup of a file dialog left behind once the
// dialog closes. Install with Keep(Dialog); the dialog owns the filter.
class TDialogPlacement : public QObject {
  Q_OBJECT
 public:
  static void Keep(QWidget* Dialog);
  static void Centre(QWidget& Dialog);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  using QObject::QObject;
};

}  // namespace skewpave
