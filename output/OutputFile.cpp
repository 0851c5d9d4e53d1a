#include "OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

namespace skewpave {

namespace {

std::string Reason(int Error) { return std::strerror(Error); }

// From this size on, the file a save replaces is let go of on a thread of
// its own: the system frees a file's pages when its last name and handle
// go, which for a tile of a few hundred megabytes takes tens of
// milliseconds that the save need not wait for.
constexpr off_t LetGoAfterBytes = off_t{64} << 20;

// A handle on the file Name names, which keeps its pages until it is
// closed, when it is large enough to let go of apart; -1 otherwise.
int HoldLargeFile(const std::string& Name) {
  const int Fd = open(Name.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
  if (Fd < 0) return -1;
  struct stat Info {};
  if (fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size >= LetGoAfterBytes) return Fd;
  close(Fd);
  return -1;
}

void LetGo(int Fd) {
  if (Fd < 0) return;
  try {
    std::thread([Fd] { close(Fd); }).detach();
  } catch (const std::system_error&) {
    close(Fd);  // no thread to be had: the save waits for it after all
  }
}

std::string FolderOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  if (Slash == 0) return "/";
  return Path.substr(0, Slash);
}

// Temporary names of the outputs being written, where a signal handler can
// reach them without taking a lock or allocating: a slot is Free, being
// Filled, or Named.
enum : int { Free, Filled, Named };
constexpr int PendingSlots = 8;
struct TPendingName {
  std::atomic<int> State{Free};
  char Path[PATH_MAX];
};
TPendingName PendingNames[PendingSlots];

int RememberPending(const std::string& Path) {
  if (Path.size() >= PATH_MAX) return -1;
  for (int I = 0; I < PendingSlots; ++I) {
    int Expected = Free;
    if (!PendingNames[I].State.compare_exchange_strong(Expected, Filled)) continue;
    std::memcpy(PendingNames[I].Path, Path.c_str(), Path.size() + 1);
    PendingNames[I].State.store(Named);
    return I;
  }
  return -1;
}

void ForgetPending(int& Slot) {
  if (Slot >= 0) PendingNames[Slot].State.store(Free);
  Slot = -1;
}

mode_t DefaultMode() {
  const mode_t Mask = umask(0);
  umask(Mask);
  return 0666 & ~Mask;
}

std::atomic<bool> UnnamedAllowed{true};

// What every temporary name begins with; the owner's process ID and a
// dash follow, then six characters.
constexpr std::string_view Prefix = ".skewpave-";

// The interrupts block while a file is made or named and its name noted:
// one arriving in between would leave the file behind.
class TInterruptsHeld {
 public:
  TInterruptsHeld() {
    sigset_t Interrupts;
    sigemptyset(&Interrupts);
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&Interrupts, Signal);
    pthread_sigmask(SIG_BLOCK, &Interrupts, &Before);
  }
  ~TInterruptsHeld() { pthread_sigmask(SIG_SETMASK, &Before, nullptr); }
  TInterruptsHeld(const TInterruptsHeld&) = delete;
  TInterruptsHeld& operator=(const TInterruptsHeld&) = delete;

