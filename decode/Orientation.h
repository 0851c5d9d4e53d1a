#pragma once

#include <algorithm>
#include <cstddef>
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

// Moves Count stored rows of a Width x Height picture, from row Y on (Rows:
// Count rows of Width pixels, 32-bit or 64-bit), to where Orientation
// shows them in Shown, the shown picture (TOrientation::ShownWidth pixels
// a row). Stored pixel (X, Y) goes to shown (X', Y'):
//   1: (X, Y)          2: (W-1-X, Y)      3: (W-1-X, H-1-Y)   4: (X, H-1-Y)
//   5: (Y, X)          6: (H-1-Y, X)      7: (H-1-Y, W-1-X)   8: (Y, W-1-X)
// The turns read the band's column and write it as a run of one shown
// row, so the writes stay in order and the band's rows stay in cache.
template <class TPixel>
void PlaceRows(TPixel* Shown, const TPixel* Rows, int Width, int Height, int Orientation, int Y, int Count) {
  const int W = Width, H = Height, O = TOrientation::Valid(Orientation) ? Orientation : 1;
  const std::size_t SW = static_cast<std::size_t>(TOrientation::ShownWidth(O, W, H));
  const auto At = [Shown, SW](int X, int Row) -> TPixel& {
    return Shown[static_cast<std::size_t>(Row) * SW + static_cast<std::size_t>(X)];
  };
  if (!TOrientation::Transposes(O)) {
    for (int R = 0; R < Count; ++R) {
      const int Stored = Y + R;
      const TPixel* From = Rows + static_cast<std::size_t>(R) * static_cast<std::size_t>(W);
      switch (O) {
        case 2: std::reverse_copy(From, From + W, &At(0, Stored)); break;
        case 3: std::reverse_copy(From, From + W, &At(0, H - 1 - Stored)); break;
        case 4: std::copy(From, From + W, &At(0, H - 1 - Stored)); break;
        default: std::copy(From, From + W, &At(0, Stored)); break;
      }
    }
    return;
  }
  for (int X = 0; X < W; ++X) {
    const int ShownY = O == 5 || O == 6 ? X : W - 1 - X;
    for (int R = 0; R < Count; ++R) {
      const int ShownX = O == 5 || O == 8 ? Y + R : H - 1 - (Y + R);
      At(ShownX, ShownY) =
          Rows[static_cast<std::size_t>(R) * static_cast<std::size_t>(W) + static_cast<std::size_t>(X)];
    }
  }
}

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
