#include "DecoderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <sys/mman.h>

#include "decode/Orientation.h"
#include "geometry/Sanitizers.h"

extern char** environ;

namespace skewpave {

namespace {

// A descriptor closed when this goes.
class TFd {
 public:
  explicit TFd(int Descriptor = -1) : Fd(Descriptor) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd; }
  int Release() {
    const int Held = Fd;
    Fd = -1;
    return Held;
  }
  TFd(TFd&& Other) noexcept : Fd(Other.Release()) {}
  void Reset(int Descriptor = -1) {
    if (Fd >= 0) close(Fd);
    Fd = Descriptor;
  }

 private:
  int Fd;
};

class TSpawnSetup {
 public:
  TSpawnSetup() {
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attributes);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
};

std::string Errno(const char* What) { return std::string(What) + ": " + std::strerror(errno); }

// The pipe the decoder reports on; false, with the reason, when there is
// none to be had.
bool MakePipe(TFd& ReadEnd, TFd& WriteEnd, std::string& Problem) {
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    Problem = Errno("cannot make a pipe");
    return false;
  }
  ReadEnd.Reset(Pipe[0]);
  WriteEnd.Reset(Pipe[1]);
  return true;
}

// Starts Program with Fds[i] as descriptor 3 + i (-1: left closed) and
// nothing else open but /dev/null as standard input and output, and as
// standard error except in a sanitizer build.
pid_t Spawn(const std::string& Program, const std::vector<std::string>& Arguments, std::initializer_list<int> Fds,
            std::string& Problem, bool BindNow = false) {
  // Copies above the places they go to, so that none of them is
  // overwritten before it is moved into place.
  std::vector<TFd> High;
  for (const int Fd : Fds) {
    High.emplace_back(Fd >= 0 ? fcntl(Fd, F_DUPFD_CLOEXEC, 10) : -1);
    if (Fd >= 0 && High.back().Get() < 0) {
      Problem = Errno("cannot pass the picture on");
      return -1;
    }
  }
  TSpawnSetup Setup;
  posix_spawn_file_actions_addopen(&Setup.Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Setup.Actions, 1, "/dev/null", O_WRONLY, 0);
  if (!SKEWPAVE_SANITIZED) posix_spawn_file_actions_addopen(&Setup.Actions, 2, "/dev/null", O_WRONLY, 0);
  int Place = TDecoderProtocol::PictureFd;
  for (const TFd& Fd : High) {
    if (Fd.Get() >= 0) posix_spawn_file_actions_adddup2(&Setup.Actions, Fd.Get(), Place);
    ++Place;
  }
  posix_spawn_file_actions_addclosefrom_np(&Setup.Actions, Place);
  // Whatever the caller blocked or ignored, the decoder starts plain.
  sigset_t All, None;
  sigfillset(&All);
  sigemptyset(&None);
  posix_spawnattr_setsigdefault(&Setup.Attributes, &All);
  posix_spawnattr_setsigmask(&Setup.Attributes, &None);
  posix_spawnattr_setflags(&Setup.Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> Words{Program};
  Words.insert(Words.end(), Arguments.begin(), Arguments.end());
  std::vector<char*> Argv;
  for (std::string& Word : Words) Argv.push_back(Word.data());
  Argv.push_back(nullptr);
  // A server binds every symbol as it starts, plugins included, so that
  // the processes it forks do not each look them up again.
  std::vector<char*> Environment;
  std::string Bind = "LD_BIND_NOW=1";
  if (BindNow) Environment.push_back(Bind.data());
  for (char** Entry = environ; *Entry; ++Entry)
    if (!BindNow || std::strncmp(*Entry, "LD_BIND_NOW=", 12) != 0) Environment.push_back(*Entry);
  Environment.push_back(nullptr);
  pid_t Pid = -1;
  if (const int Error =
          posix_spawn(&Pid, Program.c_str(), &Setup.Actions, &Setup.Attributes, Argv.data(), Environment.data());
      Error != 0) {
    Problem = Program + ": " + std::strerror(Error);
    return -1;
  }
  return Pid;
}

// The decoder server of this process (TDecoderChild::Serve): started on
// the first load and kept for the next; one load at a time.
class TServer {
 public:
  ~TServer() { Stop(); }
  std::mutex Lock;

  // The server's socket, starting it if need be; -1 with Problem if it
  // cannot start.
  int Socket(std::string& Problem) {
    if (Connection.Get() >= 0) return Connection.Get();
    int Pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Pair) != 0) {
      Problem = Errno("cannot make a socket pair");
      return -1;
    }
    TFd Ours(Pair[0]), Theirs(Pair[1]);
    Pid = Spawn(TDecoderProcess::Helper(), {"--serve"}, {Theirs.Get()}, Problem, true);
    if (Pid < 0) return -1;
    Connection.Reset(Ours.Release());
    return Connection.Get();
  }
  // Answers still to come for decodes taken as done before their process
  // had ended.
  int Pending = 0;

  void Stop() {
    Pending = 0;
    if (Connection.Get() < 0) return;
    Connection.Reset();
    kill(Pid, SIGKILL);
    while (waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    Pid = -1;
  }

 private:
  TFd Connection;
  pid_t Pid = -1;
};


