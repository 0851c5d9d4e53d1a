#pragma once

#include <cstdint>
#include <stop_token>

#include <QImage>
#include <QSize>

#include "geometry/PixelBuffer.h"

namespace skewpave {

// The picture panel's image of a picture of any size, made straight from
// the picture's pixels: no copy of the picture in another format, at
// another size or premultiplied is ever made, so a photo of hundreds of
// megapixels is shown within its own bytes. Seen at 1/Step, a pixel
// stands for a Step x Step block of the picture (smaller at the right
// and bottom edges) and is the exact average of the block's pixels,
// weighted by their alpha so that the colour of a transparent pixel does
// not bleed into its neighbours: alpha is the mean alpha, each colour
// the sum of alpha x colour over the sum of alpha (the plain mean where
// the whole block is transparent), each rounded to nearest. A wide
// picture (16 bits a channel) is averaged at 16 bits and each mean then
// narrowed to 8 for the screen. Rows are made in bands on all cores.
class TPictureScaler {
 public:
  // ceil(Width / Step) x ceil(Height / Step).
  static QSize ScaledSize(const TPixelBuffer& Picture, int Step);

  // The picture at 1/Step (1 or more) as a Format_ARGB32 image; a null
  // image when Stop is requested before it is made, or when the picture
  // is empty. Throws std::bad_alloc.
  static QImage Scaled(const TPixelBuffer& Picture, int Step, std::stop_token Stop = {});

  // Rows FirstRow to LastRow (exclusive) of the picture at 1/Step, into
  // the rows of Bits (32-bit pixels, BytesPerLine apart; row FirstRow
  // first). Stops between rows once Stop is requested.
  static void ScaleRows(const TPixelBuffer& Picture, int Step, int FirstRow, int LastRow, uchar* Bits,
                        qsizetype BytesPerLine, const std::stop_token& Stop = {});

  // A 16-bit channel on the screen's 8 bits, to nearest.
  static constexpr std::uint32_t Narrow(std::uint32_t Channel) { return (Channel * 255 + 32767) / 65535; }
  // A wide pixel (0xAAAARRRRGGGGBBBB) as a 32-bit one (0xAARRGGBB).
  static constexpr std::uint32_t Narrow(std::uint64_t Pixel) {
    return Narrow(static_cast<std::uint32_t>(Pixel >> 48)) << 24 |
           Narrow(static_cast<std::uint32_t>(Pixel >> 32 & 0xFFFF)) << 16 |
           Narrow(static_cast<std::uint32_t>(Pixel >> 16 & 0xFFFF)) << 8 |
           Narrow(static_cast<std::uint32_t>(Pixel & 0xFFFF));
  }

  // Pictures of at most this many pixels are scaled at once on the
  // window's thread (a few milliseconds); larger ones off it.
  static constexpr long long AtOnce = 4LL << 20;
};

}  // namespace skewpave
