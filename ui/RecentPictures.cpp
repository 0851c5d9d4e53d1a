#include "RecentPictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace skewpave {

namespace {

const QString FilesKey = QStringLiteral("Recent/Pictures");
const QString FolderKey = QStringLiteral("Recent/Folder");

// Byte for byte: a name that is not in the locale's encoding would not
// survive a round trip through QString.
QByteArray Absolute(const QByteArray& File) {
  if (QFileInfo(QFile::decodeName(File)).isAbsolute()) return File;
  return QFile::encodeName(QDir::currentPath()) + '/' + File;
}

}  // namespace

TRecentPictures::TRecentPictures()
    : Settings(new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Skewpave"),
                             QStringLiteral("Skewpave"))),
      Owned(true) {}

TRecentPictures::TRecentPictures(QSettings* Store) : Settings(Store), Owned(false) {}

TRecentPictures::~TRecentPictures() {
  if (Owned) delete Settings;
}

void TRecentPictures::Opened(const QByteArray& File) {
  const QByteArray Name = Absolute(File);
  QList<QByteArray> Kept = Files();
  Kept.removeAll(Name);
  Kept.prepend(Name);
  Store(Kept);
  // The folder as a dialog takes it.
  Settings->setValue(FolderKey, QFileInfo(QFile::decodeName(Name)).absolutePath());
  Settings->sync();
}

void TRecentPictures::Forget(const QByteArray& File) {
  QList<QByteArray> Kept = Files();
  if (Kept.removeAll(Absolute(File)) == 0) return;
  Store(Kept);
  Settings->sync();
}

QList<QByteArray> TRecentPictures::Files() const {
  QList<QByteArray> Kept;
  const QVariantList Stored = Settings->value(FilesKey).toList();
  for (const QVariant& Item : Stored) {
    const QByteArray Name = Item.toByteArray();
    // What another program or version wrote there is taken only as far
    // as it makes sense.
    if (!Name.isEmpty() && QFileInfo(QFile::decodeName(Name)).isAbsolute() && !Kept.contains(Name) &&
        Kept.size() < MaxCount)
      Kept << Name;
  }
  return Kept;
}

QString TRecentPictures::LastFolder() const { return Settings->value(FolderKey).toString(); }

void TRecentPictures::Store(const QList<QByteArray>& Files) {
  QVariantList Stored;
  for (const QByteArray& Name : Files.mid(0, MaxCount)) Stored << QVariant(Name);
  Settings->setValue(FilesKey, Stored);
}

}  // namespace skewpave
