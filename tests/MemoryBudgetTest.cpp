#include <string>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "picture/TileBudget.h"
#include "tests/support/TestFiles.h"

using namespace skewpave;

namespace {

// The memory a tile may take is the least of what the system has free and
// what each memory control group from the process's own up to the root
// leaves it; groups without a limit ("max", or v1's near-2^63) leave all.
TEST(MemoryBudgetTest, ControlGroupLimitsBoundTheAvailableMemory) {
  QTemporaryDir Dir;
  const std::string Root = Dir.path().toStdString();
  // Path starts with a slash and is taken below Root; the folders up to its last slash are made
  // before the file is written.
  const auto Write = [&](const std::string& Path, const std::string& Text) {
    QDir().mkpath(QString::fromStdString(Root + Path.substr(0, Path.rfind('/'))));
    WriteFile(Root + Path, Text);
  };
  const std::uint64_t MB = 1024 * 1024;
  // 8388608 kB / 1024 = 8192 MB, the figure expected for as long as no group sets a tighter bound.
  Write("/proc/meminfo", "MemTotal:       24000000 kB\nMemAvailable:    8388608 kB\n");
  EXPECT_EQ(TTileBudget::AvailableMemory(Root), 8192 * MB) << "no control group file: the system's figure";

  Write("/proc/self/cgroup", "0::/user.slice/app\n");
  Write("/sys/fs/cgroup/user.slice/app/memory.max", "max\n");
  Write("/sys/fs/cgroup/user.slice/app/memory.current", "1000\n");
  EXPECT_EQ(TTileBudget::AvailableMemory(Root), 8192 * MB) << "no limit on the group";

  Write("/sys/fs/cgroup/user.slice/memory.max", std::to_string(3000 * MB) + "\n");
  Write("/sys/fs/cgroup/user.slice/memory.current", std::to_string(1000 * MB) + "\n");
  EXPECT_EQ(TTileBudget::AvailableMemory(Root), 2000 * MB) << "a parent's limit less its use";

  // The parent still leaves 3000 - 1000 = 2000 MB, but the process's own group now leaves 1500 -
  // 1400 = 100 MB.
  Write("/sys/fs/cgroup/user.slice/app/memory.max", std::to_string(1500 * MB) + "\n");
  Write("/sys/fs/cgroup/user.slice/app/memory.current", std::to_string(1400 * MB) + "\n");
  EXPECT_EQ(TTileBudget::AvailableMemory(Root), 100 * MB) << "the tightest group wins";
  EXPECT_NE(TTileBudget::Check(10000, 10000, TTileBudget::AvailableMemory(Root)), std::nullopt);

  // 1600 MB used of 1500: the unsigned difference would wrap round to a huge figure, so the
  // expected result is 0.
  Write("/sys/fs/cgroup/user.slice/app/memory.current", std::to_string(1600 * MB) + "\n");
  EXPECT_EQ(TTileBudget::AvailableMemory(Root), 0u) << "a group over its limit leaves nothing";

  // The process moves to other groups, so the user.slice files still in the tree no longer count.
  // The v1 line lists memory among its controllers and leads to /job, which leaves 512 - 12 = 500
  // MB.
  Write("/proc/self/cgroup", "12:cpu,memory:/job\n0::/\n");
  Write("/sys/fs/cgroup/memory/job/memory.limit_in_bytes", std::to_string(512 * MB) + "\n");
  Write("/sys/fs/cgroup/memory/job/memory.usage_in_bytes", std::to_string(12 * MB) + "\n");
  Write("/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
  EXPECT_EQ(TTileBudget::AvailableMemory(Root), 500 * MB) << "cgroup v1's memory controller";
}

}  // namespace
