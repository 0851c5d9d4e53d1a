#pragma once

#include <QStringList>

namespace skewpave {

// The name filters of the open and save dialogs. Opening offers BMP first
// (the default), then one filter holding every format the loader accepts
// (TPictureFormat), then one per format ("*.jpeg *.jpg"). Saving offers
// BMP first, then PNG. The filters only help the user find files: the
// loader picks the decoder by the chosen name's extension, whichever
// filter was shown.
class TPictureFilters {
 public:
  static QString Bmp();
  static QString Png();
  static QStringList Open();
  static QStringList Save();
};

}  // namespace skewpave
