/*
 * Runs the decoder program as a child process and sums up how it ended. Run makes the report pipe,
 * spawns the child with its descriptors moved to fixed numbers, then polls for the record and the
 * child's end until the wall-clock deadline. After that it collects the exit status and processor
 * time and weighs them against the record to choose one TEnd, which Describe puts into words.
 * Nothing is kept between calls.
 */
#include "DecoderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace skewpave {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the address sanitizer, while Clang answers through __has_feature, so
// both are asked.
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// A descriptor closed when this goes.
class TFd {
 public:
  // A negative number means no descriptor, so the result of a failed call can be wrapped directly
  // and tested with Get.
  explicit TFd(int Descriptor = -1) : Fd(Descriptor) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd; }
  void Reset(int Descriptor = -1) {
    if (Fd >= 0) close(Fd);
    Fd = Descriptor;
  }

 private:
  int Fd;
};

// Pairs the init and destroy calls, so that each early return in Run releases both objects.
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

// Reads what the pipe holds now into Report's bytes, keeping only the
// first record's worth; false at its end.
bool Drain(int Fd, TDecoderSandbox::TReport& Report, std::size_t& Got) {
  char Buffer[4096];
  for (;;) {
    const ssize_t Read = read(Fd, Buffer, sizeof Buffer);
    if (Read < 0 && errno == EINTR) continue;
    // The pipe is non-blocking: EAGAIN means that it is empty for now but still open, while
    // another error counts as its end.
    if (Read < 0) return errno == EAGAIN;
    if (Read == 0) return false;
    // With 16 of the record's 24 bytes in and 20 more read, 8 are taken. Once the record is full
    // this is 0, and further bytes are read only to be dropped.
    const std::size_t Take = std::min(static_cast<std::size_t>(Read), sizeof Report - Got);
    std::memcpy(reinterpret_cast<char*>(&Report) + Got, Buffer, Take);
    Got += Take;
  }
}

// Whole gigabytes are given as GB and the rest in MB, rounded up: 1.5 GB becomes "1536 MB" and a
// single byte "1 MB".
std::string Amount(std::uint64_t Bytes) {
  const std::uint64_t GB = 1024ull * 1024 * 1024, MB = 1024ull * 1024;
  if (Bytes % GB == 0) return std::to_string(Bytes / GB) + " GB";
  return std::to_string((Bytes + MB - 1) / MB) + " MB";
}

}  // namespace

// A program at /usr/bin/name gives /usr/lib/skewpave/skewpave-decoder.
std::string TDecoderProcess::Helper() {
  std::error_code Error;
  const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Error);
  if (Error) return "skewpave-decoder";
  return (Self.parent_path().parent_path() / "lib" / "skewpave" / "skewpave-decoder").string();
}