 private:
  sigset_t Before;
};

// Removes from Folder the temporary files whose process is gone: what a
// writer killed between naming and replacing, or killed where files
// cannot be unnamed, left behind. A name whose process still runs, or
// that is not of this form, is left alone.
void RemoveAbandoned(const std::string& Folder) {
  DIR* Dir = opendir(Folder.c_str());
  if (!Dir) return;
  const pid_t Own = getpid();
  while (const dirent* Entry = readdir(Dir)) {
    const std::string_view Name = Entry->d_name;
    if (!Name.starts_with(Prefix)) continue;
    const std::string_view Rest = Name.substr(Prefix.size());
    const std::size_t Dash = Rest.find('-');
    if (Dash == 0 || Dash == std::string_view::npos || Dash > 9 || Rest.size() != Dash + 7) continue;
    long Owner = 0;
    bool Digits = true;
    for (const char C : Rest.substr(0, Dash)) {
      Digits = Digits && C >= '0' && C <= '9';
      Owner = Owner * 10 + (C - '0');
    }
    if (!Digits || Owner <= 0 || Owner == Own) continue;
    if (kill(static_cast<pid_t>(Owner), 0) == 0 || errno != ESRCH) continue;
    struct stat File {};
    if (fstatat(dirfd(Dir), Entry->d_name, &File, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(File.st_mode)) continue;
    unlinkat(dirfd(Dir), Entry->d_name, 0);
  }
  closedir(Dir);
}

// A file in Folder with no name, or -1 where the system has none to give
// or could not name it later (no /proc to link it by).
int UnnamedFile(const std::string& Folder) {
#ifdef O_TMPFILE
  if (!UnnamedAllowed.load() || access("/proc/self/fd", X_OK) != 0) return -1;
  return open(Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
  (void)Folder;
  return -1;
#endif
}

// A name for a temporary file of this process in Folder: six characters
// after the process ID.
std::string TemporaryPattern(const std::string& Folder) {
  return Folder + "/" + std::string(Prefix) + std::to_string(getpid()) + "-XXXXXX";
}

// Whether writes at offsets of our choosing land there: a regular file
// not opened for appending (appending puts every write at the end).
bool Seekable(int Fd) {
  struct stat Info {};
  const int Flags = fcntl(Fd, F_GETFL);
  return fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && Flags >= 0 && (Flags & O_APPEND) == 0;
}

// A file that is not regular, as a user calls it.
const char* WhatItIs(mode_t Mode, bool Terminal, bool Named) {
  if (Terminal) return "a terminal";
  if (S_ISFIFO(Mode)) return Named ? "a FIFO" : "a pipe";
  if (S_ISSOCK(Mode)) return "a socket";
  return "a device";
}

}  // namespace

void TOutputFile::AllowUnnamedFiles(bool Allowed) { UnnamedAllowed.store(Allowed); }

TOutputFile::~TOutputFile() { Cancel(); }

std::optional<std::string> TOutputFile::Open(const std::string& Name) {
  Cancel();
  if (Name == "-") {
    if (isatty(STDOUT_FILENO) == 1) return "standard output is a terminal; redirect it to a file or a program";
    Kind = TKind::StandardOutput;
    Fd = STDOUT_FILENO;
    Start = Seekable(Fd) ? lseek(Fd, 0, SEEK_CUR) : -1;
    return std::nullopt;
  }
  struct stat Existing {};
  const bool Exists = stat(Name.c_str(), &Existing) == 0;
  if (Exists && S_ISDIR(Existing.st_mode)) return "it is a folder";
  if (Exists && !S_ISREG(Existing.st_mode)) {
    Fd = open(Name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0) return Reason(errno);
    Kind = TKind::InPlace;
    return std::nullopt;
  }

  Target = Name;
  struct stat Link {};
  if (Exists && lstat(Name.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode)) {
    std::vector<char> Resolved(PATH_MAX + 1);
    if (realpath(Name.c_str(), Resolved.data())) Target = Resolved.data();
  }
  const std::string Folder = FolderOf(Target);
  RemoveAbandoned(Folder);
  Fd = UnnamedFile(Folder);
  Unnamed = Fd >= 0;
  if (!Unnamed) {
    std::string Pattern = TemporaryPattern(Folder);
    int Made = 0;
    {
      const TInterruptsHeld Held;
      Fd = mkstemp(Pattern.data());
      Made = errno;
      if (Fd >= 0) Pending = RememberPending(Pattern);
    }
    if (Fd < 0) {
      Target.clear();
      return Reason(Made);
    }
    Temporary = Pattern;
  }
  fcntl(Fd, F_SETFD, FD_CLOEXEC);
  Kind = TKind::Replacing;
  Start = 0;
  if (Exists) {
    // Best effort: only the owner or root may hand a file to its owner.
    [[maybe_unused]] const int Owned = fchown(Fd, Existing.st_uid, Existing.st_gid);
  }
  if (fchmod(Fd, Exists ? Existing.st_mode & 07777 : DefaultMode()) != 0) {
    const int Error = errno;
    Cancel();
    return Reason(Error);
  }
  return std::nullopt;
}

std::optional<std::string> TOutputFile::Write(const void* Data, std::size_t Size) {
  const char* Bytes = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t Written = write(Fd, Bytes, Size);
    if (Written < 0) {
      if (errno == EINTR) continue;
      return Reason(errno);
    }
    Bytes += Written;
    Size -= static_cast<std::size_t>(Written);
  }
  return std::nullopt;
}

std::optional<std::string> TOutputFile::WriteAt(std::uint64_t Offset, const void* Data, std::size_t Size) {
  if (Kind == TKind::None) return Reason(EBADF);
  if (Start < 0) return Reason(ESPIPE);
  const char* Bytes = static_cast<const char*>(Data);
  std::uint64_t At = static_cast<std::uint64_t>(Start) + Offset;
  while (Size > 0) {
    const ssize_t Written = pwrite(Fd, Bytes, Size, static_cast<off_t>(At));
    if (Written < 0) {
      if (errno == EINTR) continue;
      return Reason(errno);
    }
    Bytes += Written;
    At += static_cast<std::uint64_t>(Written);
    Size -= static_cast<std::size_t>(Written);
  }
  return std::nullopt;
}

std::optional<std::string> TOutputFile::SeekProblem(const std::string& Name) {
  struct stat Info {};
  if (Name == "-") {
    if (fstat(STDOUT_FILENO, &Info) != 0) return Reason(errno);
    if (S_ISREG(Info.st_mode))
      return Seekable(STDOUT_FILENO) ? std::nullopt
                                     : std::optional<std::string>("standard output is opened for appending");
    return "standard output is " + std::string(WhatItIs(Info.st_mode, isatty(STDOUT_FILENO) == 1, false));
  }
  // What Open will refuse, or make anew, it refuses or makes seekable.
  if (stat(Name.c_str(), &Info) != 0 || S_ISREG(Info.st_mode) || S_ISDIR(Info.st_mode)) return std::nullopt;
  return "it is " + std::string(WhatItIs(Info.st_mode, false, true));
}

std::optional<std::string> TOutputFile::Commit() {
  std::optional<std::string> Problem;
  switch (Kind) {
    case TKind::None: return std::nullopt;
    case TKind::StandardOutput:
      // Left open: the program's standard output is not ours to close.
      Fd = -1;
      break;
    case TKind::InPlace:
      if (close(Fd) != 0) Problem = Reason(errno);
      Fd = -1;
      break;
    case TKind::Replacing:
      // The data reaches the disk before the name points at it, so a
      // crash leaves the old file or the new one, never a torn one.
      if (fdatasync(Fd) != 0 && errno != EINVAL) Problem = Reason(errno);
      if (!Problem && Unnamed) Problem = NameUnnamed();
      if (close(Fd) != 0 && !Problem) Problem = Reason(errno);
      Fd = -1;
      if (!Problem) {
        const int Old = HoldLargeFile(Target);
        if (rename(Temporary.c_str(), Target.c_str()) != 0) Problem = Reason(errno);
        if (Problem && Old >= 0) close(Old);
        if (!Problem) LetGo(Old);
      }
      if (Problem && !Temporary.empty()) unlink(Temporary.c_str());
      ForgetPending(Pending);
      Temporary.clear();
      Unnamed = false;
      break;
  }
  Kind = TKind::None;
  return Problem;
}

std::optional<std::string> TOutputFile::NameUnnamed() {
  char Link[64];
  std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
  std::random_device Seed;
  std::minstd_rand Random(Seed());
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int Try = 0; Try < 100; ++Try) {
    std::string Name = TemporaryPattern(FolderOf(Target));
    for (std::size_t I = Name.size() - 6; I < Name.size(); ++I)
      Name[I] = Letters[std::uniform_int_distribution<std::size_t>(0, sizeof Letters - 2)(Random)];
    const TInterruptsHeld Held;
    Pending = RememberPending(Name);
    if (linkat(AT_FDCWD, Link, AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      Temporary = Name;
      return std::nullopt;
    }
    const int Error = errno;
    ForgetPending(Pending);
    if (Error != EEXIST) return Reason(Error);
  }
  return Reason(EEXIST);
}

void TOutputFile::Cancel() {
  if (Kind == TKind::InPlace || Kind == TKind::Replacing) close(Fd);
  if (Kind == TKind::Replacing && !Temporary.empty()) unlink(Temporary.c_str());
  ForgetPending(Pending);
  Kind = TKind::None;
  Fd = -1;
  Start = -1;
  Unnamed = false;
  Temporary.clear();
  Target.clear();
}

void TOutputFile::RemovePendingFiles() {
  for (TPendingName& Name : PendingNames)
    if (Name.State.load() == Named) unlink(Name.Path);
}

namespace {

extern "C" void RemoveAndEnd(int Signal) {
  TOutputFile::RemovePendingFiles();
  _exit(128 + Signal);
}

}  // namespace

void TOutputFile::RemovePendingFilesOnInterrupt() {
  struct sigaction Action {};
  Action.sa_handler = RemoveAndEnd;
  sigfillset(&Action.sa_mask);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(Signal, &Action, nullptr);
}

std::optional<std::string> TOutputFile::MakeFolders(const std::string& Path) {
  for (std::size_t End = Path.find('/', 1);; End = Path.find('/', End + 1)) {
    const std::string Part = Path.substr(0, End);
    if (!Part.empty() && mkdir(Part.c_str(), 0777) != 0 && errno != EEXIST) return Reason(errno);
    if (End == std::string::npos) break;
  }
  struct stat Made {};
  if (stat(Path.c_str(), &Made) != 0) return Reason(errno);
  if (!S_ISDIR(Made.st_mode)) return "it is not a folder";
  return std::nullopt;
}

}  // namespace skewpave
