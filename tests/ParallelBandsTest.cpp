#include "geometry/ParallelBands.h"

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace skewpave;

namespace {

struct TBandCase {
  const char* Name;
  int Count;
  std::vector<int> Failing;  // bands that throw std::bad_alloc
};

}  // namespace

// Every band runs once, the first on the calling thread and the others on
// threads of their own; a band that throws, on a helper thread or not,
// ends in the caller's exception once all the others have ended, never in
// std::terminate.
TEST(RunBands, EachBandRunsOnceAndAFailureReachesTheCaller) {
  const TBandCase Cases[] = {
      {"one band", 1, {}},
      {"eight bands", 8, {}},
      {"a helper runs out of memory", 8, {5}},
      {"the caller's band runs out of memory", 8, {0}},
      {"several fail", 16, {3, 4, 15}},
      {"the only band fails", 1, {0}},
  };
  for (const TBandCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<std::atomic<int>> Runs(static_cast<std::size_t>(Case.Count));
    std::vector<std::thread::id> On(static_cast<std::size_t>(Case.Count));
    const auto Band = [&](int I) {
      On[static_cast<std::size_t>(I)] = std::this_thread::get_id();
      ++Runs[static_cast<std::size_t>(I)];
      for (int Failing : Case.Failing)
        if (Failing == I) throw std::bad_alloc();
    };
    if (Case.Failing.empty())
      EXPECT_NO_THROW(RunBands(Case.Count, Band));
    else
      EXPECT_THROW(RunBands(Case.Count, Band), std::bad_alloc);
    for (int I = 0; I < Case.Count; ++I) {
      EXPECT_EQ(Runs[static_cast<std::size_t>(I)], 1) << "band " << I;
      if (I == 0)
        EXPECT_EQ(On[0], std::this_thread::get_id());
      else
        EXPECT_NE(On[static_cast<std::size_t>(I)], std::this_thread::get_id()) << "band " << I;
    }
  }
}

TEST(RunBands, OtherExceptionsReachTheCallerAsThrown) {
  EXPECT_THROW(RunBands(4,
                        [](int I) {
                          if (I == 2) throw std::invalid_argument("band 2");
                        }),
               std::invalid_argument);
  int Runs = 0;
  RunBands(0, [&](int) { ++Runs; });
  EXPECT_EQ(Runs, 0);
}
