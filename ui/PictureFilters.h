#pragma once

#include <QStringList>

namespace skewpave {

// The name filters of the open and save dialogs. Opening offers first
// one filter holding every format the loader accepts (TPictureFormat,
// the default), then BMP, then one per other format ("*.jpeg *.jpg"). Saving offers
// BMP first, then PNG, TIFF, WebP and JPEG. The filters only help the user find files: the
// loader picks the decoder by the chosen name's extension, whichever
// filter was shown. The labels follow the window's language
// ("BMPファイル (*.bmp)" in Japanese).
class TPictureFilters {
 public:
  static QString Bmp();
  static QString Png();
  static QString Tiff();
  static QString Webp();
  static QString Jpeg();
  static QString AllPictures();
  static QStringList Open();
  static QStringList Save();
};

}  // namespace skewpave
