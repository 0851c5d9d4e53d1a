#include "decode/Orientation.h"

#include <algorithm>
#include <cstddef>

namespace skewpave {

TOrientedTarget::TOrientedTarget(TRowTarget& ShownRows, int Width, int Height, int Orientation, bool Wide)
    : Shown(ShownRows), W(Width), H(Height), O(TOrientation::Valid(Orientation) ? Orientation : 1), IsWide(Wide) {}

std::uint32_t* TOrientedTarget::Rows(int Y, int Count) {
  if (IsWide) return nullptr;
  if (O == 1) return Shown.Rows(Y, Count);
  return Next(Whole, Band, Y, Count);
}

std::uint64_t* TOrientedTarget::WideRows(int Y, int Count) {
  if (!IsWide) return nullptr;
  if (O == 1) return Shown.WideRows(Y, Count);
  return Next(WideWhole, WideBand, Y, Count);
}

template <class TPixel>
TPixel* TOrientedTarget::Next(TPixel*& Into, std::vector<TPixel>& Rows, int Y, int Count) {
  Place();
  if (!Into) {
    const int ShownH = TOrientation::ShownHeight(O, W, H);
    if constexpr (sizeof(TPixel) == 8)
      Into = Shown.WideRows(0, ShownH);
    else
      Into = Shown.Rows(0, ShownH);
    if (!Into) return nullptr;
  }
  const std::size_t Pixels = static_cast<std::size_t>(W) * static_cast<std::size_t>(Count);
  // A whole picture starts cleared, as the decoders are promised; a band
  // is written whole by its decoder.
  if (Count == H)
    Rows.assign(Pixels, TPixel{0});
  else
    Rows.resize(Pixels);
  BandY = Y;
  BandRows = Count;
  return Rows.data();
}

void TOrientedTarget::Finish() {
  if (O != 1) Place();
}

void TOrientedTarget::Place() {
  if (IsWide)
    Place(WideWhole, WideBand);
  else
    Place(Whole, Band);
}

// Stored pixel (X, Y) goes to shown (X', Y'), in a shown picture SW wide:
//   2: (W-1-X, Y)      3: (W-1-X, H-1-Y)   4: (X, H-1-Y)
//   5: (Y, X)          6: (H-1-Y, X)       7: (H-1-Y, W-1-X)   8: (Y, W-1-X)
// The turns read a band's column and write it as a run of one shown row,
// so the writes stay in order and the band's rows stay in cache.
template <class TPixel>
void TOrientedTarget::Place(TPixel* Into, const std::vector<TPixel>& Rows) {
  if (!Into || BandRows == 0) return;
  const auto At = [this, Into](int X, int Y) -> TPixel& {
    const std::size_t SW = static_cast<std::size_t>(TOrientation::ShownWidth(O, W, H));
    return Into[static_cast<std::size_t>(Y) * SW + static_cast<std::size_t>(X)];
  };
  const auto Stored = [this, &Rows](int X, int Row) {
    return Rows[static_cast<std::size_t>(Row) * static_cast<std::size_t>(W) + static_cast<std::size_t>(X)];
  };
  for (int R = 0; R < BandRows; ++R) {
    const int Y = BandY + R;
    const TPixel* From = Rows.data() + static_cast<std::size_t>(R) * static_cast<std::size_t>(W);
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