// Reads what the pipe holds now onto Received, keeping no more than a
// record and its meta can take; false at its end.
bool Drain(int Fd, std::string& Received) {
  constexpr std::size_t Most = sizeof(TDecoderProtocol::TReport) + TDecoderProtocol::MaxMetaBytes;
  char Buffer[65536];
  for (;;) {
    const ssize_t Read = read(Fd, Buffer, sizeof Buffer);
    if (Read < 0 && errno == EINTR) continue;
    if (Read < 0) return errno == EAGAIN;
    if (Read == 0) return false;
    Received.append(Buffer, std::min(static_cast<std::size_t>(Read), Most - std::min(Most, Received.size())));
  }
}

// Whether Received holds a whole record and exactly the meta it
// announces; the record is copied into Report either way, as far as it
// came.
bool WholeRecord(const std::string& Received, TDecoderProtocol::TReport& Report) {
  std::memcpy(&Report, Received.data(), std::min(Received.size(), sizeof Report));
  return Received.size() >= sizeof Report && Report.Magic == TDecoderProtocol::ReportMagic &&
         Report.MetaBytes <= TDecoderProtocol::MaxMetaBytes && Received.size() == sizeof Report + Report.MetaBytes;
}

// A signal's name for a message: "SIGKILL, signal 9".
std::string SignalName(int Signal) {
  const char* Name = Signal == SIGKILL ? "SIGKILL" : Signal == SIGTERM ? "SIGTERM" : Signal == SIGINT ? "SIGINT"
                     : Signal == SIGHUP ? "SIGHUP" : Signal == SIGQUIT ? "SIGQUIT" : Signal == SIGPIPE ? "SIGPIPE"
                                                                                                        : nullptr;
  return (Name ? std::string(Name) + ", " : std::string()) + "signal " + std::to_string(Signal);
}

std::string Amount(std::uint64_t Bytes) {
  const std::uint64_t GB = 1024ull * 1024 * 1024, MB = 1024ull * 1024;
  if (Bytes % GB == 0) return std::to_string(Bytes / GB) + " GB";
  return std::to_string((Bytes + MB - 1) / MB) + " MB";
}

