#include "TileBudget.h"

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace skewpave {

std::uint64_t TTileBudget::TileBytes(int Width, int Height) {
  return static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height) * 4;
}

QString TTileBudget::Check(int Width, int Height, std::uint64_t Available) {
  const std::uint64_t Need = TileBytes(Width, Height);
  if (Need <= Available) return {};
  const std::uint64_t MB = 1024 * 1024;
  return QStringLiteral("not enough memory: the tile of %1 × %2 pixels needs %3 MB, and %4 MB are available")
      .arg(Width)
      .arg(Height)
      .arg((Need + MB - 1) / MB)
      .arg(Available / MB);
}

std::uint64_t TTileBudget::AvailableMemory() {
  std::ifstream MemInfo("/proc/meminfo");
  for (std::string Line; std::getline(MemInfo, Line);) {
    std::istringstream Fields(Line);
    std::string Key;
    std::uint64_t KiloBytes = 0;
    if (Fields >> Key >> KiloBytes && Key == "MemAvailable:") return KiloBytes * 1024;
  }
  return std::numeric_limits<std::uint64_t>::max();
}

}  // namespace skewpave