TDecoderProcess::TOutcome TDecoderProcess::Run(const std::string& Program, const std::vector<std::string>& Arguments,
                                               int PictureFd, int PixelsFd, const TDecoderSandbox::TLimits& Limits) {
  // Starts as CannotStart, so the early returns below only have to fill in Problem.
  TOutcome Outcome;
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    Outcome.Problem = Errno("cannot make a pipe");
    return Outcome;
  }
  TFd ReadEnd(Pipe[0]), WriteEnd(Pipe[1]);
  // Copies above the three the process is given, so that none of them is
  // overwritten before it is moved into place.
  TFd Picture(fcntl(PictureFd, F_DUPFD_CLOEXEC, 10));
  TFd Pixels(PixelsFd >= 0 ? fcntl(PixelsFd, F_DUPFD_CLOEXEC, 10) : -1);
  TFd Report(fcntl(WriteEnd.Get(), F_DUPFD_CLOEXEC, 10));
  if (Picture.Get() < 0 || (PixelsFd >= 0 && Pixels.Get() < 0) || Report.Get() < 0) {
    Outcome.Problem = Errno("cannot pass the picture on");
    return Outcome;
  }

  TSpawnSetup Setup;
  posix_spawn_file_actions_addopen(&Setup.Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Setup.Actions, 1, "/dev/null", O_WRONLY, 0);
  if (!Sanitized) posix_spawn_file_actions_addopen(&Setup.Actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&Setup.Actions, Picture.Get(), TDecoderSandbox::PictureFd);
  if (Pixels.Get() >= 0) posix_spawn_file_actions_adddup2(&Setup.Actions, Pixels.Get(), TDecoderSandbox::PixelsFd);
  posix_spawn_file_actions_adddup2(&Setup.Actions, Report.Get(), TDecoderSandbox::ReportFd);
  // Has to come after the dup2 actions, since it also closes the high-numbered copies they read
  // from.
  posix_spawn_file_actions_addclosefrom_np(&Setup.Actions, TDecoderSandbox::ReportFd + 1);
  // Whatever the caller blocked or ignored, the decoder starts plain.
  sigset_t All, None;
  sigfillset(&All);
  sigemptyset(&None);
  posix_spawnattr_setsigdefault(&Setup.Attributes, &All);
  posix_spawnattr_setsigmask(&Setup.Attributes, &None);
  // Without these flags posix_spawn ignores the two signal sets above.
  posix_spawnattr_setflags(&Setup.Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> Words{Program};
  Words.insert(Words.end(), Arguments.begin(), Arguments.end());
  std::vector<char*> Argv;
  // Argv points into the strings of Words, so Words must stay unchanged until the spawn is done.
  for (std::string& Word : Words) Argv.push_back(Word.data());
  Argv.push_back(nullptr);
  pid_t Pid = -1;
  // posix_spawn returns its error number instead of setting errno, so Errno would not fit here.
  if (const int Error = posix_spawn(&Pid, Program.c_str(), &Setup.Actions, &Setup.Attributes, Argv.data(), environ);
      Error != 0) {
    Outcome.Problem = Program + ": " + std::strerror(Error);
    return Outcome;
  }
  // Both of the parent's write ends, this one and the copy in Report, must be closed, or the pipe
  // would never show its end.
  WriteEnd.Reset();
  Picture.Reset();
  Pixels.Reset();
  Report.Reset();
  fcntl(ReadEnd.Get(), F_SETFL, O_NONBLOCK);

  // Wait for the process to end, reading its record as it comes.
  TFd Process(static_cast<int>(syscall(SYS_pidfd_open, Pid, 0)));
  // The steady clock keeps the limit true when the system's time is changed.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Limits.WallSeconds);
  std::size_t Got = 0;
  bool Reading = true, Ended = false, TimedOut = false;
  while (!Ended) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
    if (Left <= 0) {
      TimedOut = true;
      // The killed child is still collected by wait4 below, so no zombie remains.
      kill(Pid, SIGKILL);
      break;
    }
    // poll skips an entry of -1. Without that, a pipe at its end would wake every poll at once and
    // the loop would spin.
    pollfd Watch[2] = {{Process.Get(), POLLIN, 0}, {Reading ? ReadEnd.Get() : -1, POLLIN, 0}};
    // Without a process descriptor (kernels before 5.3), a look every 10 ms.
    const int Wait = Process.Get() >= 0 ? static_cast<int>(std::min<long long>(Left, 1000)) : 10;
    if (poll(Watch, 2, Wait) < 0 && errno != EINTR) break;
    if (Watch[1].revents != 0) Reading = Drain(ReadEnd.Get(), Outcome.Report, Got);
    if (Process.Get() >= 0) {
      Ended = Watch[0].revents != 0;
    } else {
      int Ignored = 0;
      // WNOWAIT leaves the child uncollected, so that wait4 can still fetch its status and usage.
      Ended = waitpid(Pid, &Ignored, WNOHANG | WNOWAIT) == Pid;
    }
  }
  int Status = 0;
  rusage Usage{};
  // wait4 gives the usage of this one child, which the processor time test below relies on.
  while (wait4(Pid, &Status, 0, &Usage) < 0 && errno == EINTR) {
  }
  // Every writer is gone now: the rest of the record, if any, is there.
  for (int Look = 0; Reading && Look < 64; ++Look) Reading = Drain(ReadEnd.Get(), Outcome.Report, Got);

  // The byte count is what proves that a record came: Magic already holds the right value in a
  // fresh TReport.
  const bool Whole = Got == sizeof Outcome.Report && Outcome.Report.Magic == TDecoderSandbox::ReportMagic;
  const double Cpu = static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
                     static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
  if (TimedOut) {
    // Tested first, because the parent's own SIGKILL would otherwise be taken for a crash.
    Outcome.End = TEnd::WallClock;
  } else if (WIFSIGNALED(Status)) {
    Outcome.Signal = WTERMSIG(Status);
    // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
    const bool OverTime = Outcome.Signal == SIGXCPU || (Outcome.Signal == SIGKILL && Cpu >= Limits.CpuSeconds);
    // With a limit of 10 s, a SIGKILL after 11 s of processor time is CpuTime, but one after 2 s
    // is Crashed.
    Outcome.End = OverTime ? TEnd::CpuTime : TEnd::Crashed;
  } else if (Whole && Outcome.Report.Kind == TDecoderSandbox::TKind::OutOfMemory) {
    // The exit status is not looked at here, since the child ends with ReportedExit rather than 0
    // after this report.
    Outcome.End = TEnd::OutOfMemory;
  } else if (Whole && Outcome.Report.Kind == TDecoderSandbox::TKind::Forbidden) {
    Outcome.End = TEnd::Forbidden;
  } else if (Whole && Outcome.Report.Kind == TDecoderSandbox::TKind::NoSandbox) {
    // The child exits with 0 in this case too, so it has to be told apart before the test for
    // Reported.
    Outcome.End = TEnd::CannotStart;
    Outcome.Problem = "its sandbox cannot be set up";
  } else if (Whole && WIFEXITED(Status) && WEXITSTATUS(Status) == 0) {
    // This covers a picture that failed to decode as well, so the caller still has to look at the
    // record's Kind.
    Outcome.End = TEnd::Reported;
  } else {
    Outcome.End = TEnd::Crashed;
    // An exit with 0 but no whole record also ends up here, as Crashed with status 0.
    Outcome.ExitStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  return Outcome;
}

