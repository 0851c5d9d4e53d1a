#pragma once

#include <string>

namespace skewpave {

// Whole files as byte strings, for fixtures and for checking what was
// written. WriteFile throws std::runtime_error when the file cannot be
// written; ReadFile gives an empty string for a file it cannot read.
void WriteFile(const std::string& Path, const std::string& Bytes);
std::string ReadFile(const std::string& Path);

// Whether process Pid ("self" for this one) has a file of Folder open,
// named or not: a write under way there, whether or not the folder lists
// it. Reads /proc (Linux).
bool HoldsFileIn(const std::string& Pid, const std::string& Folder);

}  // namespace skewpave
