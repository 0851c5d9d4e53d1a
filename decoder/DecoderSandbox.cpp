#include "DecoderSandbox.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "geometry/Sanitizers.h"

#if SKEWPAVE_SANITIZED
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace skewpave {

namespace {

void EndReported(TDecoderSandbox::TKind Kind, std::int64_t Value) {
  TDecoderSandbox::TReport Report;
  Report.Kind = Kind;
  Report.Value = Value;
  TDecoderSandbox::Send(Report);
  _exit(TDecoderSandbox::ReportedExit);
}

void OutOfMemory() { EndReported(TDecoderSandbox::TKind::OutOfMemory, 0); }

std::atomic<bool> Refused{false};

void Forbidden(int, siginfo_t* Info, void*) { EndReported(TDecoderSandbox::TKind::Forbidden, Info->si_syscall); }

#if SKEWPAVE_SANITIZED
// Set once the sandbox is entered; until then every allocation passes.
std::size_t HeapCap = 0;
#endif

#if !SKEWPAVE_SANITIZED
// Address space in use now, from /proc (read before the sandbox closes it).
std::optional<std::uint64_t> AddressSpace() {
  const int Fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return std::nullopt;
  char Text[128] = {};
  const ssize_t Got = read(Fd, Text, sizeof Text - 1);
  close(Fd);
  if (Got <= 0) return std::nullopt;
  return std::strtoull(Text, nullptr, 10) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}
#endif

std::optional<std::string> Limit(int Resource, std::uint64_t Soft, std::uint64_t Hard) {
  const rlimit Value{static_cast<rlim_t>(Soft), static_cast<rlim_t>(Hard)};
  if (setrlimit(Resource, &Value) != 0) return std::string("cannot set a resource limit: ") + std::strerror(errno);
  return std::nullopt;
}

// No file system and, where the kernel's Landlock covers them, no TCP,
// no abstract sockets and no signals outside the process. Skipped where
// the kernel has no Landlock: seccomp holds the same line.
void EnterLandlock() {
  struct {
    std::uint64_t Fs = 0, Net = 0, Scoped = 0;
  } Ruleset;
  const long Abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (Abi < 1) return;
  Ruleset.Fs = (std::uint64_t{1} << 13) - 1;              // execute .. make symlink
  if (Abi >= 2) Ruleset.Fs |= std::uint64_t{1} << 13;     // refer
  if (Abi >= 3) Ruleset.Fs |= std::uint64_t{1} << 14;     // truncate
  if (Abi >= 5) Ruleset.Fs |= std::uint64_t{1} << 15;     // ioctl on devices
  std::size_t Size = sizeof(std::uint64_t);
  if (Abi >= 4) {
    Ruleset.Net = 3;  // bind and connect TCP
    Size = 2 * sizeof(std::uint64_t);
  }
  if (Abi >= 6) {
    Ruleset.Scoped = 3;  // abstract UNIX sockets and signals
    Size = 3 * sizeof(std::uint64_t);
  }
  const long Fd = syscall(SYS_landlock_create_ruleset, &Ruleset, Size, 0);
  if (Fd < 0) return;
  syscall(SYS_landlock_restrict_self, static_cast<int>(Fd), 0);
  close(static_cast<int>(Fd));
}

class TFilter {
 public:
  TFilter() : Context(seccomp_init(SCMP_ACT_TRAP)) {}
  ~TFilter() { seccomp_release(Context); }
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  void Allow(int Call) { Add(SCMP_ACT_ALLOW, Call, {}); }
  void Fail(int Call, int Error) { Add(SCMP_ACT_ERRNO(static_cast<std::uint32_t>(Error)), Call, {}); }
  void Add(std::uint32_t Action, int Call, std::initializer_list<scmp_arg_cmp> Conditions) {
    if (Call < 0) return;  // not a call of this architecture
    const std::vector<scmp_arg_cmp> List(Conditions);
    if (seccomp_rule_add_array(Context, Action, Call, static_cast<unsigned>(List.size()), List.data()) != 0) Broken = true;
  }
  std::optional<std::string> Load() {
    if (!Context || Broken) return std::string("cannot build the system call filter");
    if (const int Error = seccomp_load(Context); Error != 0)
      return std::string("cannot load the system call filter: ") + std::strerror(-Error);
    return std::nullopt;
  }
  // The filter as the kernel takes it; empty if it cannot be had.
  std::vector<sock_filter> Program() const {
    std::vector<sock_filter> Instructions;
    int Pipe[2];
    if (!Context || Broken || pipe2(Pipe, O_CLOEXEC) != 0) return Instructions;
    // A few hundred instructions: far less than a pipe holds.
    const bool Exported = seccomp_export_bpf(Context, Pipe[1]) == 0;
    close(Pipe[1]);
    std::string Bytes;
    char Buffer[4096];
    for (ssize_t Got; Exported && (Got = read(Pipe[0], Buffer, sizeof Buffer)) != 0;) {
      if (Got < 0 && errno == EINTR) continue;
      if (Got < 0) {
        Bytes.clear();
        break;
      }
      Bytes.append(Buffer, static_cast<std::size_t>(Got));
    }
    close(Pipe[0]);
    if (Bytes.empty() || Bytes.size() % sizeof(sock_filter) != 0) return Instructions;
    Instructions.resize(Bytes.size() / sizeof(sock_filter));
    std::memcpy(Instructions.data(), Bytes.data(), Bytes.size());
    return Instructions;
  }

 private:
  scmp_filter_ctx Context;
  bool Broken = false;
};

// The filter worked out beforehand by TDecoderSandbox::Prepare.
std::vector<sock_filter>& Prepared() {
  static std::vector<sock_filter> Instructions;
  return Instructions;
}

void Build(TFilter& Filter) {
  for (const int Call :
       {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(preadv2), SCMP_SYS(write),
        SCMP_SYS(writev), SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(fcntl), SCMP_SYS(mmap),
        SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(madvise), SCMP_SYS(brk), SCMP_SYS(msync),
        SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(set_tid_address),
        SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
        SCMP_SYS(restart_syscall), SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(getpid), SCMP_SYS(gettid),
        SCMP_SYS(getuid), SCMP_SYS(geteuid), SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(sched_yield),
        SCMP_SYS(sched_getaffinity), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
        SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(getrandom), SCMP_SYS(getrlimit),
        SCMP_SYS(getrusage), SCMP_SYS(uname), SCMP_SYS(sysinfo), SCMP_SYS(poll), SCMP_SYS(ppoll),
        SCMP_SYS(eventfd2)})
    Filter.Allow(Call);
  // Signals only to this process (abort, raise).
  // Streamed pixels go to the pixel pipe by reference.
  Filter.Add(SCMP_ACT_ALLOW, SCMP_SYS(vmsplice), {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(TDecoderSandbox::PixelsFd))});
  Filter.Add(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid()))});
  // Reading limits, never setting them.
  Filter.Add(SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), {SCMP_A2(SCMP_CMP_EQ, 0)});
  // Threads (Qt converts large pictures on several), never processes;
  // glibc falls back from clone3, whose flags a filter cannot see.
  Filter.Add(SCMP_ACT_ALLOW, SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
  Filter.Fail(SCMP_SYS(clone3), ENOSYS);
  for (const scmp_datum_t Option : {scmp_datum_t{PR_SET_NAME}, scmp_datum_t{PR_GET_NAME}, scmp_datum_t{PR_GET_DUMPABLE}})
    Filter.Add(SCMP_ACT_ALLOW, SCMP_SYS(prctl), {SCMP_A0(SCMP_CMP_EQ, Option)});
  // Status of an open descriptor, by an empty path; any real path fails.
  Filter.Add(SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), {SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)});
  Filter.Add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(newfstatat), {SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0)});
  Filter.Add(SCMP_ACT_ALLOW, SCMP_SYS(statx), {SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)});
  Filter.Add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(statx), {SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0)});
  for (const int Call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat), SCMP_SYS(stat),
                         SCMP_SYS(lstat), SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2),
                         SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(getcwd)})
    Filter.Fail(Call, EACCES);
  Filter.Fail(SCMP_SYS(ioctl), ENOTTY);
