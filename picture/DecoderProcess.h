#pragma once

#include <optional>
#include <string>
#include <vector>

#include "picture/DecoderSandbox.h"

namespace skewpave {

// Starting a decoder process and waiting for it, on the parent's side.
// The process (skewpave-decoder, installed in lib/skewpave beside the
// programs' bin and found from the running executable's own place) gets
// the picture as an open descriptor, the shared memory for its pixels
// and the write end of the report pipe (TDecoderSandbox's descriptors),
// and nothing else: standard input and output are /dev/null, and
// standard error too except in a sanitizer build, whose reports are the
// point. The parent waits at most Limits.WallSeconds and then ends it. A
// process that ended leaves nothing behind: no core, no temporary file.
class TDecoderProcess {
 public:
  enum class TEnd { Reported, OutOfMemory, CpuTime, WallClock, Forbidden, Crashed, CannotStart };
  struct TOutcome {
    TEnd End = TEnd::CannotStart;
    // The process's record, when it sent a whole one and exited with 0
    // (Reported), or what OutOfMemory and Forbidden came from.
    TDecoderSandbox::TReport Report;
    int Signal = 0;       // Crashed by a signal
    int ExitStatus = 0;   // Crashed by exiting without a record
    std::string Problem;  // CannotStart
  };

  // Where the decoder is: lib/skewpave/skewpave-decoder above the
  // executable's folder.
  static std::string Helper();
  // Runs Program with Arguments (argv[1]...), the picture on PictureFd and
  // the pixels on PixelsFd (-1: none).
  static TOutcome Run(const std::string& Program, const std::vector<std::string>& Arguments, int PictureFd,
                      int PixelsFd, const TDecoderSandbox::TLimits& Limits);
  // The one line for an outcome other than Reported, without a file name:
  // "decoding needed more than 1 GB of memory".
  static std::string Describe(const TOutcome& Outcome, const TDecoderSandbox::TLimits& Limits);
};

}  // namespace skewpave
