#include "PictureFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>

#include "BmpHeader.h"
#include "DecoderMessages.h"
#include "PictureHeader.h"
#include "PictureLimits.h"
#include "TileSaver.h"

namespace skewpave {

namespace {

QString Named(const QString& FileName, const QString& Reason) {
  return TPictureFile::tr("%1: %2").arg(QDir::toNativeSeparators(FileName), Reason);
}

QString StandardInput() { return TPictureFile::tr("standard input"); }

QString Text(const std::string& Reason) { return QString::fromUtf8(Reason.c_str()); }

QString FormatName(const TPictureFormat& Format) { return QString::fromStdString(Format.Name); }

// A format Qt might decode but that is refused, whether the name or the
// content gave it away.
QString RefusedFormat(const std::string& Name) {
  const QString Reason = TPictureFile::tr(
      "unsupported format: %1 pictures are not read, as their size cannot be "
      "checked before they are decoded");
  return Reason.arg(Text(Name));
}

// ------------------------------------------------------------ conversion

// Hands the pages of [From, To) back to the system, except the one the
// allocation starts in, whose bookkeeping the allocator may keep in front
// of the data. The picture is never read there again.
void Release(const uchar* Base, const uchar* From, const uchar* To) {
#if defined(__linux__)
  const auto Page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t Begin =
      std::max(reinterpret_cast<std::uintptr_t>(From) + Page - 1, reinterpret_cast<std::uintptr_t>(Base) + Page) / Page * Page;
  const std::uintptr_t End = reinterpret_cast<std::uintptr_t>(To) / Page * Page;
  if (End > Begin) madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_DONTNEED);
#else
  (void)Base;
  (void)From;
  (void)To;
#endif
}

// Converts the decoded picture to 32-bit pixels a band of rows at a time.
// When the picture is ours alone, each band's memory goes back to the
// system once converted, so the peak is about the larger of the two
// pictures rather than both.
void ToBuffer(QImage Image, TPixelBuffer& Picture) {
  const int W = Image.width(), H = Image.height();
  TPixelBuffer Loaded(W, H);
  const bool Ours = Image.isDetached() && Image.sizeInBytes() >= (std::int64_t{8} << 20);
  const uchar* Bits = Image.constBits();
  const qsizetype Stride = Image.bytesPerLine();
  const QImage::Format Format = Image.format();
  const QList<QRgb> Colours = Image.colorTable();
  const int Band = static_cast<int>(std::clamp<qsizetype>((qsizetype{4} << 20) / std::max<qsizetype>(Stride, 1), 1, H));
  const auto RowBytes = static_cast<std::size_t>(W) * 4;
  for (int Y = 0; Y < H; Y += Band) {
    const int Rows = std::min(Band, H - Y);
    const uchar* First = Bits + Stride * Y;
    if (Format == QImage::Format_ARGB32) {
      for (int R = 0; R < Rows; ++R) std::memcpy(Loaded.Row(Y + R), First + Stride * R, RowBytes);
    } else {
      QImage View(First, W, Rows, Stride, Format);
      if (!Colours.isEmpty()) View.setColorTable(Colours);
      const QImage Converted = View.convertToFormat(QImage::Format_ARGB32);
      if (Converted.isNull()) throw std::bad_alloc();
      for (int R = 0; R < Rows; ++R) std::memcpy(Loaded.Row(Y + R), Converted.constScanLine(R), RowBytes);
    }
    if (Ours) Release(Bits, First, First + Stride * Rows);
  }
  Picture = std::move(Loaded);
}

// ------------------------------------------------------------ BMP

// The format the BMP decoder picks for a file; handing it a cleared
// picture of exactly that format makes it decode into memory we own, so
// rows a damaged file does not supply stay zero instead of undefined.
QImage::Format DecodedFormat(const TBmpHeader& Header) {
  if (Header.BitCount == 1) return QImage::Format_Mono;
  if (Header.BitCount <= 8) return QImage::Format_Indexed8;
  const bool Alpha = Header.Compression == TBmpHeader::BitFields && Header.AlphaMask != 0;
  return Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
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
  const int W = static_cast<int>(Header.Width), H = static_cast<int>(Header.Height);
  const QImage::Format Format = DecodedFormat(Header);
  // Pictures of 32-bit pixels are decoded straight into the picture's own
  // memory: no second copy of a large photo, and no conversion pass.
  const bool Direct = Format == QImage::Format_RGB32 || Format == QImage::Format_ARGB32;
  TPixelBuffer Loaded;
  QImage Image;
  try {
    if (Direct) {
      Loaded.SetSize(W, H);
      std::fill(Loaded.Bits(), Loaded.Bits() + Loaded.PixelCount(), 0u);
      Image = QImage(reinterpret_cast<uchar*>(Loaded.Bits()), W, H, qsizetype{W} * 4, Format);
    } else {
      Image = QImage(W, H, Format);
      Image.fill(0);
    }
  } catch (const std::bad_alloc&) {
    Image = QImage();
  }
  if (Image.isNull()) {
    Reason = TPictureFile::tr("not enough memory for a picture of %1 × %2 pixels").arg(Header.Width).arg(Header.Height);
    return false;
  }
  const uchar* Ours = Image.constBits();
  {
    TDecoderMessages Messages;
    QImageReader Reader(&File, "bmp");
    Reader.setAutoDetectImageFormat(false);
    if (!Reader.read(&Image)) {
      Reason = TPictureFile::tr("damaged: the BMP picture data cannot be decoded");
      return false;
    }
  }
  if (Image.constBits() != Ours || Image.width() != Header.Width || Image.height() != Header.Height) {
    Reason = TPictureFile::tr("unsupported variant: this kind of BMP file cannot be read reliably");
    return false;
  }
  if (!Direct) {
    ToBuffer(std::move(Image), Picture);
    return true;
  }
  Image = QImage();
  // Opaque pixels as the conversion from RGB32 gives them, rows a damaged
  // file did not supply included.
  if (Format == QImage::Format_RGB32)
    for (std::uint32_t& Pixel : std::span(Loaded.Bits(), Loaded.PixelCount())) Pixel |= 0xFF000000u;
  Picture = std::move(Loaded);
  return true;
}

// ------------------------------------------------------------ the others

class TDeviceSource : public TPictureHeader::TSource {
 public:
  explicit TDeviceSource(QIODevice& Device) : Dev(Device) {}
  std::uint64_t Size() const override { return static_cast<std::uint64_t>(Dev.size()); }
  std::size_t ReadAt(std::uint64_t Offset, unsigned char* Buffer, std::size_t Count) override {
    if (Offset > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) || !Dev.seek(static_cast<qint64>(Offset)))
      return 0;
    const qint64 Got = Dev.read(reinterpret_cast<char*>(Buffer), static_cast<qint64>(Count));
    return Got > 0 ? static_cast<std::size_t>(Got) : 0;
  }

