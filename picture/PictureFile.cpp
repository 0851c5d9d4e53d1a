#include "PictureFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "decode/BmpHeader.h"
#include "decode/FormatDecoder.h"
#include "decode/PictureHeader.h"
#include "decode/PictureLimits.h"
#include "decode/PictureSource.h"
#include "decoder/DecoderProcess.h"
#include "output/TileSaver.h"

namespace skewpave {

namespace {

QString Named(const QString& FileName, const QString& Reason) {
  return TPictureFile::tr("%1: %2").arg(QDir::toNativeSeparators(FileName), Reason);
}

QString StandardInput() { return TPictureFile::tr("standard input"); }

QString Text(const std::string& Reason) { return QString::fromUtf8(Reason.c_str()); }

QString FormatName(const TPictureFormat& Format) { return QString::fromStdString(Format.Name); }

// Why a header was refused, in the reader's language where the reason is
// one of the size limits (the header checks say those in English, for the
// command line); other reasons as they are. Width and Height are the
// header's, WorkBytes what decoding it would take beside its pixels.
QString HeaderReason(const std::string& Problem, std::int64_t Width, std::int64_t Height, std::uint64_t WorkBytes) {
  // Plain numbers: in English the reason reads exactly as the command
  // line has always said it.
  const auto Count = [](std::uint64_t Value) { return QString::number(Value); };
  if (Problem == TPictureLimits::EmptyPicture(Width, Height))
    return TPictureFile::tr("the picture is empty (%1 × %2 pixels)").arg(Width).arg(Height);
  if (const auto TooLarge = TPictureLimits::PictureProblem(Width, Height); TooLarge && *TooLarge == Problem) {
    if (static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height) > TPictureLimits::MaxPixels)
      return TPictureFile::tr("too large: %1 × %2 pixels is over the limit of %3 pixels")
          .arg(Width)
          .arg(Height)
          .arg(Count(TPictureLimits::MaxPixels));
    return TPictureFile::tr("too large: %1 × %2 pixels, a side may be at most %3 pixels")
        .arg(Width)
        .arg(Height)
        .arg(TPictureLimits::MaxSide);
  }
  if (const auto TooMuch = TPictureLimits::DecodeProblem(Width, Height, WorkBytes); TooMuch && *TooMuch == Problem) {
    const std::uint64_t MB = 1024 * 1024;
    return TPictureFile::tr(
               "too large: decoding this picture of %1 × %2 pixels takes %3 MB beside its pixels, over the limit of %4 MB")
        .arg(Width)
        .arg(Height)
        .arg(Count((WorkBytes + MB - 1) / MB))
        .arg(Count(TPictureLimits::MaxWorkBytes / MB));
  }
  return Text(Problem);
}

// A format Qt might decode but that is refused, whether the name or the
// content gave it away.
QString RefusedFormat(const std::string& Name) {
  const QString Reason = TPictureFile::tr(
      "unsupported format: %1 pictures are not read, as their size cannot be "
      "checked before they are decoded");
  return Reason.arg(Text(Name));
}

// ------------------------------------------------------------ BMP

// The reason for a decoder's failure, in the program's words.
QString FailureText(const TPictureFormat& Format, std::int64_t Width, std::int64_t Height, const TDecodeResult& Result);
QString WarningText(const TPictureFormat& Format, TDecodeWarning Warning);

// Rows into a picture of our own, made once the shown size and width of
// pixel are known; it starts cleared, so that rows a damaged file leaves
// out stay 0.
class TBufferRows : public TRowTarget {
 public:
  explicit TBufferRows(TPixelBuffer& Into) : Picture(Into) {}
  TRowTarget* Make(int Width, int Height, bool Wide) {
    Picture = TPixelBuffer::Cleared(Width, Height, Wide);
    return this;
  }
  std::uint32_t* Rows(int Y, int) override { return Picture.Wide() ? nullptr : Picture.Row(Y); }
  std::uint64_t* WideRows(int Y, int) override { return Picture.Wide() ? Picture.WideRow(Y) : nullptr; }