// How a process ended, from its status, its processor time and the bytes
// of its record that arrived.
void Classify(TDecoderProcess::TOutcome& Outcome, const std::string& Received, int Status, bool TimedOut, double Cpu,
              const TDecoderProtocol::TLimits& Limits) {
  using TEnd = TDecoderProcess::TEnd;
  const bool Whole = WholeRecord(Received, Outcome.Report);
  if (Whole) Outcome.Meta = Received.substr(sizeof Outcome.Report);
  if (TimedOut) {
    Outcome.End = TEnd::WallClock;
  } else if (WIFSIGNALED(Status)) {
    Outcome.Signal = WTERMSIG(Status);
    // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
    const bool OverTime = Outcome.Signal == SIGXCPU || (Outcome.Signal == SIGKILL && Cpu >= Limits.CpuSeconds);
    Outcome.End = OverTime ? TEnd::CpuTime : TEnd::Crashed;
  } else if (Whole && Outcome.Report.Kind == TDecoderProtocol::TKind::OutOfMemory) {
    Outcome.End = TEnd::OutOfMemory;
  } else if (Whole && Outcome.Report.Kind == TDecoderProtocol::TKind::Forbidden) {
    Outcome.End = TEnd::Forbidden;
  } else if (Whole && Outcome.Report.Kind == TDecoderProtocol::TKind::NoSandbox) {
    Outcome.End = TEnd::CannotStart;
    Outcome.Problem = "its sandbox cannot be set up";
  } else if (Whole && WIFEXITED(Status) && WEXITSTATUS(Status) == 0) {
    Outcome.End = TEnd::Reported;
  } else {
    Outcome.End = TEnd::Crashed;
    Outcome.ExitStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
}


// The setting in brackets of a transparent huge page file ("always
// [advise] never"); empty where there is no such file.
std::string Chosen(const char* Path) {
  std::ifstream File(Path);
  std::string Word;
  while (File >> Word)
    if (Word.size() > 2 && Word.front() == '[' && Word.back() == ']') return Word.substr(1, Word.size() - 2);
  return {};
}

bool SharedMemoryHasHugePages() {
  // A size's own setting comes first where it has one; "inherit" defers
  // to the setting of all shared memory.
  std::string Setting = Chosen("/sys/kernel/mm/transparent_hugepage/hugepages-2048kB/shmem_enabled");
  if (Setting.empty() || Setting == "inherit") Setting = Chosen("/sys/kernel/mm/transparent_hugepage/shmem_enabled");
  return Setting == "always" || Setting == "within_size" || Setting == "advise" || Setting == "force";
}

std::optional<TDecoderProcess::TTransport>& ChosenTransport() {
  static std::optional<TDecoderProcess::TTransport> One;
  return One;
}

// Makes the pages of [Into, Into + Bytes) now, while the decoder works on
// the other processor, rather than one fault at a time as the pixels
// arrive.
void Prefault([[maybe_unused]] char* Into, [[maybe_unused]] std::size_t Bytes) {
#ifdef MADV_POPULATE_WRITE
  const auto Page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t From = (reinterpret_cast<std::uintptr_t>(Into) + Page - 1) / Page * Page;
  const std::uintptr_t To = (reinterpret_cast<std::uintptr_t>(Into) + Bytes) / Page * Page;
  if (To > From) madvise(reinterpret_cast<void*>(From), To - From, MADV_POPULATE_WRITE);
#endif
}

// Rows of the stored picture a turned picture's rows are read into, at a
// time: about this many bytes, and at least a row.
constexpr std::size_t StagedBytes = std::size_t{2} << 20;

// Takes the preface once it has all come: the rows' orientation, and
// whether they come at the decoder's end. A preface that is none, or of
// another width of pixel than asked for, leaves the stream as one that
// brought too much.
void TakePreface(TDecoderProcess::TStream& Stream) {
  TDecoderProtocol::TStreamPreface Preface;
  std::memcpy(&Preface, Stream.Preface, sizeof Preface);
  if (Preface.Magic != TDecoderProtocol::PrefaceMagic || !TOrientation::Valid(Preface.Orientation) ||
      Preface.PixelBytes != Stream.PixelBytes || Stream.Width <= 0 || Stream.Height <= 0) {
    Stream.Got = Stream.Bytes + 1;
    return;
  }
  Stream.Orientation = Preface.Orientation;
  Stream.Whole = Preface.Whole != 0;
  if (Stream.Orientation == 1) return;
  const std::size_t RowPixels = static_cast<std::size_t>(Stream.Width);
  const std::size_t Rows = std::max<std::size_t>(1, StagedBytes / (RowPixels * Stream.PixelBytes));
  try {
    if (Stream.PixelBytes == 8)
      Stream.Rows64.resize(Rows * RowPixels);
    else
      Stream.Rows32.resize(Rows * RowPixels);
  } catch (const std::bad_alloc&) {
    Stream.Got = Stream.Bytes + 1;
  }
}

// Lays the whole rows read into place in the shown picture, keeping the
// start of a row that has not all come.
void PlaceStaged(TDecoderProcess::TStream& Stream) {
  const std::size_t RowBytes = static_cast<std::size_t>(Stream.Width) * Stream.PixelBytes;
  const int Rows = static_cast<int>(Stream.Staged / RowBytes);
  if (Rows == 0) return;
  char* Staging = Stream.PixelBytes == 8 ? reinterpret_cast<char*>(Stream.Rows64.data())
                                         : reinterpret_cast<char*>(Stream.Rows32.data());
  if (Stream.PixelBytes == 8)
    PlaceRows(reinterpret_cast<std::uint64_t*>(Stream.Into), Stream.Rows64.data(), Stream.Width, Stream.Height,
              Stream.Orientation, Stream.RowsPlaced, Rows);
  else
    PlaceRows(reinterpret_cast<std::uint32_t*>(Stream.Into), Stream.Rows32.data(), Stream.Width, Stream.Height,
              Stream.Orientation, Stream.RowsPlaced, Rows);
  Stream.RowsPlaced += Rows;
  const std::size_t Placed = static_cast<std::size_t>(Rows) * RowBytes;
  std::memmove(Staging, Staging + Placed, Stream.Staged - Placed);
  Stream.Staged -= Placed;
}

// Reads what the pixel pipe holds now; false once it has ended or on a
// failed read. Bytes past the picture's are read and dropped, and leave
// Got one past Bytes.
bool Take(TDecoderProcess::TStream& Stream) {
  char Extra[4096];
  for (;;) {
    const bool Prefaced = Stream.PrefaceGot == sizeof Stream.Preface;
    const bool Full = Stream.Got >= Stream.Bytes;
    const bool Turned = Prefaced && !Full && Stream.Orientation > 1;
    char* Staging = Stream.PixelBytes == 8 ? reinterpret_cast<char*>(Stream.Rows64.data())
                                           : reinterpret_cast<char*>(Stream.Rows32.data());
    const std::size_t Room =
        (Stream.PixelBytes == 8 ? Stream.Rows64.size() * 8 : Stream.Rows32.size() * 4) - Stream.Staged;
    ssize_t Read;
    if (!Prefaced)
      Read = read(Stream.Fd, Stream.Preface + Stream.PrefaceGot, sizeof Stream.Preface - Stream.PrefaceGot);
    else if (Full)
      Read = read(Stream.Fd, Extra, sizeof Extra);
    else if (Turned)
      Read = read(Stream.Fd, Staging + Stream.Staged, std::min(Room, Stream.Bytes - Stream.Got));
    else
      Read = read(Stream.Fd, Stream.Into + Stream.Got, Stream.Bytes - Stream.Got);
    if (Read < 0 && errno == EINTR) continue;
    if (Read < 0) return errno == EAGAIN;
    if (Read == 0) return false;
    const auto Count = static_cast<std::size_t>(Read);
    if (!Prefaced) {
      Stream.PrefaceGot += Count;
      if (Stream.PrefaceGot == sizeof Stream.Preface) TakePreface(Stream);
    } else if (Full) {
      Stream.Got = Stream.Bytes + 1;
    } else {
      Stream.Got += Count;
      if (Turned) {
        Stream.Staged += Count;
        PlaceStaged(Stream);
      }
    }
  }
}

}  // namespace

