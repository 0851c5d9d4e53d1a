// The executable's version block: built while compiling from the project
// version and placed, as plain bytes, in a section of its own where
// GetFileVersionInfoA finds it in the file. Windows builds use the
// resource script instead.

#ifndef _WIN32

#include <array>
#include <cstdint>

#include "VersionBlock.h"
#include "version/ProjectVersion.h"

namespace skewpave {
namespace {

constexpr std::vector<std::uint8_t> SkewpaveBlock() {
  TVersionBlockContent Content;
  Content.Major = SKEWPAVE_VERSION_MAJOR;
  Content.Minor = SKEWPAVE_VERSION_MINOR;
  Content.Patch = SKEWPAVE_VERSION_PATCH;
  Content.Tweak = SKEWPAVE_VERSION_TWEAK;
  Content.Strings = {{"ProductName", SKEWPAVE_PRODUCT_NAME},
                  {"FileVersion", SKEWPAVE_VERSION},
                  {"LegalCopyright", SKEWPAVE_COPYRIGHT}};
  return TVersionBlock::Build(Content);
}

constexpr std::size_t BlockSize = SkewpaveBlock().size();

[[gnu::used, gnu::section(".skewpave.version"), gnu::aligned(4)]] constexpr std::array<std::uint8_t, BlockSize>
    VersionBlock = TVersionBlock::ToArray<BlockSize>(SkewpaveBlock());

}  // namespace
}  // namespace skewpave

#endif
