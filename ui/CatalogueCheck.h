#pragma once

#include <QStringList>

class QString;
class QTranslator;

namespace skewpave {

// A built catalogue held against the translation source it was built
// from, and that source against the texts the code and the forms hold
// now (a fresh lupdate scan): each of those must be in the source, since
// a text changed in the code and not in its catalogue is shown
// untranslated. The window leaves a text as the code or the form writes it only
// where that text is already in the catalogue's language (a Japanese text
// in the Japanese catalogue, any other text in the English one), so every
// other text of the source must have a finished translation, and the
// built catalogue must give exactly that translation. A catalogue cut
// short, left out or built from a source with a text still to translate
// then fails the build instead of showing the window half in the other
// language. Plural forms are not used by the window and are reported as
// such rather than checked.
class TCatalogueCheck {
 public:
  // What is wrong with Built, made of the translation source at
  // SourcePath, one line a fault; empty when nothing is. ScanPath, when
  // given, is a translation source lupdate made afresh from the code.
  static QStringList Faults(const QString& SourcePath, const QTranslator& Built, const QString& ScanPath = {});
  // Whether Text holds Japanese script (kana, kanji, full- or half-width
  // forms), the window's other language.
  static bool IsJapanese(const QString& Text);
};

}  // namespace skewpave
