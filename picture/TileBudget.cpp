#include "TileBudget.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace skewpave {

namespace {

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

// The number a control file holds; nothing for "max", a missing file or
// anything else that is not a number.
std::optional<std::uint64_t> Number(const std::string& Path) {
  std::ifstream File(Path);
  std::uint64_t Value = 0;
  if (!(File >> Value)) return std::nullopt;
  return Value;
}

// The room a group and its parents leave, from Group (a path such as
// "/user.slice/app") up to the hierarchy's root at Mount.
std::uint64_t GroupRoom(const std::string& Mount, std::string Group, const char* LimitFile, const char* UsageFile) {
  std::uint64_t Room = Unlimited;
  for (;;) {
    const std::string Dir = Mount + (Group == "/" ? std::string() : Group);
    const auto Limit = Number(Dir + "/" + LimitFile);
    const auto Usage = Number(Dir + "/" + UsageFile);
    // cgroup v1 writes a page-rounded 2^63 for "no limit".
    if (Limit && *Limit < (std::uint64_t{1} << 62)) Room = std::min(Room, *Limit > Usage.value_or(0) ? *Limit - Usage.value_or(0) : 0);
    if (Group.empty() || Group == "/") break;
    const std::size_t Slash = Group.rfind('/');
    Group = Slash == 0 || Slash == std::string::npos ? std::string("/") : Group.substr(0, Slash);
  }
  return Room;
}

}  // namespace

std::uint64_t TTileBudget::TileBytes(int Width, int Height) {
  return static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height) * 4;
}

std::optional<std::string> TTileBudget::Check(int Width, int Height, std::uint64_t Available) {
  const std::uint64_t Need = TileBytes(Width, Height);
  if (Need <= Available) return std::nullopt;
  const std::uint64_t MB = 1024 * 1024;
  // Appended piece by piece: GCC 12 at -O3 mistakes a chain of string
  // concatenations starting from a literal for overlapping copies.
  std::string Text = "not enough memory: the tile of ";
  Text += std::to_string(Width);
  Text += " × ";
  Text += std::to_string(Height);
  Text += " pixels needs ";
  Text += std::to_string((Need + MB - 1) / MB);
  Text += " MB, and ";
  Text += std::to_string(Available / MB);
  Text += " MB are available";
  return Text;
}

std::uint64_t TTileBudget::AvailableMemory(const std::string& Root) {
  std::uint64_t Available = Unlimited;
  std::ifstream MemInfo(Root + "/proc/meminfo");
  for (std::string Line; std::getline(MemInfo, Line);) {
    std::istringstream Fields(Line);
    std::string Key;
    std::uint64_t KiloBytes = 0;
    if (Fields >> Key >> KiloBytes && Key == "MemAvailable:") Available = KiloBytes * 1024;
  }
  // Lines of /proc/self/cgroup: "0::/path" for v2, "N:memory:/path" (the
  // memory controller among others) for v1.
  std::ifstream Groups(Root + "/proc/self/cgroup");
  for (std::string Line; std::getline(Groups, Line);) {
    const std::size_t First = Line.find(':');
    const std::size_t Second = First == std::string::npos ? First : Line.find(':', First + 1);
    if (Second == std::string::npos) continue;
    std::string Controllers(1, ',');
    Controllers.append(Line, First + 1, Second - First - 1).push_back(',');
    const std::string Group = Line.substr(Second + 1);
    if (Line.compare(0, First, "0") == 0 && Controllers == ",,")
      Available = std::min(Available, GroupRoom(Root + "/sys/fs/cgroup", Group, "memory.max", "memory.current"));
    else if (Controllers.find(",memory,") != std::string::npos)
      Available = std::min(Available, GroupRoom(Root + "/sys/fs/cgroup/memory", Group, "memory.limit_in_bytes",
                                                "memory.usage_in_bytes"));
  }
  return Available;
}

}  // namespace skewpave