// Limits must be the ones given to Run, because the messages quote its numbers as the limit that
// was passed.
std::string TDecoderProcess::Describe(const TOutcome& Outcome, const TDecoderSandbox::TLimits& Limits) {
  switch (Outcome.End) {
    case TEnd::Reported: return {};
    case TEnd::OutOfMemory: return "decoding needed more than " + Amount(Limits.MemoryBytes) + " of memory";
    case TEnd::CpuTime: return "decoding took longer than " + std::to_string(Limits.CpuSeconds) + " s";
    case TEnd::WallClock: return "decoding took longer than " + std::to_string(Limits.WallSeconds) + " s";
    case TEnd::Forbidden:
      return "the decoder stopped on a damaged file: it tried a step its sandbox forbids (system call " +
             std::to_string(Outcome.Report.Value) + ")";
    case TEnd::Crashed:
      // Run sets Signal only for a child ended by a signal, so 0 means that it exited by itself.
      if (Outcome.Signal != 0)
        return "the decoder stopped on a damaged file (signal " + std::to_string(Outcome.Signal) + ")";
      return "the decoder stopped on a damaged file (exit status " + std::to_string(Outcome.ExitStatus) + ")";
    case TEnd::CannotStart: return "cannot start the decoder: " + Outcome.Problem;
  }
  return {};
}

}  // namespace skewpave