TDecoderProcess::TTransport TDecoderProcess::Transport() {
  if (ChosenTransport()) return *ChosenTransport();
  static const TTransport Found = SharedMemoryHasHugePages() ? TTransport::Shared : TTransport::Stream;
  return Found;
}

void TDecoderProcess::SetTransport(std::optional<TTransport> Chosen) { ChosenTransport() = Chosen; }

std::string TDecoderProcess::Helper() {
  std::error_code Error;
  const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Error);
  if (Error) return "skewpave-decoder";
  return (Self.parent_path().parent_path() / "lib" / "skewpave" / "skewpave-decoder").string();
}

TDecoderProcess::TOutcome TDecoderProcess::Run(const std::string& Program, const std::vector<std::string>& Arguments,
                                               int PictureFd, int PixelsFd, const TDecoderProtocol::TLimits& Limits) {
  TOutcome Outcome;
  TFd ReadEnd, WriteEnd;
  if (!MakePipe(ReadEnd, WriteEnd, Outcome.Problem)) return Outcome;
  const pid_t Pid = Spawn(Program, Arguments, {PictureFd, PixelsFd, WriteEnd.Get()}, Outcome.Problem);
  if (Pid < 0) return Outcome;
  WriteEnd.Reset();
  return Finish(Outcome, Await(Pid, Limits.WallSeconds), ReadEnd.Get(), Limits);
}

