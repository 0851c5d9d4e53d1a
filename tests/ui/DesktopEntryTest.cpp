#include <QFile>
#include <QImageReader>
#include <QTest>

#include "decode/PictureFormat.h"

namespace {

// The values of Key in the [Desktop Entry] group, split at ';'.
QStringList EntryList(const QString& FileName, const QString& Key) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  const QString Prefix = Key + QLatin1Char('=');
  while (!File.atEnd()) {
    const QString Line = QString::fromUtf8(File.readLine()).trimmed();
    if (Line.startsWith(Prefix)) return Line.mid(Prefix.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  }
  return {};
}

}  // namespace

// The desktop entry offers the program for exactly the kinds of picture
// the loader accepts, each of which Qt can decode here.
class TDesktopEntryTest : public QObject {
  Q_OBJECT

 private slots:
  void mimeTypesAreReadable();
};

void TDesktopEntryTest::mimeTypesAreReadable() {
  const QStringList Types = EntryList(QStringLiteral(SKEWPAVE_DESKTOP_ENTRY), QStringLiteral("MimeType"));
  QStringList Accepted;
  for (const skewpave::TPictureFormat& Format : skewpave::TPictureFormat::Accepted())
    for (const std::string& Type : Format.MimeTypes) Accepted << QString::fromStdString(Type);
  QStringList Sorted = Types;
  Sorted.sort();
  Accepted.sort();
  QCOMPARE(Sorted, Accepted);
  const QList<QByteArray> Readable = QImageReader::supportedMimeTypes();
  for (const QString& Type : Types) QVERIFY2(Readable.contains(Type.toLatin1()), qPrintable(Type));
  QStringList Once = Types;
  QCOMPARE(Once.removeDuplicates(), 0);
}

QTEST_MAIN(TDesktopEntryTest)
#include "DesktopEntryTest.moc"
