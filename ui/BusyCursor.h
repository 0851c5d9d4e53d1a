#pragma once

namespace skewpave {

// Shows the wait cursor for as long as the object lives and restores the
// previous cursor however the scope is left, so a failure while a long
// operation runs never leaves the hourglass stuck.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

  // For work that outlives a scope (on a thread of its own): shows the
  // busy cursor while Shown, whose holder keeps it, is true, turning it
  // on or off only where On changes it.
  static void Keep(bool& Shown, bool On);
};

}  // namespace skewpave
