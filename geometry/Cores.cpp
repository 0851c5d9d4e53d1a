/*
 * Works out a thread count from the CPUs the process may run on, the CPU time its cgroups allow
 * and an environment override. Reading the system is kept apart from parsing and combining the
 * values. Count asks afresh, while Usable keeps its first answer, so later changes of mask, quota
 * or environment do not reach its callers.
 */
#include "Cores.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "WholeNumber.h"

namespace skewpave {

namespace {

#ifdef __linux__
// The call fails where the kernel's mask is larger than cpu_set_t. The hardware count used then
// may be 0, which Combine raises to 1.
int AffinityCores() {
  cpu_set_t Mask;
  CPU_ZERO(&Mask);
  if (sched_getaffinity(0, sizeof Mask, &Mask) != 0) return static_cast<int>(std::thread::hardware_concurrency());
  return CPU_COUNT(&Mask);
}

// The smallest quota on the way from the process's cgroup up to the root:
// each level's cpu.max bounds all below it.
std::optional<int> CgroupQuota() {
  std::ifstream Membership("/proc/self/cgroup");
  std::string Line, Path;
  while (std::getline(Membership, Line))
    if (Line.rfind("0::", 0) == 0) Path = Line.substr(3);
  // The walk below ends only at "/", which a path without a leading slash would never reach.
  if (Path.empty() || Path.front() != '/') return std::nullopt;
  // The unified hierarchy: at the mount point of its own, or beside the
  // version 1 hierarchies where both are mounted.
  std::string Root = "/sys/fs/cgroup";
  if (!std::ifstream(Root + "/cgroup.controllers")) Root += "/unified";
  std::optional<int> Least;
  for (;;) {
    // A level whose cpu.max cannot be read sets no bound, and the walk goes on.
    std::ifstream Limit(Root + (Path == "/" ? std::string() : Path) + "/cpu.max");
    std::string CpuMax;
    if (Limit && std::getline(Limit, CpuMax))
      if (const std::optional<int> Cores = TCores::QuotaCores(CpuMax); Cores && (!Least || *Cores < *Least))
        Least = Cores;
    if (Path == "/") break;
    // "/a/b" becomes "/a", then "/": the minimum length of 1 keeps the root's slash.
    Path = Path.substr(0, std::max<std::size_t>(1, Path.find_last_of('/')));
  }
  return Least;
}
#endif

}  // namespace

std::optional<int> TCores::QuotaCores(const std::string& CpuMax) {
  const std::size_t Space = CpuMax.find(' ');
  if (Space == std::string::npos) return std::nullopt;
  std::string PeriodText = CpuMax.substr(Space + 1);
  while (!PeriodText.empty() && (PeriodText.back() == '\n' || PeriodText.back() == ' ')) PeriodText.pop_back();
  const auto Quota = WholeNumber<std::int64_t>(CpuMax.substr(0, Space));
  const auto Period = WholeNumber<std::int64_t>(PeriodText);
  if (!Quota || !Period || *Quota <= 0 || *Period <= 0) return std::nullopt;
  // Rounds up, so "150000 100000" gives 2, and limits the value before it is narrowed to int.
  return static_cast<int>(std::min<std::int64_t>((*Quota + *Period - 1) / *Period, MaxThreads));
}

std::optional<int> TCores::Override(const char* Value) {
  if (!Value) return std::nullopt;
  const auto Chosen = WholeNumber<int>(Value);
  // A value out of range is ignored, not brought into range.
  if (!Chosen || *Chosen < 1 || *Chosen > MaxThreads) return std::nullopt;
  return Chosen;
}

int TCores::Combine(int Affinity, std::optional<int> Quota, std::optional<int> Chosen) {
  // An override wins even over a smaller mask or quota.
  if (Chosen) return *Chosen;
  int Cores = std::max(1, Affinity);
  if (Quota) Cores = std::min(Cores, std::max(1, *Quota));
  return std::min(Cores, MaxThreads);
}

int TCores::Count() {
#ifdef __linux__
  return Combine(AffinityCores(), CgroupQuota(), Override(std::getenv("SKEWPAVE_THREADS")));
#else
  return Combine(static_cast<int>(std::thread::hardware_concurrency()), std::nullopt,
                 Override(std::getenv("SKEWPAVE_THREADS")));
#endif
}

int TCores::Usable() {
  static const int Cores = Count();
  return Cores;
}

}  // namespace skewpave
