#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "picture/PictureLimits.h"

namespace skewpave {

// The confinement a decoder process puts itself in once its plugin is
// loaded and its descriptors are open, and the one record it reports
// through. Entered, the process
// - may use at most Limits.MemoryBytes of address space, its code and
//   libraries included (RLIMIT_AS), and Limits.CpuSeconds of processor
//   time (RLIMIT_CPU); it leaves no core;
// - passes a seccomp allow-list (libseccomp): reading and writing the
//   descriptors it has, memory, threads, signals to itself, time, exit.
//   Opening, stat-ing or reading links by path fails with EACCES (some
//   libraries look for optional files and carry on without them); any
//   other call, sockets and exec among them, is not made and ends the
//   process with a report naming the call;
// - has no file system at all where the kernel offers Landlock (and no
//   TCP where its Landlock covers networking), and may gain no privileges.
// Running out of the address space in operator new, or past the cap in a
// sanitizer build, ends the process with a report too. A C library that
// gives up on a refused allocation carries on as it likes; the decoder
// program's malloc notes such a refusal (AllocationRefused) so that the
// failure is reported as memory, not as a damaged file.
// A sanitizer build cannot cap its address space: the sanitizer's shadow
// memory is terabytes of it. There the cap is applied to what the
// sanitizer's allocator hands out, checked on each allocation, and
// Enter allows the few calls the sanitizer runtime makes besides.
class TDecoderSandbox {
 public:
  struct TLimits {
    std::uint64_t MemoryBytes = TPictureLimits::MaxLoadBytes;
    int CpuSeconds = 10;
    // Kept by the parent, which ends the process past it.
    int WallSeconds = 20;
  };

  enum class TKind : std::uint8_t { None, Decoded, Failed, OutOfMemory, Forbidden, Refused, NoSandbox };
  // The record; the parent reads nothing else from the process.
  struct TReport {
    std::uint32_t Magic = ReportMagic;
    TKind Kind = TKind::None;
    std::uint8_t Failure = 0;
    std::uint8_t Warning = 0;
    std::uint8_t Padding = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // The system call refused (Forbidden), or the errno of a call that
    // failed inside (Refused).
    std::int64_t Value = 0;
  };
  static constexpr std::uint32_t ReportMagic = 0x53504452;

  // The descriptors a decoder process is started with.
  static constexpr int PictureFd = 3;
  static constexpr int PixelsFd = 4;
  static constexpr int ReportFd = 5;

  // Works the system call filter out now, so that Enter only has to
  // install it: called by a decoder process while it waits for its
  // picture, in that process (the filter names its process).
  static void Prepare();
  // Nothing once entered, else what could not be set up.
  static std::optional<std::string> Enter(const TLimits& Limits);
  // Writes Report to ReportFd; safe in a signal handler.
  static void Send(const TReport& Report);
  // Told by the allocator when it cannot give the memory asked for; asked
  // whether it has been since the sandbox was entered. Safe anywhere, the
  // allocator included.
  static void NoteRefusedAllocation();
  static bool AllocationRefused();
  // The exit status of a process that ended itself after reporting.
  static constexpr int ReportedExit = 3;
};

}  // namespace skewpave
