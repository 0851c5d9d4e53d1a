#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace skewpave {

// What a tile file may hold, each format by its own fields. A BMP file
// keeps its own size in a 32-bit field, so no tile saved as one may
// exceed MaxBmpFileBytes (4 GiB less a byte); PNG has no such limit. A
// TIFF file points at its parts with 32-bit offsets, so one that could
// pass MaxClassicTiffBytes is written as BigTIFF (64-bit offsets), which
// no tile comes near; its sides are 32-bit fields (MaxTiffSide), more
// than a tile's. WebP's sides are 14-bit fields, and its encoder holds
// the whole tile; JPEG's are 16-bit. A check gives nothing for a size that is fine, else the
// reason in words for a user, without a file name.
class TTileLimits {
 public:
  static constexpr std::uint64_t MaxBmpFileBytes = 4294967295;

  // Bytes of the BMP file of a Width x Height tile, and of each of its
  // rows: 24-bit (three bytes a pixel, padded to a multiple of four), or
  // with Alpha 32-bit behind the longer header that declares the alpha.
  static std::uint64_t BmpFileBytes(int Width, int Height, bool Alpha = false);
  static std::uint64_t BmpStride(int Width, bool Alpha = false);
  static std::optional<std::string> BmpTileProblem(int Width, int Height, bool Alpha = false);
  // Bytes before a BMP file's pixels: the file header and the info
  // header (Windows 3's, or with Alpha version 5's, with its masks).
  static constexpr std::uint64_t BmpHeadBytes(bool Alpha) { return Alpha ? 14 + 124 : 14 + 40; }

  static constexpr std::uint64_t MaxClassicTiffBytes = 4294967295;
  static constexpr std::uint64_t MaxTiffSide = 4294967295;
  // A TIFF tile's strips hold this many pixels or fewer (whole rows, at
  // least one): enough for the deflater to find its matches, few enough
  // that a band of whole strips stays small whatever the number of cores.
  static constexpr std::int64_t TiffStripPixels = std::int64_t{1} << 16;
  static int TiffRowsPerStrip(std::int64_t Width);
  // The most bytes the TIFF file of a Width x Height tile can take,
  // whatever its pixels, with a profile of ProfileBytes: every strip's
  // deflate stream is at most its bytes stored (the encoder stores a strip
  // that deflating would grow), plus each strip's framing, the header and
  // the directory with its arrays. Wide: of 16-bit samples.
  static std::uint64_t TiffFileBound(std::int64_t Width, std::int64_t Height, bool Alpha, std::uint64_t ProfileBytes,
                                     bool Wide = false);
  // Whether that bound passes what classic TIFF's offsets reach: decided
  // from the size alone, before any pixel is encoded, so the choice never
  // depends on how well the pixels compress.
  static bool TiffNeedsBig(std::int64_t Width, std::int64_t Height, bool Alpha, std::uint64_t ProfileBytes,
                           bool Wide = false);
  static std::optional<std::string> TiffTileProblem(std::int64_t Width, std::int64_t Height);

  // WebP's sides are 14-bit fields.
  static constexpr int MaxWebpSide = 16383;
  // libwebp encodes a whole tile at once, which it holds in memory beside
  // the working data of its own: a tile is refused where the two would
  // pass this.
  static constexpr std::uint64_t MaxWebpEncodeBytes = std::uint64_t{2} << 30;
  // The most memory a WebP tile's encode takes: the tile's own four bytes
  // a pixel, libwebp's working memory and the file made, bounded by 40
  // bytes a pixel lossless, 31 lossy and 59 lossy with alpha (whose plane
  // is coded losslessly beside the colour), and 16 MiB. Measured on tiles
  // of noise, the costliest pixels, as the peak resident memory of a save
  // beyond the loaded picture (scripts/webp-memory.sh): 34, 21.5 and 47
  // bytes a pixel.
  static std::uint64_t WebpEncodeBytes(std::int64_t Width, std::int64_t Height, bool Lossless, bool Alpha);
  static std::optional<std::string> WebpTileProblem(std::int64_t Width, std::int64_t Height, bool Lossless = true,
                                                    bool Alpha = false);

  // A JPEG file's sides are 16-bit fields, and libjpeg takes up to 65500
  // of the 65535 they hold.
  static constexpr int MaxJpegSide = 65500;
  // A profile goes into at most 255 markers of 65519 bytes each.
  static constexpr std::size_t MaxJpegProfileBytes = std::size_t{255} * 65519;
  static std::optional<std::string> JpegTileProblem(std::int64_t Width, std::int64_t Height);
};

}  // namespace skewpave
