#include "PictureFilters.h"

#include <algorithm>

#include <QByteArray>
#include <QImageReader>
#include <QList>
#include <QSet>

namespace skewpave {

namespace {

QString Filter(const QString& Label, QStringList Extensions) {
  std::sort(Extensions.begin(), Extensions.end());
  for (QString& Extension : Extensions) Extension.prepend(QStringLiteral("*."));
  return Label + QStringLiteral("ファイル (") + Extensions.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// A format's longest name is its common one: "jpeg" rather than "jpg",
// "tiff" rather than "tif".
QString LabelOf(const QStringList& Extensions) {
  QString Label;
  for (const QString& Extension : Extensions)
    if (Extension.size() > Label.size()) Label = Extension;
  return Label.toUpper();
}

}  // namespace

QString TPictureFilters::Bmp() { return QStringLiteral("BMPファイル (*.bmp)"); }

QString TPictureFilters::Png() { return QStringLiteral("PNGファイル (*.png)"); }

QStringList TPictureFilters::Open() {
  QStringList All;
  for (const QByteArray& Format : QImageReader::supportedImageFormats()) All << QString::fromLatin1(Format).toLower();
  All.removeDuplicates();

  // One group of extensions per MIME type, then any extension no MIME type
  // claims on its own.
  QList<QStringList> Groups;
  QSet<QString> Grouped;
  for (const QByteArray& Mime : QImageReader::supportedMimeTypes()) {
    QStringList Group;
    for (const QByteArray& Format : QImageReader::imageFormatsForMimeType(Mime)) {
      const QString Extension = QString::fromLatin1(Format).toLower();
      if (All.contains(Extension) && !Grouped.contains(Extension)) Group << Extension;
    }
    for (const QString& Extension : Group) Grouped.insert(Extension);
    if (!Group.isEmpty()) Groups << Group;
  }
  for (const QString& Extension : All)
    if (!Grouped.contains(Extension)) Groups << QStringList{Extension};

  QStringList Each;
  for (const QStringList& Group : Groups)
    if (!Group.contains(QStringLiteral("bmp"))) Each << Filter(LabelOf(Group), Group);
  std::sort(Each.begin(), Each.end());

  QStringList Filters{Bmp()};
  if (!All.isEmpty()) Filters << Filter(QStringLiteral("画像"), All);
  return Filters + Each;
}

QStringList TPictureFilters::Save() { return {Bmp(), Png()}; }

}  // namespace skewpave
