/*
 * Lends a pixel buffer's memory to Qt as an image.
 */
#include "ImageView.h"

namespace skewpave {

QImage ImageView(const TPixelBuffer& Buffer) {
  if (Buffer.IsEmpty()) return QImage();
  // Given const data, Qt copies before modifying; rows are unpadded, so width 3 strides 12 bytes.
  return QImage(reinterpret_cast<const uchar*>(Buffer.Bits()), Buffer.Width(), Buffer.Height(),
                static_cast<qsizetype>(Buffer.Width()) * 4, QImage::Format_ARGB32);
}

}  // namespace skewpave
