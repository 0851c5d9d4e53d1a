/*
 * Shares numbered bands between helper threads and the caller, which also runs those that got no
 * thread, and rethrows the first exception caught.
 */
#include "ParallelBands.h"

#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace skewpave {

void RunBands(int Count, const std::function<void(int)>& Band) {
  if (Count < 1) return;
  std::exception_ptr First;
  std::mutex FirstLock;
  const auto Run = [&](int I) {
    try {
      Band(I);
    } catch (...) {
      const std::lock_guard Lock(FirstLock);
      if (!First) First = std::current_exception();
    }
  };
  {
    // jthread joins when destroyed, so leaving this block waits for every helper; First can then
    // be read without the lock.
    std::vector<std::jthread> Helpers;
    int Started = 1;
    try {
      Helpers.reserve(static_cast<std::size_t>(Count > 1 ? Count - 1 : 0));
      // Started advances only once a thread exists, so after a failure it is the first band left
      // for the caller.
      for (; Started < Count; ++Started) Helpers.emplace_back(Run, Started);
    } catch (const std::system_error&) {
      // No more threads to be had: the rest is run here.
    } catch (const std::bad_alloc&) {
    }
    Run(0);
    for (int I = Started; I < Count; ++I) Run(I);
  }
  if (First) std::rethrow_exception(First);
}

}  // namespace skewpave
