/*
 * Turns a requested font name into a QFont carrying an ordered list of families. The name alone
 * decides the style: two text tests pick one of four fallback lists, and Families() appends the
 * installed ones before any other Japanese font. Make() passes that list to Qt, which tries the
 * families in order.
 */
#include "JapaneseFont.h"

#include <QFontDatabase>

namespace skewpave {

namespace {

bool IsMincho(const QString& Family) {
  return Family.contains(QStringLiteral("明朝")) || Family.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive);
}

// "ＭＳ Ｐゴシック" and "MS PGothic" are proportional; "ＭＳ ゴシック" is not.
bool IsProportional(const QString& Family) {
  // The first test looks for the full-width letter; the other two need the space before the P, so
  // "MS Gothic" does not match.
  return Family.contains(QStringLiteral("Ｐ")) || Family.contains(QStringLiteral(" PGothic")) ||
         Family.contains(QStringLiteral(" PMincho"));
}

QStringList StyleFallbacks(bool Mincho, bool Proportional) {
  // The combined case must come first, because the tests after it look at one flag each.
  if (Mincho && Proportional)
    return {QStringLiteral("MS PMincho"), QStringLiteral("IPAPMincho"), QStringLiteral("IPAexMincho"),
            QStringLiteral("Noto Serif CJK JP"), QStringLiteral("TakaoPMincho")};
  if (Mincho)
    return {QStringLiteral("MS Mincho"), QStringLiteral("IPAMincho"), QStringLiteral("IPAexMincho"),
            QStringLiteral("Noto Serif CJK JP"), QStringLiteral("TakaoMincho")};
  if (Proportional)
    return {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
            QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic")};
  return {QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
          QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic")};
}

}  // namespace

QStringList TJapaneseFont::Families(const QString& Family) {
  // The requested name goes in without an installation check, so the list is never empty.
  QStringList Result{Family};
  const auto Add = [&Result](const QString& Candidate) {
    // The style list and the Japanese list can overlap; a family keeps its first, preferred place.
    if (!Result.contains(Candidate) && QFontDatabase::hasFamily(Candidate)) Result << Candidate;
  };
  for (const QString& Candidate : StyleFallbacks(IsMincho(Family), IsProportional(Family))) Add(Candidate);
  for (const QString& Candidate : QFontDatabase::families(QFontDatabase::Japanese)) Add(Candidate);
  return Result;
}

QFont TJapaneseFont::Make(const QString& Family, int PixelSize) {
  QFont Font;
  Font.setFamilies(Families(Family));
  Font.setPixelSize(PixelSize);
  Font.setStyleHint(IsMincho(Family) ? QFont::Serif : QFont::SansSerif);
  return Font;
}

}  // namespace skewpave
