#include "PictureDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <QImage>
#include <QImageReader>

#include "DecoderMessages.h"
#include "decode/PictureLimits.h"

namespace skewpave {

namespace {

// Qt's limit on what one decoder may allocate, in MB, for as long as this
// lives: enough for the largest picture of the format's depth that
// TPictureLimits lets through, and no more. A picture of fewer than four
// bytes a pixel still gets room for 32-bit pixels: some decoders (libjpeg
// for greyscale) are checked against that whatever they hand back.
class TAllocationLimit {
 public:
  explicit TAllocationLimit(std::uint32_t BytesPerPixel) : Before(QImageReader::allocationLimit()) {
    const std::uint64_t MB = 1024 * 1024;
    const std::uint64_t Most =
        std::min(TPictureLimits::MaxPixels * std::max<std::uint32_t>(BytesPerPixel, 4), TPictureLimits::MaxDecodeBytes);
    QImageReader::setAllocationLimit(static_cast<int>((Most + MB - 1) / MB));
  }
  ~TAllocationLimit() { QImageReader::setAllocationLimit(Before); }
  TAllocationLimit(const TAllocationLimit&) = delete;
  TAllocationLimit& operator=(const TAllocationLimit&) = delete;

 private:
  int Before;
};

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

}  // namespace

// The peak is about the larger of the two pictures rather than both.
void TPictureDecoder::Convert(QImage Image, const TBand& Band) {
  const int W = Image.width(), H = Image.height();
  const bool Ours = Image.isDetached() && Image.sizeInBytes() >= (std::int64_t{8} << 20);
  const uchar* Bits = Image.constBits();
  const qsizetype Stride = Image.bytesPerLine();
  const QImage::Format Format = Image.format();
  const QList<QRgb> Colours = Image.colorTable();
  const int Rows = static_cast<int>(std::clamp<qsizetype>((qsizetype{4} << 20) / std::max<qsizetype>(Stride, 1), 1, H));
  const auto RowBytes = static_cast<std::size_t>(W) * 4;
  for (int Y = 0; Y < H; Y += Rows) {
    const int Count = std::min(Rows, H - Y);
    const uchar* First = Bits + Stride * Y;
    std::uint32_t* Out = Band(Y, Count);
    if (Format == QImage::Format_ARGB32) {
      for (int R = 0; R < Count; ++R) std::memcpy(Out + static_cast<std::size_t>(W) * static_cast<std::size_t>(R), First + Stride * R, RowBytes);
    } else {
      QImage View(First, W, Count, Stride, Format);
      if (!Colours.isEmpty()) View.setColorTable(Colours);
      const QImage Converted = View.convertToFormat(QImage::Format_ARGB32);
      if (Converted.isNull()) throw std::bad_alloc();
      for (int R = 0; R < Count; ++R)
        std::memcpy(Out + static_cast<std::size_t>(W) * static_cast<std::size_t>(R), Converted.constScanLine(R), RowBytes);
    }
    if (Ours) Release(Bits, First, First + Stride * Count);
  }
}

namespace {

// Why a decoder that passed our checks still failed, from what it said.
TPictureDecoder::TFailure FailureOf(const TDecoderMessages& Messages) {
  using F = TPictureDecoder::TFailure;
  if (Messages.Said("allocation limit")) return F::AllocationLimit;
  if (Messages.Said("out of memory") || Messages.Said("insufficient memory") || Messages.Said("not enough memory") ||
      Messages.Said("cannot allocate") || Messages.Said("No space for") || Messages.Said("failed to allocate"))
    return F::OutOfMemory;
  if (Messages.Said("Premature end") || Messages.Said("Read error") || Messages.Said("Unexpected end") ||
      Messages.Said("short") || Messages.Said("Cannot read"))
    return F::Truncated;
  if (Messages.Said("not implemented") || Messages.Said("not configured") || Messages.Said("Unsupported") ||
      Messages.Said("Sorry"))
    return F::Unsupported;
  return F::Damaged;
}

// Damage the decoder read through; only what changes pixels is told.
TPictureDecoder::TWarning WarningOf(const TPictureFormat& Format, const TDecoderMessages& Messages) {
  if (Format.Name != "JPEG") return TPictureDecoder::TWarning::None;
  if (Messages.Said("Premature end")) return TPictureDecoder::TWarning::Truncated;
  if (Messages.Said("Corrupt JPEG data")) return TPictureDecoder::TWarning::Corrupt;
  return TPictureDecoder::TWarning::None;
}

}  // namespace

TPictureDecoder::TPictureDecoder(QIODevice& File, const TPictureFormat& Format, const TPictureHeader& Header)
    : Device(File), Fmt(Format), Head(Header) {
  Reader = std::make_unique<QImageReader>(&Device, QByteArray::fromStdString(Format.Decoder));
  Reader->setAutoDetectImageFormat(false);
  // Rotating by the file's orientation tag would take a second picture.
  Reader->setAutoTransform(false);
}

TPictureDecoder::~TPictureDecoder() = default;

TPictureDecoder::TResult TPictureDecoder::Decode(const TBand& Band) {
  TResult Result;
  const int W = static_cast<int>(Head.Width), H = static_cast<int>(Head.Height);
  QImage Image;
  std::uint32_t* Whole = nullptr;
  const uchar* Ours = nullptr;
  QImage::Format Native = QImage::Format_Invalid;
  {
    TDecoderMessages Messages;
    const TAllocationLimit Limit(Head.DecodedBytesPerPixel);
    bool Read = false;
    try {
      // A decoder that reads the header otherwise than we do would decode
      // a picture our checks never saw. Some decoders cannot tell their
      // size before decoding (they say -1); for those it is checked after.
      const QSize Seen = Reader->size();
      if (Seen.width() > 0 && Seen.height() > 0 && (Seen.width() != Head.Width || Seen.height() != Head.Height)) {
        Result.Failure = TFailure::SizeDiffers;
        Result.Width = Seen.width();
        Result.Height = Seen.height();
        return Result;
      }
      // Qt's JPEG reader may give a format it never set for a damaged
      // file; its format follows from the components our header counted.
      if (Fmt.Name == "JPEG")
        Native = Head.DecodedBytesPerPixel == 4 ? QImage::Format_RGB32 : QImage::Format_Grayscale8;
      else
        Native = Reader->imageFormat();
      if (Native == QImage::Format_RGB32 || Native == QImage::Format_ARGB32) {
        Whole = Band(0, H);
        Image = QImage(reinterpret_cast<uchar*>(Whole), W, H, qsizetype{W} * 4, Native);
        if (Fmt.Name == "JPEG") InOrder = Whole;
      }
      Ours = Image.constBits();
      Read = Reader->read(&Image) && !Image.isNull();
      InOrder = nullptr;
    } catch (const std::bad_alloc&) {
      InOrder = nullptr;
      Result.Failure = TFailure::OutOfMemory;
      return Result;
    }
    if (!Read) {
      Result.Failure = FailureOf(Messages);
      return Result;
    }
    Result.Warning = WarningOf(Fmt, Messages);
  }
  if (Image.width() != Head.Width || Image.height() != Head.Height) {
    Result.Failure = TFailure::SizeDiffers;
    Result.Width = Image.width();
    Result.Height = Image.height();
    return Result;
  }
  if (Ours && Image.constBits() == Ours) {
    Image = QImage();
    // Opaque pixels as the conversion from RGB32 gives them. Finished rows
    // may have been handed on already, and are opaque.
    if (Native == QImage::Format_RGB32)
      for (std::size_t I = static_cast<std::size_t>(W) * static_cast<std::size_t>(Finished),
                       N = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
           I < N; ++I)
        Whole[I] |= 0xFF000000u;
    return Result;
  }
  Convert(std::move(Image), Band);
  return Result;
}

int TPictureDecoder::FinishedRows() {
  if (InOrder)
    while (Finished < Head.Height &&
           (InOrder[static_cast<std::size_t>(Finished) * static_cast<std::size_t>(Head.Width)] >> 24) == 0xFF)
      ++Finished;
  return Finished;
}

}  // namespace skewpave
