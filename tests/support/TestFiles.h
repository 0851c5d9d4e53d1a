#pragma once

#include <string>

namespace skewpave {

// Whole files as byte strings, for fixtures and for checking what was
// written. WriteFile throws std::runtime_error when the file cannot be
// written; ReadFile gives an empty string for a file it cannot read.
void WriteFile(const std::string& Path, const std::string& Bytes);
std::string ReadFile(const std::string& Path);

// A folder of its own under the system's temporary folder, removed with
// everything in it when it goes; Path is empty where none could be made.
class TTempFolder {
 public:
  explicit TTempFolder(const std::string& Prefix = "skewpave-test");
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  std::string File(const std::string& Name) const { return Path + "/" + Name; }
  std::string Path;
};

// Whether process Pid ("self" for this one) has a file of Folder open,
// named or not: a write under way there, whether or not the folder lists
// it. Reads /proc (Linux).
bool HoldsFileIn(const std::string& Pid, const std::string& Folder);

}  // namespace skewpave
