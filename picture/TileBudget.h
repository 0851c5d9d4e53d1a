#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace skewpave {

// Whether a tile can be rendered here and now. A tile holds Width x Height
// 32-bit pixels and may reach gigabytes for a large picture's largest
// entries; rendering one that the machine cannot hold would end in an
// allocation failure or in the system killing the program, so the front
// ends ask first. Entries stay listed whatever their size.
class TTileBudget {
 public:
  static std::uint64_t TileBytes(int Width, int Height);

  // Nothing when a Width x Height tile fits in Available bytes, else the
  // reason in words for the user.
  static std::optional<std::string> Check(int Width, int Height, std::uint64_t Available);
  static std::optional<std::string> Check(int Width, int Height) { return Check(Width, Height, AvailableMemory()); }

  // Memory this process can still take without swapping or being killed,
  // in bytes: the system's MemAvailable, or less where a memory control
  // group caps the process (memory.max less memory.current under cgroup v2,
  // memory.limit_in_bytes less memory.usage_in_bytes under v1, the tightest
  // of the group and its parents). The largest value when nothing says.
  static std::uint64_t AvailableMemory() { return AvailableMemory(""); }
  // The same, reading /proc and /sys/fs/cgroup under Root.
  static std::uint64_t AvailableMemory(const std::string& Root);
};

}  // namespace skewpave
