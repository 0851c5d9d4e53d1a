#pragma once

#include <QColorSpace>
#include <QImage>

#include "decode/PictureMeta.h"

namespace skewpave {

// What the window draws is converted from the picture's colour profile
// to sRGB, the screen's assumed space, so that a picture in a wider
// space (Adobe RGB, Display P3) shows as other colour-managed viewers
// show it. Files are never converted: saved and copied tiles keep the
// picture's own pixels and profile.
struct TScreenColours {
  // The space to convert from: invalid (nothing to convert) for a picture
  // without a profile, with one Qt cannot read, or with an sRGB one.
  static QColorSpace SourceOf(const TPictureMeta& Meta);
  // Converts Image in place from Source to sRGB; nothing where Source is
  // invalid or Image null.
  static void ToScreen(QImage& Image, const QColorSpace& Source);
};

}  // namespace skewpave
