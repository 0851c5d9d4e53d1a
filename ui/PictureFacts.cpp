/*
 * Puts a picture's metadata into words, one entry each for colour profile, resolution and
 * orientation, and one for depth when Wide is set, joined by line breaks. Nothing is kept between
 * calls: the texts are only marked where they stand, and Tr looks them up at each call, so the
 * result follows the translator then installed.
 */
#include "PictureFacts.h"

#include <cmath>

#include <QCoreApplication>
#include <QStringList>

#include "decode/IccProfile.h"

namespace skewpave {

namespace {

// The window's texts, in its translation context (marked where they are
// written, for the catalogue).
QString Tr(const char* Text) { return QCoreApplication::translate("skewpave::TMainFm", Text); }

}  // namespace

QString TPictureFacts::Hint(const TPictureMeta& Meta, bool Wide) {
  QStringList Lines;
  // An embedded profile takes precedence over the Srgb flag, which counts only when there is no
  // profile.
  if (!Meta.Profile.empty()) {
    const QString Name = QString::fromStdString(ProfileDescription(Meta.Profile));
    Lines << (Name.isEmpty() ? Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Colour profile: embedded, without a name"))
                             : Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Colour profile: %1")).arg(Name));
  } else if (Meta.Srgb) {
    Lines << Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Colour profile: sRGB"));
  } else {
    Lines << Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Colour profile: none (shown as sRGB)"));
  }
  // The values are shown with two decimals, so densities less than 0.005 apart are given as one:
  // 72.001 and 72.004 read "72.00", while 72 and 96 read "72.00 × 96.00".
  if (Meta.HasResolution())
    Lines
        << (std::abs(Meta.XDpi - Meta.YDpi) < 0.005
                ? Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Resolution: %1 pixels per inch")).arg(Meta.XDpi, 0, 'f', 2)
                : Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Resolution: %1 × %2 pixels per inch"))
                      .arg(Meta.XDpi, 0, 'f', 2)
                      .arg(Meta.YDpi, 0, 'f', 2));
  else
    Lines << Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Resolution: not given"));
  // In the order of the EXIF orientation values 1 to 8, so value 6 is at index 5, a quarter
  // clockwise. Reordering the entries would change their meaning.
  static const char* const Turns[] = {
      QT_TRANSLATE_NOOP("skewpave::TMainFm", "as stored"),
      QT_TRANSLATE_NOOP("skewpave::TMainFm", "mirrored left to right"),
      QT_TRANSLATE_NOOP("skewpave::TMainFm", "turned half round"),
      QT_TRANSLATE_NOOP("skewpave::TMainFm", "mirrored top to bottom"),
      QT_TRANSLATE_NOOP("skewpave::TMainFm", "mirrored over its diagonal"),
      QT_TRANSLATE_NOOP("skewpave::TMainFm", "turned a quarter clockwise"),
      QT_TRANSLATE_NOOP("skewpave::TMainFm", "mirrored over its other diagonal"),
      QT_TRANSLATE_NOOP("skewpave::TMainFm", "turned a quarter anticlockwise"),
  };
  // A value outside 1 to 8 counts as 1, "as stored", which keeps the index below within the table.
  const int Applied = Meta.Applied >= 1 && Meta.Applied <= 8 ? Meta.Applied : 1;
  // With Orientation 6 and Applied 1, the text names the quarter turn but says the picture is
  // shown as stored; with both at 6 it names just the turn.
  if (Meta.Orientation != 1 && Applied == 1)
    Lines << Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Orientation: %1 by its file, shown as stored"))
                 .arg(Tr(Turns[Meta.Orientation - 1]));
  else
    Lines << Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Orientation: %1")).arg(Tr(Turns[Applied - 1]));
  if (Wide) Lines << Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Depth: 16 bits a channel (shown with 8)"));
  return Lines.join(QLatin1Char('\n'));
}

}  // namespace skewpave
