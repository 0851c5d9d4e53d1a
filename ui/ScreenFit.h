#pragma once

#include <QMargins>
#include <QObject>

class QEvent;
class QWidget;

namespace skewpave {

// Keeps a window's size and place within its screen's room, else as much
// of it as the screen has, whatever its size and scale factor: a window
// that starts beyond the screen's edge hides its controls. It fits the
// window at once, and once more as soon as the window manager has said
// how large its frame is: on some platforms when the window is shown, on
// X11 only once the window has been framed, which moves it.
class TScreenFit : public QObject {
 public:
  explicit TScreenFit(QWidget* Window);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Fit(const QMargins& Frame);

  QWidget* Window;
  bool FittedWithFrame = false;
};

}  // namespace skewpave