#if SKEWPAVE_SANITIZED
  // The sanitizer runtime tests whether memory can be read by writing it
  // to a pipe of its own.
  Filter.Allow(SCMP_SYS(pipe2));
  Filter.Allow(SCMP_SYS(pipe));
#endif
}

std::optional<std::string> EnterSeccomp() {
  if (!Prepared().empty()) {
    const sock_fprog Program{static_cast<unsigned short>(Prepared().size()), Prepared().data()};
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &Program) != 0)
      return std::string("cannot load the system call filter: ") + std::strerror(errno);
    return std::nullopt;
  }
  TFilter Filter;
  Build(Filter);
  return Filter.Load();
}

}  // namespace

void TDecoderSandbox::Send(const TReport& Report) {
  const auto* Bytes = reinterpret_cast<const char*>(&Report);
  std::size_t Left = sizeof Report;
  while (Left > 0) {
    const ssize_t Wrote = write(ReportFd, Bytes, Left);
    if (Wrote < 0 && errno == EINTR) continue;
    if (Wrote <= 0) return;
    Bytes += Wrote;
    Left -= static_cast<std::size_t>(Wrote);
  }
}

void TDecoderSandbox::NoteRefusedAllocation() { Refused.store(true, std::memory_order_relaxed); }

bool TDecoderSandbox::AllocationRefused() { return Refused.load(std::memory_order_relaxed); }

