/*
 * Moves whole files between disk and byte strings in binary mode, so no newline translation alters
 * picture bytes; a write replaces what the file held.
 */
#include "TestFiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace skewpave {

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Bytes;
  if (!Out) throw std::runtime_error("cannot write test file " + Path);
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

}  // namespace skewpave