 private:
  QIODevice& Dev;
};

// Qt's limit on what one decoder may allocate, in MB, for as long as this
// lives: enough for the largest picture of the format's depth that
// TPictureLimits lets through, and no more.
class TAllocationLimit {
 public:
  explicit TAllocationLimit(std::uint32_t BytesPerPixel) : Before(QImageReader::allocationLimit()) {
    const std::uint64_t MB = 1024 * 1024;
    const std::uint64_t Most = std::min(TPictureLimits::MaxPixels * BytesPerPixel, TPictureLimits::MaxDecodeBytes);
    QImageReader::setAllocationLimit(static_cast<int>((Most + MB - 1) / MB));
  }
  ~TAllocationLimit() { QImageReader::setAllocationLimit(Before); }
  TAllocationLimit(const TAllocationLimit&) = delete;
  TAllocationLimit& operator=(const TAllocationLimit&) = delete;

 private:
  int Before;
};

// Why a decoder that passed our checks still failed, from what it said.
QString FailureReason(const TPictureFormat& Format, const TDecoderMessages& Messages) {
  const QString Name = FormatName(Format);
  if (Messages.Said("allocation limit"))
    return TPictureFile::tr("too large: the %1 decoder asked for more memory than a picture of this size needs").arg(Name);
  if (Messages.Said("Premature end") || Messages.Said("Read error") || Messages.Said("Unexpected end") ||
      Messages.Said("short") || Messages.Said("Cannot read"))
    return TPictureFile::tr("truncated: the %1 picture data ends early").arg(Name);
  if (Messages.Said("not implemented") || Messages.Said("not configured") || Messages.Said("Unsupported") ||
      Messages.Said("Sorry"))
    return TPictureFile::tr("unsupported variant: this kind of %1 file cannot be decoded").arg(Name);
  return TPictureFile::tr("damaged: the %1 picture data cannot be decoded").arg(Name);
}

// Damage the decoder read through; only what changes pixels is told.
QString WarningOf(const TPictureFormat& Format, const TDecoderMessages& Messages) {
  if (Format.Name != "JPEG") return {};
  if (Messages.Said("Premature end"))
    return TPictureFile::tr("truncated: the picture data ends early; what it lacks shows grey or blurred");
  if (Messages.Said("Corrupt JPEG data"))
    return TPictureFile::tr("damaged: the picture data has errors; the parts they touch may look wrong");
  return {};
}