void TDecoderSandbox::Prepare() {
  TFilter Filter;
  Build(Filter);
  Prepared() = Filter.Program();
}

std::optional<std::string> TDecoderSandbox::Enter(const TLimits& Limits) {
  // One heap arena: an arena per thread would reserve 64 MB of address
  // space each.
  mallopt(M_ARENA_MAX, 1);
  std::set_new_handler(OutOfMemory);
  Refused.store(false, std::memory_order_relaxed);
  struct sigaction Action {};
  Action.sa_sigaction = Forbidden;
  Action.sa_flags = SA_SIGINFO;
  sigemptyset(&Action.sa_mask);
  sigaction(SIGSYS, &Action, nullptr);

  const auto Cpu = static_cast<std::uint64_t>(Limits.CpuSeconds);
  if (auto Problem = Limit(RLIMIT_CPU, Cpu, Cpu + 1)) return Problem;
  if (auto Problem = Limit(RLIMIT_CORE, 0, 0)) return Problem;
#if SKEWPAVE_SANITIZED
  HeapCap = __sanitizer_get_current_allocated_bytes() + Limits.MemoryBytes;
#else
  // The whole process, its code and libraries included, so that nothing
  // a decoder does takes the machine past the budget.
  const auto InUse = AddressSpace();
  if (!InUse) return std::string("cannot read the process's address space");
  if (*InUse >= Limits.MemoryBytes) return std::string("the decoder's own code takes its whole memory budget");
  if (auto Problem = Limit(RLIMIT_AS, Limits.MemoryBytes, Limits.MemoryBytes)) return Problem;
#endif

  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
    return std::string("cannot drop privileges: ") + std::strerror(errno);
  EnterLandlock();
  return EnterSeccomp();
}

}  // namespace skewpave

#if SKEWPAVE_SANITIZED
// The sanitizer's allocator calls this after each allocation.
extern "C" void __sanitizer_malloc_hook(const volatile void*, std::size_t) {
  if (skewpave::HeapCap != 0 && __sanitizer_get_current_allocated_bytes() > skewpave::HeapCap) skewpave::OutOfMemory();
}
#endif
