#include "DecoderChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>


#include "DecoderProcess.h"
#include "geometry/Cores.h"
#include "decode/FormatDecoder.h"
#include "decode/Orientation.h"
#include "decode/PictureFormat.h"
#include "decode/PictureHeader.h"
#include "decode/PictureSource.h"

namespace skewpave {

namespace {

// Maps the rows asked for, one window at a time (all of them where the
// decoder writes straight into the pixels), so that the pixels handed
// back never take more address space than a band while the decoder's own
// picture is still held.
class TWindow {
 public:
  TWindow(int Width, std::size_t PixelBytes)
      : RowBytes(static_cast<std::size_t>(Width) * PixelBytes), Page(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {}
  ~TWindow() { Unmap(); }
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // The rows' bytes, for pixels of the width the window was made for.
  void* Rows(int Y, int Count) {
    Unmap();
    const std::size_t From = static_cast<std::size_t>(Y) * RowBytes;
    const std::size_t Start = From / Page * Page;
    Length = From + static_cast<std::size_t>(Count) * RowBytes - Start;
    void* Mapped = mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_SHARED, TDecoderSandbox::PixelsFd,
                        static_cast<off_t>(Start));
    if (Mapped == MAP_FAILED) throw std::bad_alloc();
    // Huge pages where the system gives them to shared memory, and the
    // pages made at once: touching 4 KB pages one by one is most of what
    // sharing the pixels costs.
    madvise(Mapped, Length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(Mapped, Length, MADV_POPULATE_WRITE);
#endif
    Base = static_cast<char*>(Mapped);
    return Base + (From - Start);
  }

 private:
  void Unmap() {
    if (Base) munmap(Base, Length);
    Base = nullptr;
  }
  std::size_t RowBytes, Page;
  char* Base = nullptr;
  std::size_t Length = 0;
};

// Sends the rows asked for down the pixel pipe, in order, each time more
// rows are asked for and at the end, after a preface that tells the
// program how to lay them out (TDecoderProtocol::TStreamPreface). A whole
// picture lies in fresh memory of its own (huge pages where the system
// gives them), made and sent by a second thread: it makes the pages ahead
// of the decoder that fills them (an interlaced picture, whose rows come
// out of order) and hands them to the pipe at the end, letting go of each
// huge page once sent. Bands are decoded into one buffer used again, and
// copied into the pipe.
class TStreamOut {
 public:
  // Orientation: how the program is to lay out the stored rows sent, told
  // it in the preface ahead of them.
  TStreamOut(int Width, int Height, std::size_t PixelBytes, int Orientation)
      : RowBytes(static_cast<std::size_t>(Width) * PixelBytes), AllRows(Height) {
    Preface.Orientation = static_cast<std::uint8_t>(Orientation);
    Preface.PixelBytes = static_cast<std::uint8_t>(PixelBytes);
  }
  ~TStreamOut() {
    Stop(false);
    Unmap();
  }
  TStreamOut(const TStreamOut&) = delete;
  TStreamOut& operator=(const TStreamOut&) = delete;

  // The rows' bytes, for pixels of the width the stream was made for.
  void* Rows(int Count) {
    Send();
    if (!Prefaced) {
      Prefaced = true;
      Preface.Whole = Count >= AllRows ? 1 : 0;
      Write(&Preface, sizeof Preface);
    }
    Length = static_cast<std::size_t>(Count) * RowBytes;
    if (Count < AllRows) {
      // Held as 64-bit words, which either width of pixel may be written as.
      Band.resize((Length + 7) / 8);
      return Band.data();
    }
    // On a huge page boundary, so that every page of it can be one.
    void* Mapped = mmap(nullptr, Length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapped == MAP_FAILED) throw std::bad_alloc();
    const auto Start = reinterpret_cast<std::uintptr_t>(Mapped);
    const std::uintptr_t Aligned = (Start + HugePage - 1) / HugePage * HugePage;
    if (Aligned > Start) munmap(Mapped, Aligned - Start);
    if (Start + HugePage > Aligned) munmap(reinterpret_cast<void*>(Aligned + Length), Start + HugePage - Aligned);
    Base = reinterpret_cast<char*>(Aligned);
    madvise(Base, Length, MADV_HUGEPAGE);
    Ready = Sent = 0;
    Ending = false;
    try {
      Worker = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      // Without the thread the decoder makes the pages as it goes, and
      // they are sent at the end.
    }
    return Base;
  }

  // Sends the rows last asked for.
  void Send() {
    if (Base) {
      Stop(true);
      if (Sent < Length) Splice(Length);
      Unmap();
    } else if (!Band.empty()) {
      Write(Band.data(), Length);
    }
    Length = 0;
  }

 private:
  static constexpr std::size_t HugePage = std::size_t{2} << 20;