bool LoadOther(QIODevice& File, const TPictureFormat& Format, TPixelBuffer& Picture, QString& Reason,
               QString& Warning) {
  TDeviceSource Source(File);
  TPictureHeader Header;
  if (const auto Problem = Header.Parse(Format, Source)) {
    Reason = Text(*Problem);
    return false;
  }
  if (!File.seek(0)) {
    Reason = TPictureFile::tr("cannot read: %1").arg(File.errorString());
    return false;
  }
  QImage Image;
  {
    TDecoderMessages Messages;
    const TAllocationLimit Limit(Header.DecodedBytesPerPixel);
    QImageReader Reader(&File, QByteArray::fromStdString(Format.Decoder));
    Reader.setAutoDetectImageFormat(false);
    // Rotating by the file's orientation tag would take a second picture.
    Reader.setAutoTransform(false);
    if (!Reader.read(&Image) || Image.isNull()) {
      Reason = FailureReason(Format, Messages);
      return false;
    }
    Warning = Header.Warning.empty() ? WarningOf(Format, Messages) : Text(Header.Warning);
  }
  if (Image.width() != Header.Width || Image.height() != Header.Height) {
    Reason = TPictureFile::tr("unsupported variant: the %1 decoder gave a picture of %2 × %3 pixels where the header says %4 × %5")
                 .arg(FormatName(Format))
                 .arg(Image.width())
                 .arg(Image.height())
                 .arg(Header.Width)
                 .arg(Header.Height);
    return false;
  }
  ToBuffer(std::move(Image), Picture);
  return true;
}

// ------------------------------------------------------------ opening

#ifdef Q_OS_UNIX
// The kind of a file that is not a regular one, for the message.
QString KindOf(mode_t Mode) {
  if (S_ISDIR(Mode)) return TPictureFile::tr("it is a folder");
  if (S_ISFIFO(Mode)) return TPictureFile::tr("it is a FIFO, not a regular file");
  if (S_ISSOCK(Mode)) return TPictureFile::tr("it is a socket, not a regular file");
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return TPictureFile::tr("it is a device, not a regular file");
  return TPictureFile::tr("it is not a regular file");
}
#endif

