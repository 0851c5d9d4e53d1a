/*
 * Turns a picture's ICC profile into a colour space and converts images from it for drawing.
 */
#include "ScreenColours.h"

#include <QByteArray>

namespace skewpave {

QColorSpace TScreenColours::SourceOf(const TPictureMeta& Meta) {
  if (Meta.Profile.empty()) return {};
  const QColorSpace Space = QColorSpace::fromIccProfile(
      QByteArray(reinterpret_cast<const char*>(Meta.Profile.data()), static_cast<qsizetype>(Meta.Profile.size())));
  if (!Space.isValid() || Space == QColorSpace(QColorSpace::SRgb)) return {};
  return Space;
}

void TScreenColours::ToScreen(QImage& Image, const QColorSpace& Source) {
  if (!Source.isValid() || Image.isNull()) return;
  // Setting the space only labels the pixels; the conversion below reads that label as its
  // starting point.
  Image.setColorSpace(Source);
  Image.convertToColorSpace(QColorSpace::SRgb);
}

}  // namespace skewpave
