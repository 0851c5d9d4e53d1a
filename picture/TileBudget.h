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

  // Memory the system can give without swapping, in bytes; the largest
  // value when the system does not say.
  static std::uint64_t AvailableMemory();
};

}  // namespace skewpave
