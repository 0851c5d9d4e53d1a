/*
 * Chooses Japanese or English for a locale and installs the matching translators in the
 * application. Installed holds one list shared by all calls, so a later Install first removes what
 * the earlier one added, then sets the default locale and loads the new catalogues.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

// The catalogues are compiled into this static library; naming their
// resource keeps the linker from leaving it out of the program.
static void EmbedCatalogues() { Q_INIT_RESOURCE(skewpave_catalogues); }

namespace skewpave {

namespace {

// The application, as parent, deletes its translators with itself; the QPointers then turn null,
// so a later Install does not delete them twice.
QList<QPointer<QTranslator>>& Installed() {
  static QList<QPointer<QTranslator>> Translators;
  return Translators;
}

}  // namespace

bool TTranslations::IsJapanese(const QLocale& Locale) {
  const QStringList Languages = Locale.uiLanguages();
  const QString First = Languages.isEmpty() ? Locale.name() : Languages.first();
  // A locale with English formats but Japanese as its first interface language counts as Japanese
  // too.
  return Locale.language() == QLocale::Japanese || First.startsWith(QStringLiteral("ja"));
}

bool TTranslations::Install(QCoreApplication& App) { return Install(App, QLocale::system()); }

bool TTranslations::Install(QCoreApplication& App, const QLocale& Locale) {
  EmbedCatalogues();
  for (const QPointer<QTranslator>& Old : Installed())
    if (Old) {
      QCoreApplication::removeTranslator(Old);
      delete Old.data();
    }
  Installed().clear();
  const bool Japanese = IsJapanese(Locale);
  if (Japanese) {
    const QLocale Ja(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(Ja);
    auto* Qt = new QTranslator(&App);
    if (Qt->load(Ja, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(Qt);
      Installed() << Qt;
    } else {
      delete Qt;
    }
  } else {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  auto* Own = new QTranslator(&App);
  if (!Own->load(Japanese ? QStringLiteral(":/translations/skewpave_ja.qm")
                          : QStringLiteral(":/translations/skewpave_en.qm"))) {
    delete Own;
    // The new default locale and any Qt translator just installed stay in place on this path.
    return false;
  }
  // Qt searches the translator installed last first, so the program's own texts take precedence
  // over Qt's.
  QCoreApplication::installTranslator(Own);
  Installed() << Own;
  return true;
}

}  // namespace skewpave