TDecoderProcess::TEnded TDecoderProcess::Await(int Pid, int WallSeconds) {
  TEnded Ended;
  TFd Process(static_cast<int>(syscall(SYS_pidfd_open, Pid, 0)));
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(WallSeconds);
  for (;;) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
    if (Left <= 0) {
      Ended.TimedOut = 1;
      kill(Pid, SIGKILL);
      break;
    }
    // Without a process descriptor (kernels before 5.3), a look every 2 ms.
    if (Process.Get() < 0) {
      siginfo_t Info{};
      if (waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == Pid) break;
      usleep(2000);
      continue;
    }
    pollfd Watch{Process.Get(), POLLIN, 0};
    if (poll(&Watch, 1, static_cast<int>(std::min<long long>(Left, 1000))) > 0) break;
  }
  rusage Usage{};
  int Status = 0;
  while (wait4(Pid, &Status, 0, &Usage) < 0 && errno == EINTR) {
  }
  Ended.Status = Status;
  Ended.CpuMicroseconds = (Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) * 1000000 + Usage.ru_utime.tv_usec +
                          Usage.ru_stime.tv_usec;
  return Ended;
}

namespace {

TServer& Server() {
  static TServer One;
  return One;
}

}  // namespace

bool TDecoderProcess::Pass(int Socket, const std::string& Text, const int (&Fds)[3]) {
  TMessage Message(const_cast<char*>(Text.data()), Text.size());
  cmsghdr* Header = CMSG_FIRSTHDR(&Message.Header);
  Header->cmsg_level = SOL_SOCKET;
  Header->cmsg_type = SCM_RIGHTS;
  Header->cmsg_len = CMSG_LEN(3 * sizeof(int));
  std::memcpy(CMSG_DATA(Header), Fds, sizeof Fds);
  return sendmsg(Socket, &Message.Header, MSG_NOSIGNAL) == static_cast<ssize_t>(Text.size());
}

void TDecoderProcess::Prepare() {
  const std::lock_guard<std::mutex> Hold(Server().Lock);
  std::string Ignored;
  Server().Socket(Ignored);
}

