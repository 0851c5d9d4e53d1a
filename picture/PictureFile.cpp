#include "PictureFile.h"

#include <cstring>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "BmpHeader.h"
#include "PictureLimits.h"
#include "TileSaver.h"

namespace skewpave {

namespace {

QString Named(const QString& FileName, const QString& Reason) {
  return QDir::toNativeSeparators(FileName) + QStringLiteral(": ") + Reason;
}

QString Text(const std::string& Reason) { return QString::fromUtf8(Reason.c_str()); }

// The format the BMP decoder picks for a file; handing it a cleared
// picture of exactly that format makes it decode into memory we own, so
// rows a damaged file does not supply stay zero instead of undefined.
QImage::Format DecodedFormat(const TBmpHeader& Header) {
  if (Header.BitCount == 1) return QImage::Format_Mono;
  if (Header.BitCount <= 8) return QImage::Format_Indexed8;
  const bool Alpha = Header.Compression == TBmpHeader::BitFields && Header.AlphaMask != 0;
  return Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

bool ToBuffer(QImage Image, TPixelBuffer& Picture) {
  Image.convertTo(QImage::Format_ARGB32);
  if (Image.isNull()) return false;
  TPixelBuffer Loaded(Image.width(), Image.height());
  for (int Y = 0; Y < Image.height(); ++Y)
    std::memcpy(Loaded.Row(Y), Image.constScanLine(Y), static_cast<std::size_t>(Image.width()) * 4);
  Picture = std::move(Loaded);
  return true;
}

bool LoadBmp(QIODevice& File, TPixelBuffer& Picture, QString& Reason) {
  const QByteArray Prefix = File.read(TBmpHeader::PrefixBytes);
  TBmpHeader Header;
  const auto Problem = Header.Parse(reinterpret_cast<const unsigned char*>(Prefix.constData()),
                                     static_cast<std::size_t>(Prefix.size()), static_cast<std::uint64_t>(File.size()));
  if (Problem) {
    Reason = Text(*Problem);
    return false;
  }
  File.seek(0);
  QImage Image(static_cast<int>(Header.Width), static_cast<int>(Header.Height), DecodedFormat(Header));
  if (Image.isNull()) {
    Reason = QStringLiteral("not enough memory for a picture of %1 × %2 pixels").arg(Header.Width).arg(Header.Height);
    return false;
  }
  Image.fill(0);
  const uchar* Ours = Image.constBits();
  QImageReader Reader(&File, "bmp");
  Reader.setAutoDetectImageFormat(false);
  if (!Reader.read(&Image)) {
    Reason = QStringLiteral("damaged picture data: ") + Reader.errorString();
    return false;
  }
  if (Image.constBits() != Ours || Image.width() != Header.Width || Image.height() != Header.Height) {
    Reason = QStringLiteral("this kind of BMP file cannot be read reliably");
    return false;
  }
  if (!ToBuffer(std::move(Image), Picture)) {
    Reason = QStringLiteral("not enough memory to convert the picture");
    return false;
  }
  return true;
}

std::optional<QString> SizeProblem(QSize Size) {
  if (!Size.isValid()) return std::nullopt;
  const auto Problem = TPictureLimits::PictureProblem(Size.width(), Size.height());
  if (!Problem) return std::nullopt;
  return Text(*Problem);
}

bool LoadOther(QIODevice& File, const QByteArray& Format, TPixelBuffer& Picture, QString& Reason) {
  QImageReader Reader(&File, Format);
  Reader.setAutoDetectImageFormat(false);
  // Our own limit, whatever QT_IMAGEIO_MAXALLOC says.
  Reader.setAllocationLimit(static_cast<int>(TPictureLimits::MaxPixels * 4 / (1024 * 1024)) + 1);
  if (const auto TooLarge = SizeProblem(Reader.size())) {
    Reason = *TooLarge;
    return false;
  }
  QImage Image;
  if (!Reader.read(&Image)) {
    Reason = QStringLiteral("cannot read the picture: ") + Reader.errorString();
    return false;
  }
  if (const auto TooLarge = SizeProblem(Image.size())) {
    Reason = *TooLarge;
    return false;
  }
  if (Image.width() < 1 || Image.height() < 1) {
    Reason = QStringLiteral("the picture is empty (%1 × %2 pixels)").arg(Image.width()).arg(Image.height());
    return false;
  }
  if (!ToBuffer(std::move(Image), Picture)) {
    Reason = QStringLiteral("not enough memory to convert the picture");
    return false;
  }
  return true;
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
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) {
    Error = Named(FileName, QStringLiteral("cannot open: ") + File.errorString());
    return false;
  }
  QString Reason;
  if (!Decode(File, Format, Picture, Reason)) {
    Error = Named(FileName, Reason);
    return false;
  }
  return true;
}

bool TPictureFile::Decode(QIODevice& Device, const QByteArray& Format, TPixelBuffer& Picture, QString& Reason) {
  TPixelBuffer Loaded;
  try {
    const bool Done = Format == "bmp" ? LoadBmp(Device, Loaded, Reason) : LoadOther(Device, Format, Loaded, Reason);
    if (!Done) return false;
  } catch (const std::bad_alloc&) {
    Reason = QStringLiteral("not enough memory for this picture");
    return false;
  }
  Picture = std::move(Loaded);
  return true;
}

bool TPictureFile::SaveTile(const TPixelBuffer& Tile, const QString& FileName, QString& Error) {
  if (Tile.IsEmpty()) {
    Error = Named(FileName, QStringLiteral("there is no tile to save"));
    return false;
  }
  if (const auto Problem = TTileSaver::SaveBuffer(Tile, QFile::encodeName(FileName).toStdString())) {
    Error = Named(FileName, Text(*Problem));
    return false;
  }
  return true;
}

}  // namespace skewpave
