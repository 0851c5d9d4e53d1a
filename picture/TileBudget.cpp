#include "TileBudget.h"

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace skewpave {

std::uint64_t TTileBudget::TileBytes(int Width, int Height) {
  return static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height) * 4;
}

std::optional<std::string> TTileBudget::Check(int Width, int Height, std::uint64_t Available) {
  const std::uint64_t Need = TileBytes(Width, Height);
  if (Need <= Available) return std::nullopt;
  const std::uint64_t MB = 1024 * 1024;
  return "not enough memory: the tile of " + std::to_string(Width) + " × " + std::to_string(Height) +
         " pixels needs " + std::to_string((Need + MB - 1) / MB) + " MB, and " + std::to_string(Available / MB) +
         " MB are available";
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
