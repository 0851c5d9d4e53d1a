#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "CommandInput.h"
#include "geometry/TileTypeList.h"
#include "output/TileSaver.h"

namespace skewpave::cli {

// skewpave-cli render: one tile of a picture (a listed entry by ID or
// angle, or any of the family by Mag, Lap and type), or every listed one
// into a folder, with the literal or the seamless map, in any of the tile
// formats (TTileFormat).
// Returns the exit status; nothing is written on any error found before
// the first tile.
int RenderCommand(const std::vector<std::string>& Args, TCommandInput& Input, std::ostream& Out, std::ostream& Err);

// The file name --all gives an entry's tile: "tile-018.4deg-190x63-id0.bmp".
std::string TileFileName(const TTileTypeEntry& Entry, TTileFormat Format = TTileFormat::Bmp);

}  // namespace skewpave::cli
