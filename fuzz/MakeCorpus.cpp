// Writes the fuzzer's seed corpus into the folder given: a BMP file of
// every layout the loader reads, and damaged variants of each.

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"

using namespace skewpave;

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string Folder = argv[1];
  const TBmpLayout Layouts[] = {
      {40, 1}, {40, 4}, {40, 8}, {40, 16}, {40, 24}, {40, 32}, {40, 4, 2}, {40, 8, 1}, {40, 16, 3}, {40, 32, 3},
      {12, 1}, {12, 4}, {12, 8}, {12, 24}, {64, 8}, {64, 24}, {108, 24}, {108, 8}, {108, 32, 3, false, true},
      {124, 24}, {124, 4, 2}, {124, 8, 1}, {124, 32, 3, false, true}, {40, 24, 0, true}, {124, 32, 3, true, true},
  };
  int Count = 0;
  auto Write = [&](const std::string& Bytes) {
    WriteFile(Folder + "/seed-" + std::to_string(Count++) + ".bmp", Bytes);
  };
  for (const TBmpLayout& Layout : Layouts) {
    const std::string Bytes = TTestBmp(7, 5, Layout).Bytes();
    Write(Bytes);
    Write(Bytes.substr(0, Bytes.size() / 2));
    Write(Bytes.substr(0, 30));
    std::string Flipped = Bytes;
    for (std::size_t I = 18; I < Flipped.size(); I += 11) Flipped[I] = static_cast<char>(Flipped[I] ^ 0x5A);
    Write(Flipped);
  }
  std::printf("%d seed files in %s\n", Count, Folder.c_str());
  return 0;
}
