// libFuzzer entry: bytes -> the loader with the format decided by content,
// which reaches every accepted format: our header checks, Qt's decoders
// under an allocation limit, the capture of what they say and the
// conversion to 32-bit pixels, or (inputs of an odd size) to 64-bit ones
// for 16-bit pictures. Besides crashes and sanitizer reports, a find is: a
// failure without a reason, a reason or warning of more than one line, a
// picture of another size than the header gave, a wide picture where none
// was asked for, and anything a decoder or library prints, to Qt's
// message handler or to standard error, that the loader did not catch.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>

#include "decode/BmpHeader.h"
#include "picture/PictureFile.h"
#include "decode/PictureFormat.h"
#include "decode/PictureHeader.h"

using namespace skewpave;

namespace {

// As in the BMP harness: larger pictures only slow the search down.
constexpr std::uint64_t MaxFuzzPixels = 1 << 16;

class TMemorySource : public TPictureHeader::TSource {
 public:
  TMemorySource(const std::uint8_t* Data, std::size_t Size) : Bytes(Data), Count(Size) {}
  std::uint64_t Size() const override { return Count; }
  std::size_t ReadAt(std::uint64_t Offset, unsigned char* Buffer, std::size_t Want) override {
    if (Offset >= Count) return 0;
    const std::size_t Got = std::min<std::uint64_t>(Want, Count - Offset);
    std::copy_n(Bytes + Offset, Got, Buffer);
    return Got;
  }

 private:
  const std::uint8_t* Bytes;
  std::size_t Count;
};

std::uint64_t PixelsOf(const std::uint8_t* Data, std::size_t Size) {
  const TPictureFormat* Format = TPictureFormat::Recognise(Data, Size);
  if (!Format) return 0;
  if (Format->Name == "BMP") {
    TBmpHeader Header;
    if (Header.Parse(Data, Size, Size)) return 0;
    return static_cast<std::uint64_t>(Header.Width) * static_cast<std::uint64_t>(Header.Height);
  }
  TMemorySource Source(Data, Size);
  TPictureHeader Header;
  if (Header.Parse(*Format, Source)) return 0;
  return static_cast<std::uint64_t>(Header.Width) * static_cast<std::uint64_t>(Header.Height);
}

void Uncaught(QtMsgType, const QMessageLogContext&, const QString& Message) {
  std::fprintf(stderr, "a message escaped the loader: %s\n", qUtf8Printable(Message));
  std::abort();
}

int StandardError = -1;
std::FILE* Sink = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  static QCoreApplication App(*Argc, *Argv);
  qInstallMessageHandler(Uncaught);
  StandardError = dup(2);
  Sink = std::tmpfile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (PixelsOf(Data, Size) > MaxFuzzPixels) return 0;
  QByteArray Bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  QBuffer Device(&Bytes);
  Device.open(QIODevice::ReadOnly);
  TPixelBuffer Picture;
  QString Reason, Warning;

  // Standard error goes to a file while the loader runs: it must stay empty.
  std::fflush(stderr);
  if (ftruncate(fileno(Sink), 0) != 0) std::abort();
  std::rewind(Sink);
  dup2(fileno(Sink), 2);
  TPictureMeta Meta;
  TLoadOptions Options;
  Options.KeepDepth = Size % 2 == 1;
  const bool Loaded = TPictureFile::Decode(Device, nullptr, Picture, Reason, Warning, Meta, Options);
  std::fflush(stderr);
  dup2(StandardError, 2);
  if (std::ftell(Sink) > 0 || lseek(fileno(Sink), 0, SEEK_END) > 0) {
    std::rewind(Sink);
    char Line[512];
    while (std::fgets(Line, sizeof Line, Sink)) std::fprintf(stderr, "printed while loading: %s", Line);
    std::abort();
  }

  if (Reason.contains(QLatin1Char('\n')) || Warning.contains(QLatin1Char('\n'))) std::abort();
  if (!Loaded) {
    if (Reason.isEmpty() || !Warning.isEmpty()) std::abort();
    return 0;
  }
  if (Picture.IsEmpty() || static_cast<std::uint64_t>(Picture.Width()) * static_cast<std::uint64_t>(Picture.Height()) !=
                               PixelsOf(Data, Size))
    std::abort();
  if (Picture.Wide() && (!Options.KeepDepth || Meta.ChannelBits != 16)) std::abort();
  return 0;
}
