/*
 * Builds the dialogs' name filters: Filter turns a label and its extensions into one entry, from
 * fixed lists for the single formats and from TPictureFormat::Accepted() for AllPictures and the
 * rest of Open.
 */
#include "PictureFilters.h"

#include <algorithm>

#include <QCoreApplication>

#include "decode/PictureFormat.h"

namespace skewpave {

namespace {

QString Tr(const char* Text) { return QCoreApplication::translate("skewpave::TPictureFilters", Text); }

QString Filter(const QString& Label, QStringList Extensions) {
  // Sorted, so that the text does not depend on the order given: jpg, jpeg gives "*.jpeg *.jpg".
  std::sort(Extensions.begin(), Extensions.end());
  for (QString& Extension : Extensions) Extension.prepend(QStringLiteral("*."));
  // Both values go into one arg call, so that a %2 inside Label would stay as text.
  return Tr(QT_TRANSLATE_NOOP("skewpave::TPictureFilters", "%1ファイル (%2)")).arg(Label, Extensions.join(QLatin1Char(' ')));
}

QStringList ExtensionsOf(const TPictureFormat& Format) {
  QStringList Extensions;
  for (const std::string& Extension : Format.Extensions) Extensions << QString::fromStdString(Extension);
  return Extensions;
}

}  // namespace

QString TPictureFilters::Bmp() { return Filter(QStringLiteral("BMP"), {QStringLiteral("bmp")}); }

QString TPictureFilters::Png() { return Filter(QStringLiteral("PNG"), {QStringLiteral("png")}); }

QString TPictureFilters::Tiff() {
  return Filter(QStringLiteral("TIFF"), {QStringLiteral("tif"), QStringLiteral("tiff")});
}

QString TPictureFilters::Webp() { return Filter(QStringLiteral("WebP"), {QStringLiteral("webp")}); }

QString TPictureFilters::Jpeg() {
  return Filter(QStringLiteral("JPEG"), {QStringLiteral("jpeg"), QStringLiteral("jpg")});
}

QString TPictureFilters::AllPictures() {
  QStringList All;
  for (const TPictureFormat& Format : TPictureFormat::Accepted()) All << ExtensionsOf(Format);
  return Filter(Tr(QT_TRANSLATE_NOOP("skewpave::TPictureFilters", "画像")), All);
}

QStringList TPictureFilters::Open() {
  QStringList Each;
  // BMP is skipped here by its exact name, as Bmp() puts it in by hand below.
  for (const TPictureFormat& Format : TPictureFormat::Accepted())
    if (Format.Name != "BMP") Each << Filter(QString::fromStdString(Format.Name).toUpper(), ExtensionsOf(Format));
  // Sorted before the other two are put in front, so that AllPictures and Bmp keep the first
  // places.
  std::sort(Each.begin(), Each.end());
  return QStringList{AllPictures(), Bmp()} + Each;
}

QStringList TPictureFilters::Save() { return {Bmp(), Png(), Tiff(), Webp(), Jpeg()}; }

}  // namespace skewpave