TDecoderProcess::TOutcome TDecoderProcess::Decode(const std::vector<std::string>& Arguments, int PictureFd,
                                                  int PixelsFd, const TDecoderProtocol::TLimits& Limits,
                                                  TStream* Stream) {
  TServer& Server = skewpave::Server();
  const std::lock_guard<std::mutex> Hold(Server.Lock);
  TOutcome Outcome;
  TFd ReadEnd, WriteEnd;
  if (!MakePipe(ReadEnd, WriteEnd, Outcome.Problem)) return Outcome;
  std::string Request = std::to_string(Limits.WallSeconds);
  Request += '\0';
  for (const std::string& Word : Arguments) Request += Word + '\0';
  // A server that has gone (ended by hand, say) is started again, once.
  for (int Try = 0; Try < 2; ++Try) {
    const int Socket = Server.Socket(Outcome.Problem);
    if (Socket < 0) return Outcome;
    const int Fds[3] = {PictureFd, PixelsFd, WriteEnd.Get()};
    if (Pass(Socket, Request, Fds)) break;
    Server.Stop();
    if (Try == 1) {
      Outcome.Problem = Errno("cannot reach the decoder");
      return Outcome;
    }
  }
  WriteEnd.Reset();
  // The server answers once the decoding process has ended, or has been
  // ended at the wall-clock limit; a server that does not answer by a
  // little after that is ended itself.
  // Streamed pixels are read as they come, or the decoder would wait on
  // a full pipe.
  const bool Streaming = Stream != nullptr;
  if (Streaming) fcntl(Stream->Fd, F_SETFL, O_NONBLOCK);
  // The picture's pages are made a few at a time while nothing has come
  // back yet: a decoder that fails early (a bomb's header over a few bytes
  // of data) leaves most of them unmade.
  std::size_t Made = 0;
  constexpr std::size_t Step = std::size_t{4} << 20;
  TEnded Ended;
  Ended.Status = -1;
  std::string Received;
  fcntl(ReadEnd.Get(), F_SETFL, O_NONBLOCK);
  // The record is read as it comes too: a picture's profile may be more
  // than the pipe holds.
  pollfd Watch[3] = {{Server.Socket(Outcome.Problem), POLLIN, 0},
                     {Streaming ? Stream->Fd : -1, POLLIN, 0},
                     {ReadEnd.Get(), POLLIN, 0}};
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Limits.WallSeconds + 5);
  for (;;) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
    if (Left <= 0) {
      Ended.TimedOut = 1;
      break;
    }
    // Between steps the processor is left free for a millisecond: the
    // decoding process, just woken, must not wait for it.
    const bool Ahead = Streaming && Stream->MakeAhead && !Stream->Whole && Made < Stream->Bytes && Stream->Got == 0 &&
                       Received.empty();
    const int Ready = poll(Watch, 3, Ahead ? 1 : static_cast<int>(std::min<long long>(Left, 1000)));
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready == 0 && Ahead) {
      Prefault(Stream->Into + Made, std::min(Step, Stream->Bytes - Made));
      Made += Step;
      continue;
    }
    if (Ready > 0 && Watch[1].revents != 0 && !Take(*Stream)) Watch[1].fd = -1;
    if (Ready > 0 && Watch[2].revents != 0) {
      if (!Drain(Watch[2].fd, Received)) Watch[2].fd = -1;
      // Streamed pixels are the program's own once here: a decode that has
      // reported and sent them all is done, and the server's answer on how
      // its process ended is left for the next decode to pass over.
      if (Watch[1].fd >= 0 && !Take(*Stream)) Watch[1].fd = -1;
      const bool Whole = Streaming && WholeRecord(Received, Outcome.Report);
      const auto Kind = Outcome.Report.Kind;
      if (Whole && ((Kind == TDecoderProtocol::TKind::Decoded && Stream->Got == Stream->Bytes) ||
                    Kind == TDecoderProtocol::TKind::Failed)) {
        ++Server.Pending;
        Ended.Status = 0;
        break;
      }
    }
    if (Ready > 0 && Watch[0].revents != 0) {
      TEnded Answer;
      const bool Answered = recv(Watch[0].fd, &Answer, sizeof Answer, 0) == static_cast<ssize_t>(sizeof Answer);
      if (Answered && Server.Pending > 0) {
        --Server.Pending;
        continue;
      }
      if (Answered) Ended = Answer;
      break;
    }
  }
  // The decoder has ended: what it sent is all in the pipe.
  if (Streaming && Watch[1].fd >= 0) Take(*Stream);
  if (Ended.Status == -1 && !Ended.TimedOut) {
    Server.Stop();
    Outcome.End = TEnd::Crashed;
    Outcome.ExitStatus = -1;
    Outcome.Problem = "the decoder server stopped before the picture was decoded";
    return Outcome;
  }
  if (Ended.Status == -1) Server.Stop();
  return Finish(Outcome, Ended, ReadEnd.Get(), Limits, std::move(Received));
}

TDecoderProcess::TOutcome& TDecoderProcess::Finish(TOutcome& Outcome, const TEnded& Ended, int Report,
                                                   const TDecoderProtocol::TLimits& Limits, std::string Received) {
  // Every writer is gone now: the record, if any, is there.
  fcntl(Report, F_SETFL, O_NONBLOCK);
  for (int Look = 0; Look < 64 && Drain(Report, Received); ++Look) {
  }
  Classify(Outcome, Received, Ended.Status, Ended.TimedOut != 0, static_cast<double>(Ended.CpuMicroseconds) / 1e6, Limits);
  return Outcome;
}

