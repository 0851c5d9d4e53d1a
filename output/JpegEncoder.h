#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "TileEncoder.h"
#include "TileMeta.h"

namespace skewpave {

// A tile as a baseline JPEG file through libjpeg-turbo: YCbCr at full
// resolution in every channel (4:4:4, so that the pattern's sharp edges
// keep their colour), the accurate integer DCT, the quality's standard
// tables, and the standard Huffman tables (optimised ones would have
// libjpeg hold the whole tile's coefficients until the end; the file is
// a few per cent larger instead). The file is lossy: no pixel is kept
// exactly. The meta's profile goes into APP2 ICC_PROFILE markers (split
// at 65519 bytes a marker), its resolution into the JFIF header in dots
// per inch, each rounded to a whole number (none where either rounds
// past 65535 or to nothing).
//
// JPEG holds no alpha: a tile's alpha is dropped, or, with a Flatten
// colour (0xRRGGBB), each pixel is laid over that colour by its alpha
// first. The tile saver refuses a tile with transparency where no
// colour is given, so that nothing vanishes unasked.
//
// Model: EncodeBand, on any thread, only lays the band's rows out as the
// compressor takes them (flattened where asked); PlaceBand compresses
// them on the writer's thread, in file order, and hands on the bytes
// libjpeg has made so far, so that the tile streams through in a
// compressor's few rows of state. libjpeg's failures become
// std::runtime_error; Width and Height must be 1 to MaxJpegSide (see
// TTileLimits) and Quality 0 to 100, else std::invalid_argument.
class TJpegEncoder : public TTileEncoder {
 public:
  static constexpr int DefaultQuality = 92;

  TJpegEncoder(int Width, int Height, const TTileMeta& Meta = {}, int Quality = DefaultQuality,
               std::optional<std::uint32_t> Flatten = std::nullopt);
  ~TJpegEncoder() override;
  TJpegEncoder(const TJpegEncoder&) = delete;
  TJpegEncoder& operator=(const TJpegEncoder&) = delete;

  bool BottomUp() const override { return false; }
  std::string Head() override;
  void EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool Last, TEncodedBand& Out) const override;
  void PlaceBand(const TEncodedBand& Band, const TPut& Put) override;
  std::string Tail() override;

  // What a pixel of straight alpha shows laid over Background (0xRRGGBB):
  // each channel C * A + B * (255 - A), divided by 255 and rounded; opaque.
  static std::uint32_t Flattened(std::uint32_t Pixel, std::uint32_t Background);

  struct TState;

 private:
  int W;
  int H;
  int Quality;
  std::optional<std::uint32_t> Flatten;
  TTileMeta Meta;
  std::unique_ptr<TState> State;
};

}  // namespace skewpave
