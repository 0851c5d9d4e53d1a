#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "CommandInput.h"

namespace skewpave::cli {

// skewpave-cli list: the tile types of a picture, or of a bare size, one
// tab-separated line each or as JSON. Returns the exit status.
int ListCommand(const std::vector<std::string>& Args, TCommandInput& Input, std::ostream& Out, std::ostream& Err);

}  // namespace skewpave::cli
