#pragma once

#include <cstdint>
#include <string>

#include "TileEncoder.h"
#include "TileMeta.h"

namespace skewpave {

// A tile as a BMP file, in the forms every program reads. An opaque tile
// is 24-bit: a 54-byte header (Windows 3 info header, 100 dpi, no
// palette), then the rows bottom row first, each padded with zero bytes to
// a multiple of four. A tile with transparency (Alpha) is 32-bit, as image
// editors write it: a 138-byte header (version 5 info header with bit
// fields, the alpha mask 0xFF000000, sRGB), then four bytes a pixel, blue,
// green, red and alpha, not premultiplied. Colour values are kept exactly
// either way, under transparent pixels too. The resolution is the
// meta's, in pixels per metre, or 100 dpi where it has none; the header
// has no room for anything else of the meta. The file's size must fit the
// header's 32-bit fields (TTileLimits::BmpTileProblem says whether it
// does); the constructor throws std::invalid_argument otherwise, or for a
// tile without pixels.
class TBmpEncoder : public TTileEncoder {
 public:
  TBmpEncoder(int Width, int Height, bool Alpha = false, const TTileMeta& Meta = {});

  bool BottomUp() const override { return true; }
  // A band of 128 KB of pixels, a row of a wide tile: the renderer writes
  // it and the rows are packed from it while it is still in the core's
  // first caches, and the writer takes the bands in runs.
  std::int64_t MaxBandPixels() const override { return std::int64_t{1} << 15; }
  std::string Head() override;
  void EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool Last, TEncodedBand& Out) const override;
  void PlaceBand(const TEncodedBand& Band, const TPut& Put) override { Put(Band.Bytes); }
  std::string Tail() override { return {}; }

 private:
  int W;
  int H;
  bool WithAlpha;
  std::size_t Stride;
  std::uint32_t XPixelsPerMetre;
  std::uint32_t YPixelsPerMetre;
};

}  // namespace skewpave
