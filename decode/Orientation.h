#pragma once

#include <cstdint>
#include <vector>

#include "decode/FormatDecoder.h"

namespace skewpave {

// The eight EXIF orientations: how the pixels a file stores are turned or
// mirrored to show the picture as its maker saw it (1 as stored, 2 mirrored
// left to right, 3 turned half round, 4 mirrored top to bottom, 5 flipped
// over the main diagonal, 6 turned a quarter clockwise, 7 flipped over the
// other diagonal, 8 turned a quarter anticlockwise).
struct TOrientation {
  static bool Valid(int Orientation) { return Orientation >= 1 && Orientation <= 8; }
  // 5 to 8 swap width and height.
  static bool Transposes(int Orientation) { return Orientation >= 5 && Orientation <= 8; }
  // The shown size of a Width x Height stored picture.
  static int ShownWidth(int Orientation, int Width, int Height) { return Transposes(Orientation) ? Height : Width; }
  static int ShownHeight(int Orientation, int Width, int Height) { return Transposes(Orientation) ? Width : Height; }
};

// A row target that lays the stored rows a decoder writes into the shown
// picture, turned or mirrored as Orientation says, in Shown: a target whose
// rows are the shown picture's (ShownWidth pixels each). Orientation 1
// hands every band straight to Shown. Otherwise Shown is asked once for
// all of its rows, and each band the decoder finishes is moved into place
// from a band of its own; a decoder that asks for all rows at once gets a
// whole picture of its own, moved at the end. Finish moves the last band;
// call it once the decode has returned. Wide: the decoder writes 64-bit
// pixels (WideRows), which are turned the same way, into Shown's wide rows.
class TOrientedTarget : public TRowTarget {
 public:
  TOrientedTarget(TRowTarget& Shown, int Width, int Height, int Orientation, bool Wide = false);
  std::uint32_t* Rows(int Y, int Count) override;
  std::uint64_t* WideRows(int Y, int Count) override;
  void Finish();

 private:
  template <class TPixel>
  TPixel* Next(TPixel*& Whole, std::vector<TPixel>& Band, int Y, int Count);
  void Place();
  template <class TPixel>
  void Place(TPixel* Whole, const std::vector<TPixel>& Band);
  TRowTarget& Shown;
  int W, H, O;
  bool IsWide;
  std::uint32_t* Whole = nullptr;
  std::vector<std::uint32_t> Band;
  std::uint64_t* WideWhole = nullptr;
  std::vector<std::uint64_t> WideBand;
  int BandY = 0, BandRows = 0;
};

}  // namespace skewpave
