#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace skewpave {

// Fonts for the Japanese texts of the windows. The forms name the fonts
// they were designed with ("ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝");
// where those are missing, the text falls back first to installed fonts of
// the same style (gothic or mincho, fixed or proportional pitch), then to
// any installed font that covers Japanese, so that no text shows as
// missing-glyph boxes. Sizes are in pixels, as the forms give them.
class TJapaneseFont {
 public:
  static QFont Make(const QString& Family, int PixelSize);

  // The families tried, in order: Family itself, then those of the
  // fallbacks that are installed.
  static QStringList Families(const QString& Family);
};

}  // namespace skewpave
