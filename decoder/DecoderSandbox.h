#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "decoder/DecoderProtocol.h"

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
  // The protocol's, by the names the process's side has always used.
  using TLimits = TDecoderProtocol::TLimits;
  using TKind = TDecoderProtocol::TKind;
  using TReport = TDecoderProtocol::TReport;
  static constexpr std::uint32_t ReportMagic = TDecoderProtocol::ReportMagic;
  static constexpr int PictureFd = TDecoderProtocol::PictureFd;
  static constexpr int PixelsFd = TDecoderProtocol::PixelsFd;
  static constexpr int ReportFd = TDecoderProtocol::ReportFd;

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
  static constexpr int ReportedExit = TDecoderProtocol::ReportedExit;
};

}  // namespace skewpave