std::string TDecoderProcess::Describe(const TOutcome& Outcome, const TDecoderProtocol::TLimits& Limits) {
  switch (Outcome.End) {
    case TEnd::Reported: return {};
    case TEnd::OutOfMemory: return "decoding needed more than " + Amount(Limits.MemoryBytes) + " of memory";
    case TEnd::CpuTime: return "decoding took longer than " + std::to_string(Limits.CpuSeconds) + " s";
    case TEnd::WallClock: return "decoding took longer than " + std::to_string(Limits.WallSeconds) + " s";
    case TEnd::Forbidden:
      return "the decoder stopped on a damaged file: it tried a step its sandbox forbids (system call " +
             std::to_string(Outcome.Report.Value) + ")";
    case TEnd::Crashed:
      if (!Outcome.Problem.empty()) return Outcome.Problem;
      // A fault is the file's doing; the signals that end a process from
      // outside (another program, the system short of memory) are not.
      if (Outcome.Signal == SIGSEGV || Outcome.Signal == SIGBUS || Outcome.Signal == SIGILL ||
          Outcome.Signal == SIGFPE || Outcome.Signal == SIGABRT || Outcome.Signal == SIGSYS || Outcome.Signal == SIGTRAP)
        return "the decoder stopped on a damaged file (signal " + std::to_string(Outcome.Signal) + ")";
      if (Outcome.Signal != 0)
        return std::string("the decoder was ended from outside before it finished (") + SignalName(Outcome.Signal) +
               ")";
      if (Outcome.ExitStatus == TDecoderProtocol::NoDescriptorsExit)
        return "cannot start the decoder: the system gave it no more open files";
      if (Outcome.ExitStatus == 0) return "the decoder ended without saying how the decode went";
      return "the decoder stopped on a damaged file (exit status " + std::to_string(Outcome.ExitStatus) + ")";
    case TEnd::CannotStart: return "cannot start the decoder: " + Outcome.Problem;
  }
  return {};
}

