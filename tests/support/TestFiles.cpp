/*
 * Gives tests whole-file reading and writing, a temporary folder that lives as long as its object,
 * and a look through /proc for files a process holds open.
 */
#include "TestFiles.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace skewpave {

TTempFolder::TTempFolder(const std::string& Prefix) {
  // mkdtemp writes the chosen name over the X's, so it needs a buffer it can change.
  std::string Pattern = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
  if (mkdtemp(Pattern.data())) Path = Pattern;
}

TTempFolder::~TTempFolder() {
  std::error_code Ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  if (!Path.empty()) std::filesystem::remove_all(Path, Ignored);
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Bytes;
  if (!Out) throw std::runtime_error("cannot write test file " + Path);
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

bool HoldsFileIn(const std::string& Pid, const std::string& Folder) {
  char Real[PATH_MAX];
  if (!realpath(Folder.c_str(), Real)) return false;
  // The links hold resolved paths, hence realpath; the slash keeps "/tmp/ab" from matching
  // "/tmp/a".
  const std::string Inside = std::string(Real) + "/";
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator("/proc/" + Pid + "/fd", Error)) {
    std::error_code LinkError;
    const std::string Target = std::filesystem::read_symlink(Entry.path(), LinkError).string();
    if (!LinkError && Target.starts_with(Inside)) return true;
  }
  return false;
}

}  // namespace skewpave
