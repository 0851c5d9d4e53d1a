/*
 * Checks the outer structure of a colour profile held as raw bytes and draws a one-line name from
 * it. Numbers are read big-endian with no bounds test of their own, so the description reader runs
 * the full check first and then walks the same tag table relying on it.
 */
#include "decode/IccProfile.h"

#include <cstddef>
#include <cstring>

#include "decode/PictureMeta.h"

namespace skewpave {

namespace {

std::uint32_t Big32(const std::vector<std::uint8_t>& P, std::size_t At) {
  return static_cast<std::uint32_t>(P[At]) << 24 | static_cast<std::uint32_t>(P[At + 1]) << 16 |
         static_cast<std::uint32_t>(P[At + 2]) << 8 | P[At + 3];
}

}  // namespace

bool ValidProfile(const std::vector<std::uint8_t>& Profile) {
  const std::size_t Size = Profile.size();
  if (Size < 132 || Size > TPictureMeta::MaxProfileBytes) return false;
  if (Big32(Profile, 0) != Size || std::memcmp(Profile.data() + 36, "acsp", 4) != 0) return false;
  const std::uint32_t Tags = Big32(Profile, 128);
  // Dividing the room left avoids a product that could overflow: 156 bytes leave 24 after the
  // first 132, so at most 2 entries pass.
  if (Tags > (Size - 132) / 12) return false;
  for (std::uint32_t I = 0; I < Tags; ++I) {
    const std::size_t Entry = 132 + static_cast<std::size_t>(I) * 12;
    const std::uint32_t Offset = Big32(Profile, Entry + 4), Length = Big32(Profile, Entry + 8);
    // Offset + Length could wrap in 32 bits, so Length is held against what remains: with Size 200
    // and Offset 180, a Length of 30 exceeds 20 and fails.
    if (Offset > Size || Length > Size - Offset) return false;
  }
  return true;
}

std::string ProfileDescription(const std::vector<std::uint8_t>& Profile) {
  if (!ValidProfile(Profile)) return {};
  const std::size_t Size = Profile.size();
  const std::uint32_t Tags = Big32(Profile, 128);
  for (std::uint32_t I = 0; I < Tags; ++I) {
    const std::size_t Entry = 132 + static_cast<std::size_t>(I) * 12;
    if (std::memcmp(Profile.data() + Entry, "desc", 4) != 0) continue;
    const std::size_t Offset = Big32(Profile, Entry + 4), Length = Big32(Profile, Entry + 8);
    if (Length < 12) return {};
    const std::uint8_t* Tag = Profile.data() + Offset;
    std::string Text;
    if (std::memcmp(Tag, "desc", 4) == 0) {
      // ASCII count, then the text with its terminating zero.
      const std::size_t Count = Big32(Profile, Offset + 8);
      if (Count > Length - 12) return {};
      for (std::size_t C = 0; C < Count && Tag[12 + C]; ++C) Text += static_cast<char>(Tag[12 + C] & 0x7F);
    } else if (std::memcmp(Tag, "mluc", 4) == 0 && Length >= 28) {
      // The first record's UTF-16BE text.
      const std::size_t Bytes = Big32(Profile, Offset + 20), From = Big32(Profile, Offset + 24);
      // From counts from the tag's start, so the text must fit the tag's Length, not just the
      // profile.
      if (From > Length || Bytes > Length - From) return {};
      for (std::size_t C = 0; C + 1 < Bytes; C += 2) {
        const unsigned Code = static_cast<unsigned>(Tag[From + C]) << 8 | Tag[From + C + 1];
        if (Code == 0) break;
        // Surrogate halves are dropped, so characters beyond U+FFFF vanish instead of becoming
        // invalid UTF-8.
        if (Code >= 0xD800 && Code <= 0xDFFF) continue;
        if (Code < 0x80) {
          Text += static_cast<char>(Code);
        } else if (Code < 0x800) {
          // Two bytes: 0xE9 becomes C3 A9.
          Text += static_cast<char>(0xC0 | Code >> 6);
          Text += static_cast<char>(0x80 | (Code & 0x3F));
        } else {
          Text += static_cast<char>(0xE0 | Code >> 12);
          Text += static_cast<char>(0x80 | (Code >> 6 & 0x3F));
          Text += static_cast<char>(0x80 | (Code & 0x3F));
        }
      }
    }
    (void)Size;
    // Controls are no part of a name shown on one line.
    std::string Shown;
    // The unsigned cast keeps UTF-8 bytes from 0x80 up, which are negative where char is signed.
    for (const char C : Text)
      if (static_cast<unsigned char>(C) >= 0x20 && C != 0x7F) Shown += C;
    return Shown;
  }
  return {};
}

}  // namespace skewpave
