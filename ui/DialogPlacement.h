#pragma once

#include <QObject>

class QWidget;

namespace skewpave {

// Keeps dialogs where users expect them on every opening: centred on the
// window they belong to (on the screen when it is hidden), kept on the
// screen, by their client area, which unlike their frame does not change
// once the window manager has framed them (placing the frame made them
// creep down by the title bar's height on later openings),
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
