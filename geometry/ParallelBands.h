#pragma once

#include <functional>

namespace skewpave {

// Runs Band(0) to Band(Count - 1), each once: Band(0) on the calling
// thread and each other band on a thread of its own where the system
// gives one (on the calling thread, after Band(0), where it refuses).
// Returns once every band has ended; nothing runs when Count < 1. What a band throws reaches the
// caller: the first exception is thrown here once all bands have ended,
// so that a helper thread that runs out of memory ends in the caller's
// message rather than in std::terminate. Bands write apart from each
// other, so one that fails leaves the others' work whole; the caller
// throws the result away.
void RunBands(int Count, const std::function<void(int)>& Band);

}  // namespace skewpave
