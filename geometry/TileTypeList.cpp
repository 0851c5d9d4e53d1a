/*
 * Lists the tile types for one picture size by rising Mag, then Lap, keeping the first entry for
 * each angle caption.
 */
#include "TileTypeList.h"

#include "TileFamily.h"

namespace skewpave {

void TTileTypeList::MakeTileTypes(int Width, int Height) {
  // Built before the list is cleared, so a throw here leaves the old entries.
  const TTileFamily Family(Width, Height);
  ClearTileTypes();
  for (int Mag = 1; Count() < MaxTileTypes && Mag < MaxMag; ++Mag)
    for (int Lap = 1; Count() < MaxTileTypes && Family.Admits(Mag, Lap); ++Lap)
      for (const TTileType& T : Family.Group(Mag, Lap))
        AddTileType(T.TypeNo, T.TypeH, T.Angle, T.Width, T.Height, T.Mag, T.Lap);
}

void TTileTypeList::AddTileType(int TypeNo, bool TypeH, long double Angle,
                                int Width, int Height, int Mag, int Lap) {
  Angle = NormalAngle(Angle);
  std::string Caption = skewpave::AngleCaption(Angle);
  // Angles that print alike count as duplicates: 45.02 and 45.04 degrees both read 45.0.
  for (const TTileTypeEntry& Entry : Entries)
    if (Entry.AngleCaption == Caption) return;

  TTileTypeEntry Entry;
  Entry.Type = TTileType{TypeNo, Angle, TypeH, Width, Height, Mag, Lap};
  Entry.AngleCaption = std::move(Caption);
  Entry.WidthText = std::to_string(Width);
  Entry.HeightText = std::to_string(Height);
  Entry.CopiesText = "\u00d7" + std::to_string(Mag);
  // Taken before the push, so it equals the entry's index.
  Entry.IdText = std::to_string(Entries.size());
  Entries.push_back(std::move(Entry));
}

}  // namespace skewpave
