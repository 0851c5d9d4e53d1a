#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace skewpave {

bool TTranslations::Install(QCoreApplication& App) {
  const QLocale Japanese(QLocale::Japanese, QLocale::Japan);
  QLocale::setDefault(Japanese);
  auto* Qt = new QTranslator(&App);
  if (Qt->load(Japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(Qt);
  auto* Own = new QTranslator(&App);
  if (!Own->load(QStringLiteral(":/translations/skewpave_ja.qm"))) return false;
  QCoreApplication::installTranslator(Own);
  return true;
}

}  // namespace skewpave
