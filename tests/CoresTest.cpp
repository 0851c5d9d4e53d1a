/*
 * Checks how TCores settles on a thread count: a quota text and an override text are each parsed
 * to an optional number, then combined with the mask's core count. Those steps are tested as plain
 * calls on fixed values. On Linux a last test calls Count itself, changing the calling thread's
 * affinity mask and SKEWPAVE_THREADS, then putting both back.
 */
#include "geometry/Cores.h"

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

namespace skewpave {
namespace {

TEST(Cores, ACgroupQuotaCountsWholeCoresRoundedUp) {
  // Quota comes first, then period: 150000 over 100000 is 1.5 cores, so 2. A zero in either place
  // gives no value, and a huge ratio stops at MaxThreads.
  const std::vector<std::pair<std::string, std::optional<int>>> Cases = {
      {"max 100000", std::nullopt}, {"200000 100000", 2},
      {"150000 100000\n", 2},       {"50000 100000", 1},
      {"100000 100000", 1},         {"0 100000", std::nullopt},
      {"", std::nullopt},           {"lots", std::nullopt},
      {"200000 0", std::nullopt},   {"99999999999 1", TCores::MaxThreads}};
  for (const auto& [Text, Cores] : Cases) EXPECT_EQ(TCores::QuotaCores(Text), Cores) << '"' << Text << '"';
}

TEST(Cores, TheOverrideIsAWholeNumberWithinTheBounds) {
  EXPECT_EQ(TCores::Override(nullptr), std::nullopt);
  for (const char* Refused : {"", "0", "-3", "4x", " 4", "1025", "2.5"})
    EXPECT_EQ(TCores::Override(Refused), std::nullopt) << '"' << Refused << '"';
  EXPECT_EQ(TCores::Override("1"), 1);
  EXPECT_EQ(TCores::Override("1024"), 1024);
}

TEST(Cores, TheOverrideWinsElseTheFewerOfMaskAndQuota) {
  EXPECT_EQ(TCores::Combine(15, std::nullopt, std::nullopt), 15);
  EXPECT_EQ(TCores::Combine(15, 2, std::nullopt), 2);
  EXPECT_EQ(TCores::Combine(2, 8, std::nullopt), 2);
  EXPECT_EQ(TCores::Combine(15, 2, 6), 6);
  // A mask count or quota of 0 still yields one thread.
  EXPECT_EQ(TCores::Combine(0, std::nullopt, std::nullopt), 1);
  EXPECT_EQ(TCores::Combine(4, 0, std::nullopt), 1);
}

#ifdef __linux__
// On one core the program uses one, whatever the hardware has; told a
// number, that number.
TEST(Cores, FollowsTheThreadsMaskAndTheOverride) {
  cpu_set_t Before;
  ASSERT_EQ(sched_getaffinity(0, sizeof Before, &Before), 0);
  std::size_t First = 0;
  while (!CPU_ISSET(First, &Before)) ++First;
  cpu_set_t One;
  CPU_ZERO(&One);
  CPU_SET(First, &One);
  const char* Given = std::getenv("SKEWPAVE_THREADS");
  // Copied because setenv and unsetenv may invalidate the pointer getenv returned.
  const std::optional<std::string> Kept = Given ? std::optional<std::string>(Given) : std::nullopt;
  unsetenv("SKEWPAVE_THREADS");
  ASSERT_EQ(sched_setaffinity(0, sizeof One, &One), 0);
  const int OnOne = TCores::Count();
  // The mask still holds one core, so 3 shows the override isn't capped by it.
  setenv("SKEWPAVE_THREADS", "3", 1);
  const int Told = TCores::Count();
  ASSERT_EQ(sched_setaffinity(0, sizeof Before, &Before), 0);
  if (Kept)
    setenv("SKEWPAVE_THREADS", Kept->c_str(), 1);
  else
    unsetenv("SKEWPAVE_THREADS");
  EXPECT_EQ(OnOne, 1);
  EXPECT_EQ(Told, 3);
}
#endif

}  // namespace
}  // namespace skewpave
