#include "OutputFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace skewpave {

namespace {

std::string Reason(int Error) { return std::strerror(Error); }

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

}  // namespace

TOutputFile::~TOutputFile() { Cancel(); }

std::optional<std::string> TOutputFile::Open(const std::string& Name) {
  Cancel();
  if (Name == "-") {
    if (isatty(STDOUT_FILENO) == 1) return "standard output is a terminal; redirect it to a file or a program";
    Kind = TKind::StandardOutput;
    Fd = STDOUT_FILENO;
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
  std::string Pattern = FolderOf(Target) + "/.skewpave-XXXXXX";
  // An interrupt between making the file and noting its name would leave
  // it behind: the interrupts wait until the name is noted.
  sigset_t Interrupts, Before;
  sigemptyset(&Interrupts);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&Interrupts, Signal);
  pthread_sigmask(SIG_BLOCK, &Interrupts, &Before);
  Fd = mkstemp(Pattern.data());
  const int Made = errno;
  if (Fd >= 0) Pending = RememberPending(Pattern);
  pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  if (Fd < 0) {
    Target.clear();
    return Reason(Made);
  }
  fcntl(Fd, F_SETFD, FD_CLOEXEC);
  Temporary = Pattern;
  Kind = TKind::Replacing;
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
      if (close(Fd) != 0 && !Problem) Problem = Reason(errno);
      Fd = -1;
      if (!Problem && rename(Temporary.c_str(), Target.c_str()) != 0) Problem = Reason(errno);
      if (Problem) unlink(Temporary.c_str());
      ForgetPending(Pending);
      Temporary.clear();
      break;
  }
  Kind = TKind::None;
  return Problem;
}

void TOutputFile::Cancel() {
  if (Kind == TKind::InPlace || Kind == TKind::Replacing) close(Fd);
  if (Kind == TKind::Replacing) unlink(Temporary.c_str());
  ForgetPending(Pending);
  Kind = TKind::None;
  Fd = -1;
  Temporary.clear();
  Target.clear();
}

void TOutputFile::RemovePendingFiles() {
  for (TPendingName& Name : PendingNames)
    if (Name.State.load() == Named) unlink(Name.Path);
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
