#include "PictureFilters.h"

#include <algorithm>

#include "picture/PictureFormat.h"

namespace skewpave {

namespace {

QString Filter(const QString& Label, QStringList Extensions) {
  std::sort(Extensions.begin(), Extensions.end());
  for (QString& Extension : Extensions) Extension.prepend(QStringLiteral("*."));
  return Label + QStringLiteral("ファイル (") + Extensions.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QStringList ExtensionsOf(const TPictureFormat& Format) {
  QStringList Extensions;
  for (const std::string& Extension : Format.Extensions) Extensions << QString::fromStdString(Extension);
  return Extensions;
}

}  // namespace

QString TPictureFilters::Bmp() { return QStringLiteral("BMPファイル (*.bmp)"); }

QString TPictureFilters::Png() { return QStringLiteral("PNGファイル (*.png)"); }

QString TPictureFilters::AllPictures() {
  QStringList All;
  for (const TPictureFormat& Format : TPictureFormat::Accepted()) All << ExtensionsOf(Format);
  return Filter(QStringLiteral("画像"), All);
}

QStringList TPictureFilters::Open() {
  QStringList Each;
  for (const TPictureFormat& Format : TPictureFormat::Accepted())
    if (Format.Name != "BMP") Each << Filter(QString::fromStdString(Format.Name).toUpper(), ExtensionsOf(Format));
  std::sort(Each.begin(), Each.end());
  return QStringList{AllPictures(), Bmp()} + Each;
}

QStringList TPictureFilters::Save() { return {Bmp(), Png()}; }

}  // namespace skewpave
