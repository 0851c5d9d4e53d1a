#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TileEncoder.h"
#include "TileMeta.h"

struct WebPPicture;

namespace skewpave {

// A tile as a WebP file through libwebp: lossless by default (every
// pixel kept, and the colour of fully transparent pixels too), or lossy
// at a Quality of 0 to 100. The meta's profile goes into an ICCP chunk
// and its resolution into an EXIF chunk (XResolution, YResolution and
// ResolutionUnit inch, as rationals), beside the image in an extended
// file (libwebpmux); with neither, the file is the plain image.
//
// Model: libwebp encodes a whole picture at once, so EncodeBand only
// copies its rows into a buffer of the whole tile (bands come on any
// thread in any order, each writing its own rows), PlaceBand has nothing
// to place, and Tail encodes once every band is in and gives the whole
// file. The tile's pixels and libwebp's working memory are held until
// then: TTileLimits::WebpEncodeBytes bounds them, and the tile saver
// refuses a tile that would pass TTileLimits::MaxWebpEncodeBytes. Width
// and Height must be 1 to MaxWebpSide and Quality 0 to 100
// (std::invalid_argument); libwebp's failures become std::runtime_error,
// or std::bad_alloc where it ran out of memory.
class TWebpEncoder : public TTileEncoder {
 public:
  // Told how much of the encode is done, in percent; returns false to
  // stop it.
  using TEncodeProgress = std::function<bool(int Percent)>;
  // libwebp's effort for a lossless tile, 0 to 100.
  static constexpr int LosslessEffort = 50;

  TWebpEncoder(int Width, int Height, const TTileMeta& Meta = {}, std::optional<int> Quality = std::nullopt,
               TEncodeProgress Progress = {});
  ~TWebpEncoder() override;
  TWebpEncoder(const TWebpEncoder&) = delete;
  TWebpEncoder& operator=(const TWebpEncoder&) = delete;

  bool BottomUp() const override { return false; }
  // Holds the whole tile before anything is encoded (std::bad_alloc
  // where there is no room for it); there is nothing to write yet.
  std::string Head() override;
  void EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool Last, TEncodedBand& Out) const override;
  void PlaceBand(const TEncodedBand&, const TPut&) override {}
  // The whole file; empty once Progress said stop (Stopped).
  std::string Tail() override;
  bool Stopped() const { return WasStopped; }

  // The EXIF block (TIFF's structure, little-endian) that says a
  // resolution of XDpi by YDpi pixels per inch.
  static std::string ResolutionExif(double XDpi, double YDpi);

 private:
  int W;
  int H;
  std::optional<int> Quality;
  TTileMeta Meta;
  TEncodeProgress Progress;
  std::mutex Reporting;
  bool WasStopped = false;
  std::unique_ptr<std::uint32_t[]> Pixels;

  static int Report(int Percent, const WebPPicture* Picture);
};

}  // namespace skewpave
