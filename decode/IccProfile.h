#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skewpave {

// The checks an ICC profile passes before a picture's profile is kept: no
// larger than TPictureMeta::MaxProfileBytes, its own size field equal to
// its length, the 'acsp' signature, and a tag table whose every entry
// lies within the profile. Enough to keep a file's stray bytes from being
// written into every tile as a profile; what the profile means is left to
// the colour-managed programs that read it.
bool ValidProfile(const std::vector<std::uint8_t>& Profile);

// The profile's description ('desc' tag, of type 'desc' or 'mluc'), as
// UTF-8 for a user; empty where it has none that can be read.
std::string ProfileDescription(const std::vector<std::uint8_t>& Profile);

}  // namespace skewpave