namespace {

// Whether a reported decode gave every pixel.
bool Decoded(const TDecoderProtocol::TReport& Report) {
  return Report.Kind == TDecoderProtocol::TKind::Decoded && Report.Failure == 0;
}

// Takes a decoded picture's record and meta: false where they do not hold
// together (a shown size of another pixel count than the request's, an
// orientation that does not turn it so, pixels of another width than the
// request's, meta that is no packing).
bool TakeDecoded(const TDecoderProcess::TOutcome& Outcome, const TDecoderProtocol::TRequest& Request,
                 TDecoderProcess::TDecoded& Done) {
  const TDecoderProtocol::TReport& R = Outcome.Report;
  const bool Turned = R.Orientation >= 5 && R.Orientation <= 8;
  const bool Shown = R.Orientation >= 1 && R.Orientation <= 8 &&
                     R.Width == (Turned ? Request.Height : Request.Width) &&
                     R.Height == (Turned ? Request.Width : Request.Height);
  return Shown && R.PixelBytes == static_cast<std::uint32_t>(Request.BytesPerPixel) &&
         TDecoderProtocol::UnpackMeta(Outcome.Meta, Done.Meta);
}

// The pixels come back in shared memory that becomes the picture as it
// is.
TDecoderProcess::TDecoded DecodeShared(int Fd, const TDecoderProtocol::TRequest& Request, TPixelBuffer& Picture) {
  TDecoderProcess::TDecoded Done;
  const std::size_t Bytes = static_cast<std::size_t>(Request.Width) * static_cast<std::size_t>(Request.Height) *
                            static_cast<std::size_t>(Request.BytesPerPixel);
  const int Pixels = memfd_create("skewpave-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (Pixels < 0) {
    Done.NoMemory = true;
    return Done;
  }
  // The decoder can neither shrink the memory under the mapping nor grow it.
  if (ftruncate(Pixels, static_cast<off_t>(Bytes)) != 0 ||
      fcntl(Pixels, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    close(Pixels);
    Done.NoMemory = true;
    return Done;
  }
  const auto Outcome = TDecoderProcess::Decode(Request.Words(), Fd, Pixels, Request.Limits);
  if (Outcome.End != TDecoderProcess::TEnd::Reported) {
    close(Pixels);
    Done.Problem = TDecoderProcess::Describe(Outcome, Request.Limits);
    return Done;
  }
  Done.Reported = true;
  Done.Report = Outcome.Report;
  if (!Decoded(Done.Report)) {
    close(Pixels);
    return Done;
  }
  if (!TakeDecoded(Outcome, Request, Done)) {
    close(Pixels);
    Done.Whole = false;
    return Done;
  }
  void* Mapped = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, Pixels, 0);
  close(Pixels);
  if (Mapped == MAP_FAILED) {
    Done = TDecoderProcess::TDecoded();
    Done.NoMemory = true;
    return Done;
  }
  Picture = TPixelBuffer::FromMapping(Done.Report.Width, Done.Report.Height, Mapped, Bytes, Request.BytesPerPixel == 8);
  return Done;
}

// The pixels come down a pipe into the picture's own memory.
TDecoderProcess::TDecoded DecodeStreamed(int Fd, const TDecoderProtocol::TRequest& Request, std::uint64_t DecodeBytes,
                                         TPixelBuffer& Picture) {
  TDecoderProcess::TDecoded Done;
  TPixelBuffer Loaded;
  try {
    Loaded.SetSize(static_cast<int>(Request.Width), static_cast<int>(Request.Height), Request.BytesPerPixel == 8);
  } catch (const std::bad_alloc&) {
    Done.NoMemory = true;
    return Done;
  }
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    Done.Problem = std::string("cannot start the decoder: cannot make a pipe: ") + std::strerror(errno);
    return Done;
  }
  // A larger pipe means fewer turns between the two processes; the
  // system's default is what is left where it allows no more.
  fcntl(Pipe[1], F_SETPIPE_SZ, 1 << 20);
  TDecoderProcess::TStream Stream;
  Stream.Fd = Pipe[0];
  Stream.Into = static_cast<char*>(Loaded.Bytes());
  Stream.Bytes = Loaded.ByteCount();
  Stream.Width = static_cast<int>(Request.Width);
  Stream.Height = static_cast<int>(Request.Height);
  Stream.PixelBytes = Loaded.PixelBytes();
  // Making the picture's pages while the decoder works saves time, but
  // only where the load stays within its budget with them: a decoder that
  // needs more beside its pixels (a picture of its own in a deeper format,
  // a large progressive JPEG's coefficients) has let go of much of that by
  // the time its pixels come, and the pages are made as they come.
  Stream.MakeAhead = DecodeBytes + Stream.Bytes <= Request.Limits.MemoryBytes;
  const auto Outcome = TDecoderProcess::Decode(Request.Words(), Fd, Pipe[1], Request.Limits, &Stream);
  close(Pipe[0]);
  close(Pipe[1]);
  if (Outcome.End != TDecoderProcess::TEnd::Reported) {
    Done.Problem = TDecoderProcess::Describe(Outcome, Request.Limits);
    return Done;
  }
  Done.Reported = true;
  Done.Report = Outcome.Report;
  if (!Decoded(Done.Report)) return Done;
  // A decoder that reports success must have sent every pixel and no more,
  // turned as its report says.
  Done.Whole = Stream.Got == Stream.Bytes && Stream.Orientation == Done.Report.Orientation &&
               TakeDecoded(Outcome, Request, Done) && Loaded.Reshape(Done.Report.Width, Done.Report.Height);
  if (Done.Whole) Picture = std::move(Loaded);
  return Done;
}

}  // namespace

TDecoderProcess::TDecoded TDecoderProcess::DecodePicture(int PictureFd, TDecoderProtocol::TRequest Request,
                                                         std::uint64_t DecodeBytes, TPixelBuffer& Picture) {
  Request.Transport = Transport();
  // The picture is held as 32-bit or 64-bit pixels, nothing else.
  if (Request.BytesPerPixel != 4 && Request.BytesPerPixel != 8) {
    TDecoded Refused;
    Refused.Problem = "cannot start the decoder: a picture of " + std::to_string(Request.BytesPerPixel) +
                      " bytes a pixel cannot be held";
    return Refused;
  }
  if (Request.Transport == TTransport::Shared) return DecodeShared(PictureFd, Request, Picture);
  return DecodeStreamed(PictureFd, Request, DecodeBytes, Picture);
}

}  // namespace skewpave
