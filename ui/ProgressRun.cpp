#include "ProgressRun.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <QTimer>

#include "DialogPlacement.h"

namespace skewpave {

namespace {

// Keeps the user's input from a window (its controls, keys and
// shortcuts, drops) while it is installed; everything else, painting and
// the window manager's close among it, goes through.
class TInputHold : public QObject {
 public:
  explicit TInputHold(QWidget* Held) : Window(Held) { qApp->installEventFilter(this); }
  ~TInputHold() override { qApp->removeEventFilter(this); }
  TInputHold(const TInputHold&) = delete;
  TInputHold& operator=(const TInputHold&) = delete;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        if (!IsHeld(Watched)) return false;
        Event->ignore();
        return true;
      case QEvent::ShortcutOverride:
        // Taken, so that no shortcut of the window fires.
        if (!IsHeld(Watched)) return false;
        Event->accept();
        return true;
      default: return false;
    }
  }

 private:
  bool IsHeld(QObject* Watched) const {
    if (auto* Widget = qobject_cast<QWidget*>(Watched)) return Widget->window() == Window;
    return Watched == Window->windowHandle();
  }

  QWidget* Window;
};

}  // namespace

bool TProgressRun::Run(QWidget* Window, const THook& Hook, const QString& Label, int Total, const TWork& Work,
                       std::function<void()>* Cancel) {
  QProgressDialog Progress(Label, QCoreApplication::translate("skewpave::TMainFm", "Cancel"), 0, std::max(1, Total),
                           Window);
  // Cancel takes the focus, and a dialog's Return presses the button with
  // the focus: a user confirming anything would throw the work away.
  // Cancel stays a click or Escape.
  if (auto* CancelButton = Progress.findChild<QPushButton*>()) {
    CancelButton->setAutoDefault(false);
    CancelButton->setDefault(false);
  }
  // Not modal: Qt would drop the window manager's close of Window.
  Progress.setWindowModality(Qt::NonModal);
  Progress.setMinimumDuration(std::numeric_limits<int>::max());
  Progress.setAutoReset(false);
  Progress.setAutoClose(false);
  TDialogPlacement::Keep(&Progress);
  std::atomic<int> Done{0};
  std::atomic<bool> Cancelled{false};
  std::atomic<bool> Ended{false};
  std::exception_ptr Failure;
  QEventLoop Wait;
  QTimer Poll;
  Poll.setInterval(30);
  QElapsedTimer Since;
  Since.start();
  // Told at once, so that the work stops at its next report: Cancel, and
  // Escape, which only rejects the dialog (Qt eats the close event that
  // would have said canceled), so that the work would go on unseen.
  QObject::connect(&Progress, &QProgressDialog::canceled, &Wait, [&] { Cancelled = true; });
  QObject::connect(&Progress, &QDialog::rejected, &Wait, [&] { Cancelled = true; });
  const TInputHold Hold(Window);
  if (Cancel) *Cancel = [&] { Cancelled = true; };
  QObject::connect(&Poll, &QTimer::timeout, &Wait, [&] {
    if (Progress.wasCanceled()) Cancelled = true;
    if (Ended || (!Progress.isVisible() && Since.elapsed() >= 500)) Wait.quit();
    if (Progress.isVisible()) Progress.setValue(std::min(Done.load(), Progress.maximum()));
  });
  std::jthread Worker([&] {
    try {
      Work([&](int Rows) {
        Done = Rows;
        if (Hook) Hook(Rows);
        return !Cancelled.load();
      });
    } catch (...) {
      Failure = std::current_exception();
    }
    Ended = true;
  });
  Poll.start();
  Wait.exec(QEventLoop::ExcludeUserInputEvents);
  if (!Ended) {
    Progress.show();
    Wait.exec();
  }
  Worker.join();
  Poll.stop();
  if (Cancel) *Cancel = nullptr;
  if (Failure) std::rethrow_exception(Failure);
  return !Cancelled && !Progress.wasCanceled();
}

}  // namespace skewpave
