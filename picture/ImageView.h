#pragma once

#include <QImage>

#include "geometry/PixelBuffer.h"

namespace skewpave {

// A read-only QImage over Buffer's pixels (0xAARRGGBB, Format_ARGB32),
// without a copy, for drawing and writing; a null image for an empty
// buffer. Buffer must outlive the view and keep its size while it is used.
QImage ImageView(const TPixelBuffer& Buffer);

}  // namespace skewpave
