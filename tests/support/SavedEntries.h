#pragma once

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "geometry/RenderTile.h"
#include "geometry/TileTypeList.h"
#include "output/TileSaver.h"
#include "tests/support/PatternPicture.h"

namespace skewpave {

// Every entry of a Width x Height pattern picture's list saved through
// the tile saver as the file Name says, one after the other, each handed
// to Check with the literal render of it (the referee) once it is
// written, for Check to read the file back and compare.
inline void ForEverySavedEntry(int Width, int Height, bool Alpha, const std::string& Name,
                               const std::function<void(const TTileTypeEntry& Entry, TPixelBuffer& Expected)>& Check) {
  const TPixelBuffer Picture = PatternPicture(Width, Height, Alpha);
  TTileTypeList List;
  List.MakeTileTypes(Width, Height);
  for (const TTileTypeEntry& Entry : List.All()) {
    SCOPED_TRACE("ID " + Entry.IdText);
    const std::optional<std::string> Problem = TTileSaver::SaveRendered(Entry.Type, Picture, Name);
    if (Problem) {
      ADD_FAILURE() << "saving " << Name << ": " << *Problem;
      return;
    }
    TPixelBuffer Expected;
    RenderTileReference(Entry.Type, Picture, Expected);
    Check(Entry, Expected);
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace skewpave
