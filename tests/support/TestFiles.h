#pragma once

#include <string>

namespace skewpave {

// Whole files as byte strings, for fixtures and for checking what was
// written. WriteFile throws std::runtime_error when the file cannot be
// written; ReadFile gives an empty string for a file it cannot read.
void WriteFile(const std::string& Path, const std::string& Bytes);
std::string ReadFile(const std::string& Path);

}  // namespace skewpave