  // Ends the thread, having it send the whole picture first if All.
  void Stop(bool All) {
    if (!Worker.joinable()) return;
    {
      const std::lock_guard<std::mutex> Hold(Lock);
      if (All) Ready = Length;
      Ending = true;
    }
    Changed.notify_one();
    Worker.join();
  }

  void Work() {
    std::size_t Made = 0;
    for (;;) {
      std::size_t Upto;
      bool Last;
      {
        std::unique_lock<std::mutex> Hold(Lock);
        if (Made >= Length) Changed.wait(Hold, [this] { return Ending || Ready > Sent; });
        Upto = Ready;
        Last = Ending;
      }
      if (Upto > Sent) {
        if (!Splice(Upto)) return;
        Made = std::max(Made, (Sent + HugePage - 1) / HugePage * HugePage);
      } else if (Last) {
        return;
      } else {
#ifdef MADV_POPULATE_WRITE
        madvise(Base + Made, std::min(HugePage, Length - Made), MADV_POPULATE_WRITE);
#endif
        Made += HugePage;
      }
    }
  }

  // Hands [Sent, Upto) to the pipe; the pipe holds the pages it was
  // given, and this process lets go of every huge page sent whole. False
  // once the pipe takes no more.
  bool Splice(std::size_t Upto) {
    while (Sent < Upto) {
      iovec Part{Base + Sent, std::min(HugePage, Upto - Sent)};
      const ssize_t Put = vmsplice(TDecoderSandbox::PixelsFd, &Part, 1, 0);
      if (Put < 0 && errno == EINTR) continue;
      if (Put <= 0) {
        Sent = Length;
        return false;
      }
      const std::size_t Before = Sent / HugePage * HugePage;
      Sent += static_cast<std::size_t>(Put);
      const std::size_t Whole = Sent / HugePage * HugePage;
      if (Whole > Before) madvise(Base + Before, Whole - Before, MADV_DONTNEED);
    }
    return true;
  }

  // Writes all of Count bytes at From down the pipe, or as many as it
  // takes.
  static void Write(const void* From, std::size_t Count) {
    for (std::size_t At = 0; At < Count;) {
      const ssize_t Put = write(TDecoderSandbox::PixelsFd, static_cast<const char*>(From) + At, Count - At);
      if (Put < 0 && errno == EINTR) continue;
      if (Put <= 0) break;
      At += static_cast<std::size_t>(Put);
    }
  }

  void Unmap() {
    if (Base) munmap(Base, Length);
    Base = nullptr;
  }
  std::size_t RowBytes;
  int AllRows;
  TDecoderProtocol::TStreamPreface Preface;
  bool Prefaced = false;
  char* Base = nullptr;
  std::size_t Length = 0;
  std::vector<std::uint64_t> Band;
  std::thread Worker;
  std::mutex Lock;
  std::condition_variable Changed;
  // Bytes from the top that may be sent, and that have been; Sent is the
  // thread's own while it runs.
  std::size_t Ready = 0, Sent = 0;
  bool Ending = false;
};

[[noreturn]] void Finish(const TDecoderSandbox::TReport& Report) {
  TDecoderSandbox::Send(Report);
  _exit(0);
}

// Writes all of Bytes to the report pipe, after the record.
void SendMeta(const std::string& Bytes) {
  for (std::size_t At = 0; At < Bytes.size();) {
    const ssize_t Put = write(TDecoderSandbox::ReportFd, Bytes.data() + At, Bytes.size() - At);
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0) return;
    At += static_cast<std::size_t>(Put);
  }
}

// The shown picture's rows: a window on the shared memory, or the stream
// down the pixel pipe; of 32-bit pixels or, Wide, of 64-bit ones, and
// none of the other width.
class TWindowRows : public TRowTarget {
 public:
  TWindowRows(int Width, bool Wide) : Window(Width, Wide ? 8 : 4), IsWide(Wide) {}
  std::uint32_t* Rows(int Y, int Count) override {
    return IsWide ? nullptr : static_cast<std::uint32_t*>(Window.Rows(Y, Count));
  }
  std::uint64_t* WideRows(int Y, int Count) override {
    return IsWide ? static_cast<std::uint64_t*>(Window.Rows(Y, Count)) : nullptr;
  }

 private:
  TWindow Window;
  bool IsWide;
};

class TStreamRows : public TRowTarget {
 public:
  TStreamRows(int Width, int Height, bool Wide, int Orientation)
      : Out(Width, Height, Wide ? 8 : 4, Orientation), IsWide(Wide) {}
  std::uint32_t* Rows(int, int Count) override {
    return IsWide ? nullptr : static_cast<std::uint32_t*>(Out.Rows(Count));
  }
  std::uint64_t* WideRows(int, int Count) override {
    return IsWide ? static_cast<std::uint64_t*>(Out.Rows(Count)) : nullptr;
  }
  void Send() { Out.Send(); }

