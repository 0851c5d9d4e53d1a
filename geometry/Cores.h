#pragma once

#include <optional>
#include <string>

namespace skewpave {

// How many threads the program may keep busy: the one place every part
// that works on several threads (the renderer, the tile writers, the
// window's frames, the decoder) asks. It is the cores the process may run
// on (its affinity mask), fewer where a cgroup v2 quota (cpu.max) allows
// less time, or what SKEWPAVE_THREADS says (1 to MaxThreads) where it is
// set; at least 1. Asking the system is the one thing here beyond
// standard C++ (Linux; elsewhere the hardware's thread count).
class TCores {
 public:
  static constexpr int MaxThreads = 1024;

  // Worked out once, on the first call; the decoder asks before it
  // enters its sandbox, which would keep it from reading the quota.
  static int Usable();
  // Worked out anew, for the calling thread's mask.
  static int Count();

  // The parts, for the tests. The quota cpu.max gives ("200000 100000":
  // two cores; "max 100000": none), in cores, rounded up.
  static std::optional<int> QuotaCores(const std::string& CpuMax);
  // SKEWPAVE_THREADS's value, where it is a whole number from 1 to
  // MaxThreads.
  static std::optional<int> Override(const char* Value);
  // What Count makes of them.
  static int Combine(int Affinity, std::optional<int> Quota, std::optional<int> Chosen);
};

}  // namespace skewpave
