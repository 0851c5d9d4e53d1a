#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "CommandInput.h"

namespace skewpave::cli {

// skewpave-cli find: the tiles of a picture's whole family (or of a bare
// size's) nearest to an angle, within a longest side. Returns the exit
// status.
int FindCommand(const std::vector<std::string>& Args, TCommandInput& Input, std::ostream& Out, std::ostream& Err);

}  // namespace skewpave::cli