 private:
  TPixelBuffer& Picture;
};

// Decodes here, with decode/'s decoder for Format; the outcome in Result.
void DecodeHere(TPictureHeader::TSource& Source, const TPictureFormat& Format, const TPictureHeader& Header,
                bool KeepStored, TPixelBuffer& Picture, TPictureMeta& Meta, TDecodeResult& Result) {
  std::unique_ptr<TFormatDecoder> Decoder = TFormatDecoder::Make(Format, Source, Header);
  if (!Decoder) {
    Result = TDecodeResult::Failed(TDecodeFailure::Unsupported);
    return;
  }
  TPixelBuffer Loaded;
  TBufferRows Rows(Loaded);
  TPictureMeta Found;
  int Applied = 1;
  Result = Decoder->Run(Header, KeepStored, Found, Applied,
                        [&Rows](int W, int H, bool Wide) { return Rows.Make(W, H, Wide); });
  if (Result.Ok()) {
    Picture = std::move(Loaded);
    Meta = std::move(Found);
    Meta.Applied = static_cast<std::uint8_t>(Applied);
  }
}

bool LoadBmp(TPictureHeader::TSource& Source, TPixelBuffer& Picture, TPictureMeta& Meta, QString& Reason,
             QString& Warning) {
  unsigned char Prefix[TBmpHeader::PrefixBytes];
  const std::size_t Got = Source.ReadAt(0, Prefix, sizeof Prefix);
  TBmpHeader Header;
  if (const auto Problem = Header.Parse(Prefix, Got, Source.Size())) {
    Reason = HeaderReason(*Problem, Header.Width, Header.Height, 0);
    return false;
  }
  TPictureHeader Size;
  Size.Width = Header.Width;
  Size.Height = Header.Height;
  TDecodeResult Result;
  const TPictureFormat& Bmp = TPictureFormat::Accepted().front();
  DecodeHere(Source, Bmp, Size, true, Picture, Meta, Result);
  if (!Result.Ok()) Reason = FailureText(Bmp, Size.Width, Size.Height, Result);
  Warning = WarningText(Bmp, Result.Warning);
  return Result.Ok();
}

// ------------------------------------------------------------ the others

class TDeviceSource : public TPictureHeader::TSource {
 public:
  explicit TDeviceSource(QIODevice& Device) : Dev(Device) {}
  std::uint64_t Size() const override { return static_cast<std::uint64_t>(Dev.size()); }
  // Reads only within the device: Qt warns of a seek past its end or a
  // read of more than it holds, and a decoder asks for whatever a damaged
  // file says.
  std::size_t ReadAt(std::uint64_t Offset, unsigned char* Buffer, std::size_t Count) override {
    const std::uint64_t Whole = Size();
    if (Offset >= Whole || !Dev.seek(static_cast<qint64>(Offset))) return 0;
    const auto Most = static_cast<qint64>(std::min<std::uint64_t>(Count, Whole - Offset));
    const qint64 Got = Dev.read(reinterpret_cast<char*>(Buffer), Most);
    return Got > 0 ? static_cast<std::size_t>(Got) : 0;
  }

