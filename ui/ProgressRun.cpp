#include "ProgressRun.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "DialogPlacement.h"

namespace skewpave {

bool TProgressRun::Run(QWidget* Window, const THook& Hook, const QString& Label, int Total, const TWork& Work) {
  QProgressDialog Progress(Label, QCoreApplication::translate("skewpave::TMainFm", "Cancel"), 0, std::max(1, Total),
                           Window);
  // Cancel takes the focus, and a dialog's Return presses the button with
  // the focus: a user confirming anything would throw the work away.
  // Cancel stays a click or Escape.
  if (auto* CancelButton = Progress.findChild<QPushButton*>()) {
    CancelButton->setAutoDefault(false);
    CancelButton->setDefault(false);
  }
  Progress.setWindowModality(Qt::WindowModal);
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
  if (Failure) std::rethrow_exception(Failure);
  return !Cancelled && !Progress.wasCanceled();
}

}  // namespace skewpave
