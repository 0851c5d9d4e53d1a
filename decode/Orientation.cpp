/*
 * Turns a decoder's rows into the shown picture one band late: asking for the next band places the
 * previous one, which has been filled by then, and Finish places the last. Both pixel sizes share
 * this path through templates, and a request for the size not chosen gets null.
 */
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
  // Must run before the buffer is reused and BandY and BandRows are overwritten.
  Place();
  if (!Into) {
    // A transposed band touches every shown row, so all are requested: 4000 x 3000 at orientation
    // 6 needs 4000 rows.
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

template <class TPixel>
void TOrientedTarget::Place(TPixel* Into, const std::vector<TPixel>& Rows) {
  if (!Into || BandRows == 0) return;
  PlaceRows(Into, Rows.data(), W, H, O, BandY, BandRows);
  // Marks the band as placed, so a repeated Finish moves nothing.
  BandRows = 0;
}

}  // namespace skewpave