// Opens a regular file for reading; anything else is refused before it is
// read, and a FIFO before its open can wait for a writer.
std::optional<QString> OpenRegular(const QString& FileName, QFile& File) {
#ifdef Q_OS_UNIX
  const QByteArray Name = QFile::encodeName(FileName);
  struct stat Info {};
  if (stat(Name.constData(), &Info) != 0) {
    const int Error = errno;
    if (Error == ENOENT) return TPictureFile::tr("cannot open: no such file");
    return TPictureFile::tr("cannot open: %1").arg(QString::fromLocal8Bit(std::strerror(Error)));
  }
  if (!S_ISREG(Info.st_mode)) return TPictureFile::tr("cannot open: %1").arg(KindOf(Info.st_mode));
  const int Fd = ::open(Name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return TPictureFile::tr("cannot open: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
  // The name may have been replaced between the two looks.
  if (fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    ::close(Fd);
    return TPictureFile::tr("cannot open: %1").arg(KindOf(Info.st_mode));
  }
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  if (!File.open(Fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(Fd);
    return TPictureFile::tr("cannot open: %1").arg(File.errorString());
  }
  return std::nullopt;
#else
  const QFileInfo Info(FileName);
  if (!Info.exists()) return TPictureFile::tr("cannot open: no such file");
  if (Info.isDir()) return TPictureFile::tr("cannot open: it is a folder");
  if (!Info.isFile()) return TPictureFile::tr("cannot open: it is not a regular file");
  File.setFileName(FileName);
  if (!File.open(QIODevice::ReadOnly)) return TPictureFile::tr("cannot open: %1").arg(File.errorString());
  return std::nullopt;
#endif
}

}  // namespace

bool TPictureFile::Load(const QString& FileName, TPixelBuffer& Picture, QString& Error) {
  QString Warning;
  return Load(FileName, Picture, Error, Warning);
}

bool TPictureFile::Load(const QString& FileName, TPixelBuffer& Picture, QString& Error, QString& Warning) {
  Warning.clear();
  QFile File;
  if (const auto Problem = OpenRegular(FileName, File)) {
    Error = Named(FileName, *Problem);
    return false;
  }
  const std::string Extension = QFileInfo(FileName).suffix().toStdString();
  const TPictureFormat* Format = TPictureFormat::ByExtension(Extension);
  if (!Format) {
    const std::string Refused = TPictureFormat::RefusedName(Extension);
    Error =
        Named(FileName, Refused.empty() ? tr("not a picture file: no picture format is known for the name's extension")
                                        : RefusedFormat(Refused));
    return false;
  }
  QString Reason;
  if (!Decode(File, Format, Picture, Reason, Warning)) {
    Error = Named(FileName, Reason);
    return false;
  }
  if (!Warning.isEmpty()) Warning = Named(FileName, Warning);
  return true;
}

bool TPictureFile::LoadStandardInput(TPixelBuffer& Picture, QString& Error, QString& Warning) {
  Warning.clear();
  QFile In;
  if (!In.open(0, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    Error = Named(StandardInput(), tr("cannot read: %1").arg(In.errorString()));
    return false;
  }
  QString Reason;
  bool Done = false;
  if (!In.isSequential()) {
    // A regular file given with '<' can be read in place.
    Done = Decode(In, nullptr, Picture, Reason, Warning);
  } else {
    // Decoders need to seek, so the stream goes to a temporary file first,
    // after its first bytes have shown it holds a picture at all.
    QTemporaryFile Copy;
    QByteArray Chunk;
    qint64 Total = 0;
    bool Checked = false;
    if (!Copy.open()) {
      Error = Named(StandardInput(), tr("cannot make a temporary copy: %1").arg(Copy.errorString()));
      return false;
    }
    for (;;) {
      Chunk = In.read(1 << 20);
      if (Chunk.isEmpty()) break;
      if (!Checked) {
        Checked = true;
        const auto* Bytes = reinterpret_cast<const unsigned char*>(Chunk.constData());
        const auto Count = static_cast<std::size_t>(Chunk.size());
        if (!TPictureFormat::Recognise(Bytes, Count)) {
          Copy.write(Chunk);
          Copy.seek(0);
          Decode(Copy, nullptr, Picture, Reason, Warning);
          Error = Named(StandardInput(), Reason);
          return false;
        }
      }
      Total += Chunk.size();
      if (static_cast<std::uint64_t>(Total) > TPictureLimits::MaxStreamBytes) {
        Error = Named(StandardInput(), tr("too large: more than %1 MB, more than any picture within the limits takes")
                                           .arg(TPictureLimits::MaxStreamBytes >> 20));
        return false;
      }
      if (Copy.write(Chunk) != Chunk.size()) {
        Error = Named(StandardInput(), tr("cannot make a temporary copy: %1").arg(Copy.errorString()));
        return false;
      }
    }
    if (In.error() != QFileDevice::NoError) {
      Error = Named(StandardInput(), tr("cannot read: %1").arg(In.errorString()));
      return false;
    }
    Copy.flush();
    Copy.seek(0);
    Done = Decode(Copy, nullptr, Picture, Reason, Warning);
  }
  if (!Done) {
    Error = Named(StandardInput(), Reason);
    return false;
  }
  if (!Warning.isEmpty()) Warning = Named(StandardInput(), Warning);
  return true;
}

bool TPictureFile::Decode(QIODevice& Device, const TPictureFormat* Format, TPixelBuffer& Picture, QString& Reason,
                          QString& Warning) {
  Warning.clear();
  unsigned char Signature[TPictureFormat::SignatureBytes] = {};
  const qint64 Got = Device.peek(reinterpret_cast<char*>(Signature), sizeof Signature);
  const auto Count = static_cast<std::size_t>(std::max<qint64>(Got, 0));
  if (Count == 0) {
    Reason = tr("the file is empty");
    return false;
  }
  const TPictureFormat* Held = TPictureFormat::Recognise(Signature, Count);
  const std::string Refused = TPictureFormat::RecogniseRefused(Signature, Count);
  if (!Format && !Held) {
    Reason = Refused.empty() ? tr("not a picture: the content is of no picture format that is read")
                             : RefusedFormat(Refused);
    return false;
  }
  if (Format && Held != Format) {
    if (Held || !Refused.empty())
      Reason = tr("holds a %1 picture, not a %2 picture").arg(Held ? FormatName(*Held) : Text(Refused), FormatName(*Format));
    else
      Reason = tr("not a %1 file").arg(FormatName(*Format));
    return false;
  }
  const TPictureFormat& Chosen = Format ? *Format : *Held;
  TPixelBuffer Loaded;
  try {
    const bool Done = Chosen.Name == "BMP" ? LoadBmp(Device, Loaded, Reason)
                                           : LoadOther(Device, Chosen, Loaded, Reason, Warning);
    if (!Done) return false;
  } catch (const std::bad_alloc&) {
    Reason = tr("not enough memory for this picture");
    Warning.clear();
    return false;
  }
  Picture = std::move(Loaded);
  return true;
}

bool TPictureFile::SaveTile(const TPixelBuffer& Tile, const QString& FileName, QString& Error) {
  if (Tile.IsEmpty()) {
    Error = Named(FileName, tr("there is no tile to save"));
    return false;
  }
  if (const auto Problem = TTileSaver::SaveBuffer(Tile, QFile::encodeName(FileName).toStdString())) {
    Error = Named(FileName, Text(*Problem));
    return false;
  }
  return true;
}

}  // namespace skewpave
