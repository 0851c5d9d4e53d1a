/*
 * Carries one decode from command line to report. Main rebuilds the format, header and limits from
 * the words Arguments made, constructs the decoder, enters the sandbox and only then decodes.
 * Pixels go straight into shared memory, mapped whole for a direct decoder and through TWindow
 * otherwise. Exit status 2 means that the arguments or the picture could not be used and no report
 * was sent.
 */
#include "DecoderChild.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include <QFile>

#include "PictureDecoder.h"

namespace skewpave {

namespace {

// Maps the rows asked for, one window at a time, so that the pixels
// handed back never take more address space than a band while the
// decoder's own picture is still held.
class TWindow {
 public:
  TWindow(int Width) : RowBytes(static_cast<std::size_t>(Width) * 4), Page(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {}
  ~TWindow() { Unmap(); }
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // The pointer holds only until the next call, which unmaps it first so that two windows never
  // exist together.
  std::uint32_t* Rows(int Y, int Count) {
    Unmap();
    const std::size_t From = static_cast<std::size_t>(Y) * RowBytes;
    // mmap takes only page-aligned offsets. With 4096-byte pages, a width of 1000 and Y = 10, From
    // is 40000 and Start 36864, so the rows begin 3136 bytes into the mapping.
    const std::size_t Start = From / Page * Page;
    Length = From + static_cast<std::size_t>(Count) * RowBytes - Start;
    void* Mapped = mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_SHARED, TDecoderSandbox::PixelsFd,
                        static_cast<off_t>(Start));
    if (Mapped == MAP_FAILED) throw std::bad_alloc();
    Base = static_cast<char*>(Mapped);
    return reinterpret_cast<std::uint32_t*>(Base + (From - Start));
  }

 private:
  void Unmap() {
    if (Base) munmap(Base, Length);
    // Cleared so that a failed mmap in Rows does not leave the destructor an old window to unmap
    // again.
    Base = nullptr;
  }
  std::size_t RowBytes, Page;
  char* Base = nullptr;
  std::size_t Length = 0;
};

// Ends at once with _exit, so no destructors or exit handlers run inside the sandbox.
[[noreturn]] void Finish(const TDecoderSandbox::TReport& Report) {
  TDecoderSandbox::Send(Report);
  _exit(0);
}

}  // namespace

// The order must match the indexes Main reads, Words[1] to Words[6]. WallSeconds is left out
// because the parent keeps that limit.
std::vector<std::string> TDecoderChild::Arguments(const TPictureFormat& Format, const TPictureHeader& Header,
                                                  const TDecoderSandbox::TLimits& Limits) {
  return {Format.Name, std::to_string(Header.Width), std::to_string(Header.Height),
          std::to_string(Header.DecodedBytesPerPixel), std::to_string(Limits.MemoryBytes),
          std::to_string(Limits.CpuSeconds)};
}

int TDecoderChild::Main(int Count, char** Words) {
  if (Count != 7) return 2;
  const TPictureFormat* Format = nullptr;
  for (const TPictureFormat& Each : TPictureFormat::Accepted())
    if (Each.Name == Words[1]) Format = &Each;
  TPictureHeader Header;
  Header.Width = std::atoi(Words[2]);
  Header.Height = std::atoi(Words[3]);
  Header.DecodedBytesPerPixel = static_cast<std::uint32_t>(std::atoi(Words[4]));
  TDecoderSandbox::TLimits Limits;
  Limits.MemoryBytes = std::strtoull(Words[5], nullptr, 10);
  Limits.CpuSeconds = std::atoi(Words[6]);
  // atoi gives 0 for text that is no number, so such a size is refused here as well.
  if (!Format || Header.Width <= 0 || Header.Height <= 0) return 2;

  QFile File;
  if (!File.open(TDecoderSandbox::PictureFd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !File.seek(0))
    return 2;
  TDecoderSandbox::TReport Report;
  try {
    // Constructed before Enter, because files can no longer be opened by path once the sandbox is
    // on.
    TPictureDecoder Decoder(File, *Format, Header);
    if (TDecoderSandbox::Enter(Limits)) {
      Report.Kind = TDecoderSandbox::TKind::NoSandbox;
      Finish(Report);
    }
    // Widened before multiplying: 30000 x 30000 x 4 is 3.6 billion, too much for an int.
    const std::size_t Bytes = static_cast<std::size_t>(Header.Width) * static_cast<std::size_t>(Header.Height) * 4;
    std::uint32_t* Whole = nullptr;
    if (Decoder.Direct()) {
      void* Mapped = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, TDecoderSandbox::PixelsFd, 0);
      if (Mapped == MAP_FAILED) throw std::bad_alloc();
      Whole = static_cast<std::uint32_t*>(Mapped);
    }
    TWindow Window(static_cast<int>(Header.Width));
    // The decoder asks for the place of Rows rows from row Y; in the whole mapping that is Y x
    // Width pixels from its start.
    const auto Result = Decoder.Decode(Whole, [&](int Y, int Rows) {
      return Whole ? Whole + static_cast<std::size_t>(Y) * static_cast<std::size_t>(Header.Width) : Window.Rows(Y, Rows);
    });
    if (Result.Failure == TPictureDecoder::TFailure::OutOfMemory) {
      Report.Kind = TDecoderSandbox::TKind::OutOfMemory;
      TDecoderSandbox::Send(Report);
      _exit(TDecoderSandbox::ReportedExit);
    }
    // A picture that fails to decode still ends the process with status 0; the parent learns of it
    // from Kind and Failure.
    Report.Kind = Result.Failure == TPictureDecoder::TFailure::None ? TDecoderSandbox::TKind::Decoded
                                                                     : TDecoderSandbox::TKind::Failed;
    Report.Failure = static_cast<std::uint8_t>(Result.Failure);
    Report.Warning = static_cast<std::uint8_t>(Result.Warning);
    Report.Width = Result.Width;
    Report.Height = Result.Height;
  } catch (const std::bad_alloc&) {
    Report.Kind = TDecoderSandbox::TKind::OutOfMemory;
    TDecoderSandbox::Send(Report);
    _exit(TDecoderSandbox::ReportedExit);
  }
  Finish(Report);
}

}  // namespace skewpave