 private:
  TStreamOut Out;
  bool IsWide;
};

}  // namespace

int TDecoderChild::Main(int Count, char** Words) {
  // The threads the process may use are worked out now: the sandbox
  // would keep the quota from being read.
  (void)TCores::Usable();
  if (Count == 2 && std::string(Words[1]) == "--serve") Serve();
  return Main(std::vector<std::string>(Words, Words + Count));
}

int TDecoderChild::Main(const std::vector<std::string>& Words) {
  if (Words.size() != 11) return 2;
  return Decode(std::vector<std::string>(Words.begin() + 1, Words.end()));
}

namespace {

// A request as the server gets it and hands it on: the wall-clock limit
// and the words of a decode, and the picture, pixels and report
// descriptors.
struct TRequest {
  std::string Text;
  std::vector<std::string> Words;
  int Fds[3] = {-1, -1, -1};
  bool Whole() const { return Fds[0] >= 0 && Fds[1] >= 0 && Fds[2] >= 0 && Words.size() == 11; }
  void Close() {
    for (int& Fd : Fds)
      if (Fd >= 0) close(std::exchange(Fd, -1));
  }
};

// The next request on Socket; false once the socket has ended.
bool Receive(int Socket, TRequest& Request) {
  char Text[512] = {};
  TDecoderProcess::TMessage Message(Text, sizeof Text - 1);
  ssize_t Got;
  while ((Got = recvmsg(Socket, &Message.Header, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (Got <= 0) return false;
  const cmsghdr* Header = CMSG_FIRSTHDR(&Message.Header);
  if (Header && Header->cmsg_type == SCM_RIGHTS && Header->cmsg_len == CMSG_LEN(3 * sizeof(int)))
    std::memcpy(Request.Fds, CMSG_DATA(Header), sizeof Request.Fds);
  Request.Text.assign(Text, static_cast<std::size_t>(Got));
  for (std::size_t At = 0; At < static_cast<std::size_t>(Got);) {
    Request.Words.emplace_back(Text + At);
    At += Request.Words.back().size() + 1;
  }
  return true;
}

// A decoding process forked before its request comes, with the server's
// plugins loaded and its own system call filter worked out, so that none
// of that is part of the time a load takes. It waits on a socket of its own for the
// request the server hands on.
struct TAhead {
  pid_t Pid = -1;
  int Socket = -1;
};

[[noreturn]] void AwaitRequest(int Own) {
  TDecoderSandbox::Prepare();
  TRequest Request;
  if (!Receive(Own, Request) || !Request.Whole()) _exit(2);
  close(Own);
  // Above the three places first, so that none is overwritten. A process
  // that cannot place its descriptors (out of them, under a tight
  // RLIMIT_NOFILE) ends with a status of its own: it has read nothing.
  int High[3];
  for (int I = 0; I < 3; ++I)
    if ((High[I] = fcntl(Request.Fds[I], F_DUPFD_CLOEXEC, 10)) < 0) _exit(TDecoderChild::NoDescriptors);
  for (int I = 0; I < 3; ++I)
    if (dup2(High[I], TDecoderSandbox::PictureFd + I) < 0) _exit(TDecoderChild::NoDescriptors);
  closefrom(TDecoderSandbox::ReportFd + 1);
  _exit(TDecoderChild::Main(Request.Words));
}

TAhead ForkAhead(int ServerSocket) {
  int Pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Pair) != 0) return {};
  const pid_t Server = getpid();
  const pid_t Pid = fork();
  if (Pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != Server) _exit(0);
    close(ServerSocket);
    close(Pair[0]);
    AwaitRequest(Pair[1]);
  }
  close(Pair[1]);
  if (Pid < 0) {
    close(Pair[0]);
    return {};
  }
  return {Pid, Pair[0]};
}

void Drop(TAhead& Ahead) {
  if (Ahead.Pid > 0) {
    kill(Ahead.Pid, SIGKILL);
    while (waitpid(Ahead.Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (Ahead.Socket >= 0) close(Ahead.Socket);
  Ahead = {};
}

}  // namespace

void TDecoderChild::Serve() {
  const int Socket = TDecoderSandbox::PictureFd;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  TAhead Next = ForkAhead(Socket);
  for (;;) {
    TRequest Request;
    if (!Receive(Socket, Request)) _exit(0);
    TDecoderProcess::TEnded Ended;
    Ended.Status = -1;
    // A process forked ahead that has gone meanwhile is replaced, once.
    for (int Try = 0; Try < 2 && Request.Whole(); ++Try) {
      if (Next.Pid < 0) Next = ForkAhead(Socket);
      if (Next.Pid < 0) break;
      if (TDecoderProcess::Pass(Next.Socket, Request.Text, Request.Fds)) {
        const pid_t Decoding = Next.Pid;
        close(Next.Socket);
        // The next one is forked while this one decodes, holding none of
        // this picture's descriptors.
        Request.Close();
        Next = ForkAhead(Socket);
        Ended = TDecoderProcess::Await(Decoding, std::atoi(Request.Words.front().c_str()));
        break;
      }
      Drop(Next);
    }
    Request.Close();
    while (send(Socket, &Ended, sizeof Ended, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    if (Next.Pid < 0) Next = ForkAhead(Socket);
  }
}

int TDecoderChild::Decode(const std::vector<std::string>& Words) {
  const std::optional<TDecoderProtocol::TRequest> Request = TDecoderProtocol::TRequest::Parse(Words);
  if (!Request) return 2;
  const TPictureFormat* Format = nullptr;
  for (const TPictureFormat& Each : TPictureFormat::Accepted())
    if (Each.Name == Request->Format) Format = &Each;
  TPictureHeader Header;
  Header.Width = Request->Width;
  Header.Height = Request->Height;
  Header.DecodedBytesPerPixel = static_cast<std::uint32_t>(Request->BytesPerPixel);
  const TDecoderSandbox::TLimits Limits = Request->Limits;
  const bool Streamed = Request->Transport == TDecoderProtocol::TTransport::Stream;
  if (!Format || Header.Width <= 0 || Header.Height <= 0) return 2;
  // The libraries' own limits follow the work the header check counted.
  Header.WorkBytes = Request->WorkBytes;

  TFdSource Source(TDecoderSandbox::PictureFd, Request->Offset);
  if (!Source.Valid()) return 2;
  std::unique_ptr<TFormatDecoder> Decoder = TFormatDecoder::Make(*Format, Source, Header);
  if (!Decoder) return 2;
  TDecoderSandbox::TReport Report;
  std::string Meta;
  try {
    if (TDecoderSandbox::Enter(Limits)) {
      Report.Kind = TDecoderSandbox::TKind::NoSandbox;
      Finish(Report);
    }
    std::optional<TWindowRows> Window;
    std::optional<TStreamRows> Stream;
    TPictureMeta Found;
    int Applied = 1;
    // Streamed, the stored rows go down the pipe as they come and the
    // program turns them as it takes them, so that a turned picture is
    // never held whole here as well as there. Into shared memory, they
    // are turned here.
    int Turn = 1;
    const TDecodeResult Result = Decoder->Run(
        Header, Request->KeepStored || Streamed, Found, Applied, [&](int Width, int Height, bool Wide) -> TRowTarget* {
          if (Streamed && !Request->KeepStored && TOrientation::Valid(Found.Orientation)) Turn = Found.Orientation;
          Report.Width = TOrientation::ShownWidth(Turn, Width, Height);
          Report.Height = TOrientation::ShownHeight(Turn, Width, Height);
          Report.PixelBytes = Wide ? 8 : 4;
          if (Streamed) return &Stream.emplace(Width, Height, Wide, Turn);
          return &Window.emplace(Width, Wide);
        });
    if (Streamed) Applied = Turn;
    if (Result.Ok() && Stream) Stream->Send();
    // A decoder that failed after being refused memory failed for want
    // of it, whatever it made of that.
    if (Result.Failure == TDecodeFailure::OutOfMemory || (!Result.Ok() && TDecoderSandbox::AllocationRefused())) {
      Report.Kind = TDecoderSandbox::TKind::OutOfMemory;
      TDecoderSandbox::Send(Report);
      _exit(TDecoderSandbox::ReportedExit);
    }
    Report.Kind = Result.Ok() ? TDecoderSandbox::TKind::Decoded : TDecoderSandbox::TKind::Failed;
    Report.Failure = static_cast<std::uint8_t>(Result.Failure);
    Report.Warning = static_cast<std::uint8_t>(Result.Warning);
    if (Result.Ok()) {
      Report.Orientation = static_cast<std::uint8_t>(Applied);
      Meta = TDecoderProtocol::PackMeta(Found);
      Report.MetaBytes = static_cast<std::uint32_t>(Meta.size());
    } else {
      Report.Width = Result.Width;
      Report.Height = Result.Height;
    }
  } catch (const std::bad_alloc&) {
    Report = TDecoderSandbox::TReport();
    Report.Kind = TDecoderSandbox::TKind::OutOfMemory;
    TDecoderSandbox::Send(Report);
    _exit(TDecoderSandbox::ReportedExit);
  }
  TDecoderSandbox::Send(Report);
  SendMeta(Meta);
  _exit(0);
}

}  // namespace skewpave
