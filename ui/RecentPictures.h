#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QSettings;

namespace skewpave {

// The pictures opened last, most recent first, and the folder of the last
// one, kept between runs in the program's settings (QSettings: on Linux
// under $XDG_CONFIG_HOME, else ~/.config). Names are kept as the bytes
// the file system has them, absolute, whatever their encoding.
class TRecentPictures {
 public:
  static constexpr int MaxCount = 10;

  // The program's own settings ("Skewpave/Skewpave.conf").
  TRecentPictures();
  // Those of Store; not owned.
  explicit TRecentPictures(QSettings* Store);
  ~TRecentPictures();
  TRecentPictures(const TRecentPictures&) = delete;
  TRecentPictures& operator=(const TRecentPictures&) = delete;

  // File was opened: first in the list, once, its folder the last folder.
  void Opened(const QByteArray& File);
  // File is no longer offered (it has gone).
  void Forget(const QByteArray& File);
  QList<QByteArray> Files() const;
  // Empty until a picture has been opened.
  QString LastFolder() const;

 private:
  void Store(const QList<QByteArray>& Files);

  QSettings* Settings;
  bool Owned;
};

}  // namespace skewpave
