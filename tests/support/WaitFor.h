#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace skewpave {

// Asks Ready every millisecond until it says yes or Timeout has passed;
// whether it said yes. For tests that must act once another process has
// reached a state (a file open, a write under way), however fast or slow
// the machine.
inline bool WaitFor(const std::function<bool()>& Ready,
                    std::chrono::milliseconds Timeout = std::chrono::milliseconds(60000)) {
  const auto Until = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    if (Ready()) return true;
    if (std::chrono::steady_clock::now() >= Until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace skewpave
