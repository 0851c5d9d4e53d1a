#pragma once

#include <cstdint>
#include <string>

#include "TileEncoder.h"

namespace skewpave {

// A tile as a 24-bit BMP file, the form every program reads: a 54-byte
// header (Windows 3 info header, 100 dpi, no palette), then the rows
// bottom row first, each padded with zero bytes to a multiple of four.
// Colour values are kept exactly; an alpha channel is dropped. The file's
// size must fit the header's 32-bit fields (TPictureLimits::BmpTileProblem
// says whether it does); the constructor throws std::invalid_argument
// otherwise, or for a tile without pixels.
class TBmpEncoder : public TTileEncoder {
 public:
  TBmpEncoder(int Width, int Height);

  bool BottomUp() const override { return true; }
  std::string Head() override;
  void EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool Last, TEncodedBand& Out) const override;
  void PlaceBand(const TEncodedBand& Band, const TPut& Put) override { Put(Band.Bytes); }
  std::string Tail() override { return {}; }

 private:
  int W;
  int H;
  std::size_t Stride;
};

}  // namespace skewpave
