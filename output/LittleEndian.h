#pragma once

#include <cstdint>
#include <string>

namespace skewpave {

// Numbers appended to a file's bytes lowest byte first, as BMP headers and
// the EXIF blocks WebP files carry hold them.
inline void PutLittle16(std::string& Out, std::uint32_t Value) {
  Out += static_cast<char>(Value & 0xFF);
  Out += static_cast<char>(Value >> 8 & 0xFF);
}

inline void PutLittle32(std::string& Out, std::uint32_t Value) {
  PutLittle16(Out, Value & 0xFFFF);
  PutLittle16(Out, Value >> 16);
}

}  // namespace skewpave
