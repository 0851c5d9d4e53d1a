#pragma once

#include <cstdint>
#include <string>

namespace skewpave {

// Appends V to Out in the byte order a file format asks for, for fixtures
// written byte by byte.
inline void Le16(std::string& Out, std::uint32_t V) {
  Out += static_cast<char>(V & 0xFF);
  Out += static_cast<char>(V >> 8 & 0xFF);
}
inline void Le24(std::string& Out, std::uint32_t V) {
  Le16(Out, V & 0xFFFF);
  Out += static_cast<char>(V >> 16 & 0xFF);
}
inline void Le32(std::string& Out, std::uint32_t V) {
  Le16(Out, V & 0xFFFF);
  Le16(Out, V >> 16);
}
inline void Be32(std::string& Out, std::uint32_t V) {
  for (int Shift = 24; Shift >= 0; Shift -= 8) Out += static_cast<char>(V >> Shift & 0xFF);
}

}  // namespace skewpave
