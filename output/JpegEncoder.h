#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TileEncoder.h"
#include "TileMeta.h"

namespace skewpave {

// A tile as a baseline JPEG file through libjpeg-turbo: YCbCr at full
// resolution in every channel (4:4:4, so that the pattern's sharp edges
// keep their colour), the accurate integer DCT, the quality's standard
// tables, and the standard Huffman tables (optimised ones would need the
// whole tile's coefficients before the first byte; the file is a few per
// cent larger instead). The file is lossy: no pixel is kept exactly. The
// meta's profile goes into APP2 ICC_PROFILE markers (split at 65519
// bytes a marker), its resolution into the JFIF header in dots per inch,
// each rounded to a whole number (none where either rounds past 65535 or
// to nothing).
//
// JPEG holds no alpha: a tile's alpha is dropped, or, with a Flatten
// colour (0xRRGGBB), each pixel is laid over that colour by its alpha
// first. The tile saver refuses a tile with transparency where no
// colour is given, so that nothing vanishes unasked.
//
// Model: every band is a restart interval of the one scan, so that bands
// are compressed on any thread in any order. EncodeBand compresses its
// rows as a JPEG of their own (same tables, same settings: libjpeg
// starts each with the DC predictions at zero and ends it on a byte, as
// a restart does) and notes where its header ends; PlaceBand writes the
// first band's header as the file's, with the tile's height and the
// restart interval (the MCUs of a band), then each band's entropy-coded
// data behind the restart marker it takes. The pixels are those a single
// compression of the tile gives: restarts only reset the coding. Bands
// hold a multiple of eight rows (RowMultiple), all of one height but the
// last, and no more MCUs than the interval's 16-bit field holds
// (MaxBandPixels). libjpeg's failures become std::runtime_error; Width
// and Height must be 1 to MaxJpegSide (see TTileLimits) and Quality 0 to
// 100, else std::invalid_argument.
class TJpegEncoder : public TTileEncoder {
 public:
  static constexpr int DefaultQuality = 92;

  TJpegEncoder(int Width, int Height, const TTileMeta& Meta = {}, int Quality = DefaultQuality,
               std::optional<std::uint32_t> Flatten = std::nullopt);

  bool BottomUp() const override { return false; }
  std::int64_t MaxBandPixels() const override;
  int RowMultiple() const override { return 8; }
  // Nothing: the file's header is the first band's.
  std::string Head() override { return {}; }
  void EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool Last, TEncodedBand& Out) const override;
  void PlaceBand(const TEncodedBand& Band, const TPut& Put) override;
  std::string Tail() override;

  // What a pixel of straight alpha shows laid over Background (0xRRGGBB):
  // each channel C * A + B * (255 - A), divided by 255 and rounded; opaque.
  static std::uint32_t Flattened(std::uint32_t Pixel, std::uint32_t Background);

 private:
  int W;
  int H;
  int Quality;
  std::optional<std::uint32_t> Flatten;
  TTileMeta Meta;

  // What PlaceBand has done: bands placed, the rows they held, and the
  // height of the first, which every band but the last shares.
  int Placed = 0;
  int RowsPlaced = 0;
  int FirstRows = 0;
};

}  // namespace skewpave
