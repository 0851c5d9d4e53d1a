#pragma once

#include <string>
#include <vector>

#include "TileType.h"

namespace skewpave {

// One listed tile type with the texts a list shows for it.
struct TTileTypeEntry {
  TTileType Type;
  std::string AngleCaption;  // " 18.4"
  std::string WidthText;     // "190"
  std::string HeightText;    // "63"
  std::string CopiesText;    // "×2" (UTF-8 multiplication sign)
  std::string IdText;        // position in the list, "0"
};

// The tile types of one picture size, in the order they were found; an
// entry's position is its ID. Candidates are told apart only by their
// angle caption: of several angles that print alike at one decimal the
// first found stays. The walk needs a picture of at least 1 x 1 pixels
// (with an empty side every group would be admitted and it would not end).
class TTileTypeList {
 public:
  // Empties the list and fills it for a Width x Height picture. Both
  // sides must be at least 1, and short enough that the long side times
  // (MaxMag - 1), the longest tile side, fits 32 bits;
  // std::invalid_argument otherwise.
  void MakeTileTypes(int Width, int Height);

  // Normalises the angle into [0, 2pi] and appends the candidate unless an
  // entry with the same angle caption is already listed.
  void AddTileType(int TypeNo, bool TypeH, long double Angle, int Width,
                   int Height, int Mag, int Lap);

  void ClearTileTypes() { Entries.clear(); }

  int Count() const { return static_cast<int>(Entries.size()); }
  const TTileTypeEntry& operator[](int Id) const { return Entries.at(static_cast<std::size_t>(Id)); }
  const std::vector<TTileTypeEntry>& All() const { return Entries; }

 private:
  std::vector<TTileTypeEntry> Entries;
};

}  // namespace skewpave
