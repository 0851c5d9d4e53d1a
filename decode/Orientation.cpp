#include "decode/Orientation.h"

#include <algorithm>
#include <cstddef>

namespace skewpave {

TOrientedTarget::TOrientedTarget(TRowTarget& ShownRows, int Width, int Height, int Orientation)
    : Shown(ShownRows), W(Width), H(Height), O(TOrientation::Valid(Orientation) ? Orientation : 1) {}

std::uint32_t* TOrientedTarget::Rows(int Y, int Count) {
  if (O == 1) return Shown.Rows(Y, Count);
  Place();
  if (!Whole) Whole = Shown.Rows(0, TOrientation::ShownHeight(O, W, H));
  const std::size_t Pixels = static_cast<std::size_t>(W) * static_cast<std::size_t>(Count);
  // A whole picture starts cleared, as the decoders are promised; a band
  // is written whole by its decoder.
  if (Count == H)
    Band.assign(Pixels, 0u);
  else
    Band.resize(Pixels);
  BandY = Y;
  BandRows = Count;
  return Band.data();
}

void TOrientedTarget::Finish() {
  if (O != 1) Place();
}

// Stored pixel (X, Y) goes to shown (X', Y'), in a shown picture SW wide:
//   2: (W-1-X, Y)      3: (W-1-X, H-1-Y)   4: (X, H-1-Y)
//   5: (Y, X)          6: (H-1-Y, X)       7: (H-1-Y, W-1-X)   8: (Y, W-1-X)
// The turns read a band's column and write it as a run of one shown row,
// so the writes stay in order and the band's rows stay in cache.
void TOrientedTarget::Place() {
  if (!Whole || BandRows == 0) return;
  const auto At = [this](int X, int Y) -> std::uint32_t& {
    const std::size_t SW = static_cast<std::size_t>(TOrientation::ShownWidth(O, W, H));
    return Whole[static_cast<std::size_t>(Y) * SW + static_cast<std::size_t>(X)];
  };
  const auto Stored = [this](int X, int Row) {
    return Band[static_cast<std::size_t>(Row) * static_cast<std::size_t>(W) + static_cast<std::size_t>(X)];
  };
  for (int R = 0; R < BandRows; ++R) {
    const int Y = BandY + R;
    const std::uint32_t* From = Band.data() + static_cast<std::size_t>(R) * static_cast<std::size_t>(W);
    switch (O) {
      case 2: std::reverse_copy(From, From + W, &At(0, Y)); break;
      case 3: std::reverse_copy(From, From + W, &At(0, H - 1 - Y)); break;
      case 4: std::copy(From, From + W, &At(0, H - 1 - Y)); break;
      default: break;
    }
  }
  if (TOrientation::Transposes(O)) {
    for (int X = 0; X < W; ++X) {
      const int ShownY = O == 5 || O == 6 ? X : W - 1 - X;
      for (int R = 0; R < BandRows; ++R) {
        const int Y = BandY + R;
        const int ShownX = O == 5 || O == 8 ? Y : H - 1 - Y;
        At(ShownX, ShownY) = Stored(X, R);
      }
    }
  }
  BandRows = 0;
}

}  // namespace skewpave
