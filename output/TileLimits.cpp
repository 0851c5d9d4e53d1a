#include "TileLimits.h"

#include <algorithm>

namespace skewpave {

std::uint64_t TTileLimits::BmpFileBytes(int Width, int Height, bool Alpha) {
  return BmpHeadBytes(Alpha) + BmpStride(Width, Alpha) * static_cast<std::uint64_t>(Height);
}

std::uint64_t TTileLimits::BmpStride(int Width, bool Alpha) {
  return (static_cast<std::uint64_t>(Width) * (Alpha ? 32 : 24) + 31) / 32 * 4;
}

std::optional<std::string> TTileLimits::BmpTileProblem(int Width, int Height, bool Alpha) {
  if (BmpFileBytes(Width, Height, Alpha) <= MaxBmpFileBytes) return std::nullopt;
  return "a tile of " + std::to_string(Width) + " × " + std::to_string(Height) +
         " pixels is too large for a BMP file (at most " + std::to_string(MaxBmpFileBytes) +
         " bytes); save it as PNG (a name ending in .png) instead";
}

int TTileLimits::TiffRowsPerStrip(std::int64_t Width) {
  return static_cast<int>(std::max<std::int64_t>(1, TiffStripPixels / std::max<std::int64_t>(1, Width)));
}

std::uint64_t TTileLimits::TiffFileBound(std::int64_t Width, std::int64_t Height, bool Alpha,
                                         std::uint64_t ProfileBytes, bool Wide) {
  const auto W = static_cast<std::uint64_t>(std::max<std::int64_t>(0, Width));
  const auto H = static_cast<std::uint64_t>(std::max<std::int64_t>(0, Height));
  const auto Rows = static_cast<std::uint64_t>(TiffRowsPerStrip(Width));
  const std::uint64_t Strips = (H + Rows - 1) / Rows;
  const std::uint64_t Raw = W * H * (Alpha ? 4 : 3) * (Wide ? 2 : 1);
  // A stored strip is blocks of at least 65532 bytes (65528 of 16-bit
  // samples; the last one shorter) behind 5 bytes each, then an empty
  // final block. Each strip has a zlib header and Adler-32 (6 bytes), and
  // the directory two 8-byte entries (offset and length) at most, beside
  // its fixed part, the profile and the padding that keeps each part on
  // an even offset.
  const std::uint64_t Blocks = Raw / (Wide ? 65528 : 65532) + 2 * Strips;
  return 16 + Raw + 5 * Blocks + 6 * Strips + 16 * Strips + ProfileBytes + 4096;
}

bool TTileLimits::TiffNeedsBig(std::int64_t Width, std::int64_t Height, bool Alpha, std::uint64_t ProfileBytes,
                               bool Wide) {
  return TiffFileBound(Width, Height, Alpha, ProfileBytes, Wide) > MaxClassicTiffBytes;
}

std::optional<std::string> TTileLimits::TiffTileProblem(std::int64_t Width, std::int64_t Height) {
  if (static_cast<std::uint64_t>(std::max(Width, Height)) <= MaxTiffSide) return std::nullopt;
  return "a tile of " + std::to_string(Width) + " × " + std::to_string(Height) +
         " pixels is too large for a TIFF file (at most " + std::to_string(MaxTiffSide) + " pixels a side)";
}

namespace {

std::string SizeText(std::int64_t Width, std::int64_t Height) {
  return std::to_string(Width) + " × " + std::to_string(Height);
}

}  // namespace

std::uint64_t TTileLimits::WebpEncodeBytes(std::int64_t Width, std::int64_t Height, bool Lossless, bool Alpha) {
  const auto Pixels = static_cast<std::uint64_t>(std::max<std::int64_t>(0, Width)) *
                      static_cast<std::uint64_t>(std::max<std::int64_t>(0, Height));
  // libwebp's own beside the tile's four bytes a pixel and the file's
  // (noise takes four bytes a pixel and a little more).
  const std::uint64_t Working = Lossless ? 31 : Alpha ? 50 : 22;
  return Pixels * (4 + Working + 5) + (std::uint64_t{16} << 20);
}

std::optional<std::string> TTileLimits::WebpTileProblem(std::int64_t Width, std::int64_t Height, bool Lossless,
                                                        bool Alpha) {
  if (std::max(Width, Height) > MaxWebpSide)
    return "WebP holds at most " + std::to_string(MaxWebpSide) + " pixels a side, and the tile is " +
           SizeText(Width, Height) + ": choose a smaller tile, or save it as PNG or TIFF";
  const std::uint64_t Bytes = WebpEncodeBytes(Width, Height, Lossless, Alpha);
  if (Bytes <= MaxWebpEncodeBytes) return std::nullopt;
  const auto Mib = [](std::uint64_t B) { return std::to_string((B + (1 << 20) - 1) >> 20); };
  return "a " + SizeText(Width, Height) + " tile takes about " + Mib(Bytes) + " MiB to encode as " +
         (Lossless ? "lossless" : "lossy") + " WebP, which holds the whole tile in memory, and at most " +
         Mib(MaxWebpEncodeBytes) + " MiB are allowed: choose a smaller tile, or save it as PNG or TIFF";
}

std::optional<std::string> TTileLimits::JpegTileProblem(std::int64_t Width, std::int64_t Height) {
  if (std::max(Width, Height) <= MaxJpegSide) return std::nullopt;
  return "JPEG holds at most " + std::to_string(MaxJpegSide) + " pixels a side, and the tile is " +
         SizeText(Width, Height) + ": choose a smaller tile, or save it as PNG or TIFF";
}

}  // namespace skewpave