 private:
  QIODevice& Dev;
};

QString FailureText(const TPictureFormat& Format, std::int64_t Width, std::int64_t Height, const TDecodeResult& Result) {
  const QString Name = FormatName(Format);
  using F = TDecodeFailure;
  switch (Result.Failure) {
    case F::None: return {};
    case F::SizeDiffers:
      return TPictureFile::tr("unsupported variant: the %1 decoder reads a picture of %2 × %3 pixels where the header says %4 × %5")
          .arg(Name)
          .arg(Result.Width)
          .arg(Result.Height)
          .arg(Width)
          .arg(Height);
    case F::AllocationLimit:
      return TPictureFile::tr("too large: the %1 decoder asked for more memory than a picture of this size needs").arg(Name);
    case F::OutOfMemory: return TPictureFile::tr("not enough memory for this picture");
    case F::Truncated: return TPictureFile::tr("truncated: the %1 picture data ends early").arg(Name);
    case F::Unsupported: return TPictureFile::tr("unsupported variant: this kind of %1 file cannot be decoded").arg(Name);
    case F::Damaged: break;
  }
  return TPictureFile::tr("damaged: the %1 picture data cannot be decoded").arg(Name);
}

// What a picture cut short lacks shows as its library fills it: libjpeg
// grey (blurred, progressive), the others transparent.
QString WarningText(const TPictureFormat& Format, TDecodeWarning Warning) {
  switch (Warning) {
    case TDecodeWarning::None: return {};
    case TDecodeWarning::Truncated:
      if (Format.Name == "JPEG")
        return TPictureFile::tr("truncated: the picture data ends early; what it lacks shows grey or blurred");
      return TPictureFile::tr("truncated: the picture data ends early; what it lacks is left transparent");
    case TDecodeWarning::Corrupt:
      return TPictureFile::tr("damaged: the picture data has errors; the parts they touch may look wrong");
    case TDecodeWarning::PaletteIndex:
      return TPictureFile::tr("damaged: some pixels name colours the palette does not have; they show black");
    case TDecodeWarning::ProfileDropped:
      return TPictureFile::tr("the colour profile is damaged and is left out; the colours are read as sRGB");
  }
  return {};
}

#ifdef __linux__
// The decoder in a process of its own, given the file's descriptor: false,
// with the reason, where the process broke a limit, crashed or could not
// start; else the report's outcome in Result, whose Failure is None where
// the pixels are there to take.
bool DecodeApart(int Fd, std::uint64_t Offset, bool KeepStored, const TPictureFormat& Format,
                 const TPictureHeader& Header, TPixelBuffer& Picture, TPictureMeta& Meta, TDecodeResult& Result,
                 QString& Reason) {
  TDecoderProtocol::TRequest Request;
  Request.Format = Format.Name;
  Request.Width = Header.Width;
  Request.Height = Header.Height;
  Request.BytesPerPixel = static_cast<int>(Header.DecodedBytesPerPixel);
  Request.Offset = Offset;
  Request.KeepStored = KeepStored;
  Request.WorkBytes = Header.WorkBytes;
  // The process may take what this picture's header allows and no more.
  Request.Limits.MemoryBytes = Header.DecodeBytes() + TDecoderProtocol::ProcessBytes;
  const TDecoderProcess::TDecoded Done = TDecoderProcess::DecodePicture(Fd, Request, Header.WorkBytes, Picture);
  if (Done.NoMemory) {
    Reason = TPictureFile::tr("not enough memory for this picture");
    return false;
  }
  if (!Done.Reported) {
    Reason = Text(Done.Problem);
    return false;
  }
  const TDecoderProtocol::TReport& Report = Done.Report;
  Result.Failure = static_cast<TDecodeFailure>(std::min(Report.Failure, MaxDecodeFailure));
  Result.Warning = static_cast<TDecodeWarning>(std::min(Report.Warning, MaxDecodeWarning));
  Result.Width = Report.Width;
  Result.Height = Report.Height;
  if ((Report.Kind != TDecoderProtocol::TKind::Decoded && Result.Ok()) || !Done.Whole)
    Result.Failure = TDecodeFailure::Damaged;
  if (Result.Ok()) {
    Meta = Done.Meta;
    Meta.Applied = Report.Orientation;
  }
  return true;
}
#endif

// Fd: the file's descriptor, to decode in a process of its own, with the
// picture from Offset on; -1 to decode here.
bool LoadOther(int Fd, std::uint64_t Offset, TPictureHeader::TSource& Source, const TPictureFormat& Format,
               const TLoadOptions& Options, TPixelBuffer& Picture, TPictureMeta& Meta, QString& Reason,
               QString& Warning) {
#ifdef __linux__
  if (Fd >= 0) TDecoderProcess::Prepare();
#endif
  TPictureHeader Header;
  Header.Thorough = false;
  if (const auto Problem = Header.Parse(Format, Source)) {
    Reason = HeaderReason(*Problem, Header.Width, Header.Height, Header.WorkBytes);
    return false;
  }
  // The decoder hands back 64-bit pixels only where they are asked for,
  // and the budget counts the pixels it hands back.
  Header.KeepDepth(Options.KeepDepth);
  const bool KeepStored = Options.KeepStored;
  TDecodeResult Result;
  TPixelBuffer Loaded;
  TPictureMeta Found;
  bool Decoded = false;
#ifdef __linux__
  if (Fd >= 0) {
    if (!DecodeApart(Fd, Offset, KeepStored, Format, Header, Loaded, Found, Result, Reason)) return false;
    Decoded = true;
  }
#else
  (void)Fd;
  (void)Offset;
#endif
  if (!Decoded) DecodeHere(Source, Format, Header, KeepStored, Loaded, Found, Result);
  // What a decoder failed or warned of is worded by the thorough check
  // where it finds the damage (which byte, which chunk).
  TPictureHeader Thorough;
  if (!Result.Ok() || Result.Warning != TDecodeWarning::None) {
    if (const auto Problem = Thorough.Parse(Format, Source)) {
      Reason = HeaderReason(*Problem, Thorough.Width, Thorough.Height, Thorough.WorkBytes);
      return false;
    }
  }
  if (!Result.Ok()) {
    Reason = FailureText(Format, Header.Width, Header.Height, Result);
    return false;
  }
  const std::string& Said = !Header.Warning.empty() ? Header.Warning : Thorough.Warning;
  Warning = Said.empty() ? WarningText(Format, Result.Warning) : Text(Said);
  Picture = std::move(Loaded);
  Meta = std::move(Found);
  Meta.ChannelBits = static_cast<std::uint8_t>(Header.ChannelBits);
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
std::optional<QString> OpenRegular(const QByteArray& Name, QFile& File) {
#ifdef Q_OS_UNIX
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
  const QString FileName = QFile::decodeName(Name);
  const QFileInfo Info(FileName);
  if (!Info.exists()) return TPictureFile::tr("cannot open: no such file");
  if (Info.isDir()) return TPictureFile::tr("cannot open: it is a folder");
  if (!Info.isFile()) return TPictureFile::tr("cannot open: it is not a regular file");
  File.setFileName(FileName);
  if (!File.open(QIODevice::ReadOnly)) return TPictureFile::tr("cannot open: %1").arg(File.errorString());
  return std::nullopt;
#endif
}

// Fd: the descriptor of the file Device reads, to decode it in a process
// of its own, the picture starting at Offset in it; -1 to decode here,
// reading Device.
bool DecodeOn(QIODevice& Device, int Fd, std::uint64_t Offset, const TPictureFormat* Format,
              const TLoadOptions& Options, TPixelBuffer& Picture, TPictureMeta& Meta, QString& Reason,
              QString& Warning) {
  Warning.clear();
  std::optional<TFdSource> FromFd;
  std::optional<TDeviceSource> FromDevice;
  if (Fd >= 0) {
    FromFd.emplace(Fd, Offset);
    if (!FromFd->Valid()) {
      Reason = TPictureFile::tr("cannot read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
  } else {
    FromDevice.emplace(Device);
  }
  TPictureHeader::TSource& Source = FromFd ? static_cast<TPictureHeader::TSource&>(*FromFd) : *FromDevice;
  unsigned char Signature[TPictureFormat::SignatureBytes] = {};
  const std::size_t Count = Source.ReadAt(0, Signature, sizeof Signature);
  if (Count == 0) {
    Reason = TPictureFile::tr("the file is empty");
    return false;
  }
  const TPictureFormat* Held = TPictureFormat::Recognise(Signature, Count);
  const std::string Refused = TPictureFormat::RecogniseRefused(Signature, Count);
  if (!Format && !Held) {
    Reason = Refused.empty() ? TPictureFile::tr("not a picture: the content is of no picture format that is read")
                             : RefusedFormat(Refused);
    return false;
  }
  if (Format && Held != Format) {
    if (Held || !Refused.empty())
      Reason = TPictureFile::tr("holds a %1 picture, not a %2 picture").arg(Held ? FormatName(*Held) : Text(Refused), FormatName(*Format));
    else
      Reason = TPictureFile::tr("not a %1 file").arg(FormatName(*Format));
    return false;
  }
  const TPictureFormat& Chosen = Format ? *Format : *Held;
  TPixelBuffer Loaded;
  TPictureMeta Found;
  try {
    const bool Done = Chosen.Name == "BMP"
                          ? LoadBmp(Source, Loaded, Found, Reason, Warning)
                          : LoadOther(Fd, Offset, Source, Chosen, Options, Loaded, Found, Reason, Warning);
    if (!Done) return false;
  } catch (const std::bad_alloc&) {
    Reason = TPictureFile::tr("not enough memory for this picture");
    Warning.clear();
    return false;
  }
  Picture = std::move(Loaded);
  Meta = std::move(Found);
  return true;
}

}  // namespace

bool TPictureFile::Load(const QString& FileName, TPixelBuffer& Picture, QString& Error) {
  QString Warning;
  return Load(QFile::encodeName(FileName), Picture, Error, Warning);
}

bool TPictureFile::Load(const QString& FileName, TPixelBuffer& Picture, QString& Error, QString& Warning) {
  return Load(QFile::encodeName(FileName), Picture, Error, Warning);
}

bool TPictureFile::Load(const QByteArray& FileName, TPixelBuffer& Picture, QString& Error, QString& Warning) {
  TPictureMeta Meta;
  return Load(FileName, Picture, Error, Warning, Meta);
}

bool TPictureFile::LoadStandardInput(TPixelBuffer& Picture, QString& Error, QString& Warning) {
  TPictureMeta Meta;
  return LoadStandardInput(Picture, Error, Warning, Meta);
}

bool TPictureFile::Load(const QByteArray& FileName, TPixelBuffer& Picture, QString& Error, QString& Warning,
                        TPictureMeta& Meta, const TOptions& Options) {
  Warning.clear();
  const QString Shown = ShownName(FileName);
  QFile File;
  if (const auto Problem = OpenRegular(FileName, File)) {
    Error = Named(Shown, *Problem);
    return false;
  }
  const qsizetype Slash = FileName.lastIndexOf('/'), Dot = FileName.lastIndexOf('.');
  const std::string Extension = Dot > Slash ? FileName.mid(Dot + 1).toStdString() : std::string();
  const TPictureFormat* Format = TPictureFormat::ByExtension(Extension);
  if (!Format) {
    const std::string Refused = TPictureFormat::RefusedName(Extension);
    Error =
        Named(Shown, Refused.empty() ? tr("not a picture file: no picture format is known for the name's extension")
                                     : RefusedFormat(Refused));
    return false;
  }
  QString Reason;
  if (!DecodeOn(File, File.handle(), 0, Format, Options, Picture, Meta, Reason, Warning)) {
    Error = Named(Shown, Reason);
    return false;
  }
  if (!Warning.isEmpty()) Warning = Named(Shown, Warning);
  return true;
}

QString TPictureFile::ShownName(const QByteArray& FileName) {
  QString Shown;
  const auto* Bytes = reinterpret_cast<const unsigned char*>(FileName.constData());
  const auto Size = static_cast<std::size_t>(FileName.size());
  const auto Escape = [&Shown](const unsigned char* From, std::size_t Count) {
    for (std::size_t I = 0; I < Count; ++I) Shown += QStringLiteral("\\x%1").arg(From[I], 2, 16, QLatin1Char('0'));
  };
  for (std::size_t At = 0; At < Size;) {
    const unsigned char Lead = Bytes[At];
    const std::size_t Length = Lead < 0x80 ? 1 : (Lead & 0xE0) == 0xC0 ? 2 : (Lead & 0xF0) == 0xE0 ? 3 : (Lead & 0xF8) == 0xF0 ? 4 : 0;
    char32_t Code = Length == 1 ? Lead : Length == 2 ? Lead & 0x1Fu : Length == 3 ? Lead & 0x0Fu : Lead & 0x07u;
    bool Valid = Length > 0 && At + Length <= Size;
    for (std::size_t I = 1; Valid && I < Length; ++I) {
      Valid = (Bytes[At + I] & 0xC0) == 0x80;
      Code = Code << 6 | (Bytes[At + I] & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    Valid = Valid && Code >= Least[Length] && Code <= 0x10FFFF && !(Code >= 0xD800 && Code <= 0xDFFF);
    if (!Valid) {
      Escape(Bytes + At, 1);
      ++At;
      continue;
    }
    // Controls (C0, DEL, C1) and the marks that reorder text on screen.
    const bool Control = Code < 0x20 || (Code >= 0x7F && Code <= 0x9F) || (Code >= 0x200E && Code <= 0x200F) ||
                         (Code >= 0x202A && Code <= 0x202E) || (Code >= 0x2066 && Code <= 0x2069);
    if (Control)
      Escape(Bytes + At, Length);
    else
      Shown += QString::fromUtf8(reinterpret_cast<const char*>(Bytes + At), static_cast<qsizetype>(Length));
    At += Length;
  }
  return Shown;
}

bool TPictureFile::LoadStandardInput(TPixelBuffer& Picture, QString& Error, QString& Warning, TPictureMeta& Meta,
                                     const TOptions& Options) {
  Warning.clear();
  QFile In;
  if (!In.open(0, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    Error = Named(StandardInput(), tr("cannot read: %1").arg(In.errorString()));
    return false;
  }
  QString Reason;
  bool Done = false;
  if (!In.isSequential()) {
    // A regular file given with '<' can be read in place, from where the
    // descriptor stands: what comes before is not this picture.
    off_t At = lseek(In.handle(), 0, SEEK_CUR);
    if (At < 0) At = 0;
    Done = DecodeOn(In, In.handle(), static_cast<std::uint64_t>(At), nullptr, Options, Picture, Meta, Reason, Warning);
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
          DecodeOn(Copy, Copy.handle(), 0, nullptr, Options, Picture, Meta, Reason, Warning);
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
    Done = DecodeOn(Copy, Copy.handle(), 0, nullptr, Options, Picture, Meta, Reason, Warning);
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
  TPictureMeta Meta;
  return Decode(Device, Format, Picture, Reason, Warning, Meta);
}

bool TPictureFile::Decode(QIODevice& Device, const TPictureFormat* Format, TPixelBuffer& Picture, QString& Reason,
                          QString& Warning, TPictureMeta& Meta, const TOptions& Options) {
  return DecodeOn(Device, -1, 0, Format, Options, Picture, Meta, Reason, Warning);
}

TTileMeta TPictureFile::TileMeta(const TPictureMeta& Meta) {
  TTileMeta Tile;
  Tile.Profile = Meta.Profile;
  Tile.Srgb = Meta.Profile.empty() && Meta.Srgb;
  Tile.SrgbIntent = Meta.SrgbIntent;
  // The tile's rows run across the picture as shown.
  if (Meta.HasResolution()) {
    Tile.XDpi = Meta.ShownXDpi();
    Tile.YDpi = Meta.ShownYDpi();
  }
  return Tile;
}

bool TPictureFile::SaveTile(const TPixelBuffer& Tile, const QString& FileName, QString& Error) {
  if (Tile.IsEmpty()) {
    Error = Named(ShownName(QFile::encodeName(FileName)), tr("there is no tile to save"));
    return false;
  }
  if (const auto Problem = TTileSaver::SaveBuffer(Tile, QFile::encodeName(FileName).toStdString())) {
    Error = Named(ShownName(QFile::encodeName(FileName)), Text(*Problem));
    return false;
  }
  return true;
}

}  // namespace skewpave
