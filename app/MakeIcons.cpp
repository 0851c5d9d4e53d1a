// Writes the application icon as PNG files for the desktop's icon theme:
// FOLDER/NxN/apps/NAME.png for each of the usual sizes, each drawn at its
// own size by the code the window uses for its icon.
//
// Usage: skewpave-make-icons FOLDER NAME

#include <cstdio>

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include "ui/Glyphs.h"

using namespace skewpave;

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER NAME\n", argv[0]);
    return 2;
  }
  const QString Folder = QString::fromLocal8Bit(argv[1]);
  const QString Name = QString::fromLocal8Bit(argv[2]);
  for (const int Size : {16, 32, 48, 64, 128, 256}) {
    const QString Apps = QStringLiteral("%1/%2x%2/apps").arg(Folder).arg(Size);
    const QString FileName = QStringLiteral("%1/%2.png").arg(Apps, Name);
    if (!QDir().mkpath(Apps)) {
      std::fprintf(stderr, "%s: cannot create the folder\n", qPrintable(Apps));
      return 1;
    }
    QImageWriter Writer(FileName, "png");
    if (!Writer.write(TGlyphs::AppIconImage(Size))) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(FileName), qPrintable(Writer.errorString()));
      return 1;
    }
  }
  return 0;
}
