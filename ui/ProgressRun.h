#pragma once

#include <functional>

class QString;
class QWidget;

namespace skewpave {

// Runs Work on a thread of its own while a progress dialog over Window
// paints, moves and can cancel: Work reports the rows done through its
// argument, which answers false once the user has cancelled (Cancel or
// Escape; Return does not, Cancel having the focus). For the first half
// second the window takes no input and shows no dialog, which most
// commands never need; then the dialog takes over, above Window. Window
// takes no input until the work has ended, but it is not blocked as by a
// modal dialog: the window manager's close still reaches it, so that it
// can ask whether to stop. Hook, where set, is called on the working
// thread at each report, before the answer; it may hold the work there.
// While the work runs, *Cancel (where given) cancels it as the Cancel
// button does; it is empty again once Run has returned. Run returns false
// when cancelled; what Work throws is thrown here.
class TProgressRun {
 public:
  using THook = std::function<void(int Rows)>;
  using TWork = std::function<void(const std::function<bool(int)>&)>;

  static bool Run(QWidget* Window, const THook& Hook, const QString& Label, int Total, const TWork& Work,
                  std::function<void()>* Cancel = nullptr);
};

}  // namespace skewpave
