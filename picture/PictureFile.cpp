#include "PictureFile.h"

#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace {

QString Named(const QString& FileName, const QString& Reason) {
  return QDir::toNativeSeparators(FileName) + QStringLiteral(": ") + Reason;
}

}  // namespace

bool TPictureFile::Load(const QString& FileName, TPixelBuffer& Picture, QString& Error) {
  const QFileInfo Info(FileName);
  if (!Info.exists()) {
    Error = Named(FileName, QStringLiteral("cannot open: no such file"));
    return false;
  }
  if (Info.isDir()) {
    Error = Named(FileName, QStringLiteral("cannot open: it is a folder"));
    return false;
  }
  const QByteArray Format = Info.suffix().toLower().toLatin1();
  if (Format.isEmpty() || !QImageReader::supportedImageFormats().contains(Format)) {
    Error = Named(FileName, QStringLiteral("not a picture file: no picture format is known for the name's extension"));
    return false;
  }
  QImageReader Reader(FileName, Format);
  Reader.setAutoDetectImageFormat(false);
  QImage Image;
  if (!Reader.read(&Image)) {
    Error = Named(FileName, QStringLiteral("cannot read the picture: ") + Reader.errorString());
    return false;
  }
  if (Image.width() < 1 || Image.height() < 1) {
    Error = Named(FileName, QStringLiteral("the picture is empty (%1 × %2 pixels)").arg(Image.width()).arg(Image.height()));
    return false;
  }
  Image.convertTo(QImage::Format_ARGB32);
  TPixelBuffer Loaded(Image.width(), Image.height());
  for (int Y = 0; Y < Image.height(); ++Y)
    std::memcpy(Loaded.Row(Y), Image.constScanLine(Y), static_cast<std::size_t>(Image.width()) * 4);
  Picture = std::move(Loaded);
  return true;
}

QImage TPictureFile::ImageView(const TPixelBuffer& Buffer) {
  if (Buffer.IsEmpty()) return QImage();
  return QImage(reinterpret_cast<const uchar*>(Buffer.Bits()), Buffer.Width(), Buffer.Height(),
                static_cast<qsizetype>(Buffer.Width()) * 4, QImage::Format_ARGB32);
}

bool TPictureFile::SaveBmp(const TPixelBuffer& Tile, const QString& FileName, QString& Error) {
  if (Tile.IsEmpty()) {
    Error = Named(FileName, QStringLiteral("there is no tile to save"));
    return false;
  }
  QImage Image = ImageView(Tile);
  Image.reinterpretAsFormat(QImage::Format_RGB32);
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly)) {
    Error = Named(FileName, QStringLiteral("cannot write: ") + File.errorString());
    return false;
  }
  QImageWriter Writer(&File, "bmp");
  if (!Writer.write(Image)) {
    Error = Named(FileName, QStringLiteral("cannot write: ") + Writer.errorString());
    File.cancelWriting();
    return false;
  }
  if (!File.commit()) {
    Error = Named(FileName, QStringLiteral("cannot write: ") + File.errorString());
    return false;
  }
  return true;
}
