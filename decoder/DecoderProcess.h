#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoder/DecoderProtocol.h"
#include "geometry/PixelBuffer.h"

namespace skewpave {

// Starting a decoder process and waiting for it, on the parent's side.
// Pictures are decoded through a decoder server (Decode), which forks a
// fresh process for each; Run starts a program directly (the sandbox's
// tests).
// The process (skewpave-decoder, installed in lib/skewpave beside the
// programs' bin and found from the running executable's own place) gets
// the picture as an open descriptor, the shared memory for its pixels
// and the write end of the report pipe (TDecoderProtocol's descriptors),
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
    TDecoderProtocol::TReport Report;
    // The meta that followed a whole record (TDecoderProtocol::PackMeta).
    std::string Meta;
    int Signal = 0;       // Crashed by a signal
    int ExitStatus = 0;   // Crashed by exiting without a record
    std::string Problem;  // CannotStart
  };

  // How a process ended, as the decoder server answers.
  struct TEnded {
    std::int32_t Status = 0;  // as wait gives it
    std::int32_t TimedOut = 0;
    std::int64_t CpuMicroseconds = 0;
  };

  // How the pixels come back. Shared: the decoder writes them into shared
  // memory that the program then uses where it lies. Stream: the decoder
  // sends them down a pipe, in row order, into the program's own memory.
  // Sharing saves a copy, but shared memory comes in huge pages only where
  // the system is set to give them; elsewhere (the default of most
  // systems) every 4 KB page of it is faulted in one by one in both
  // processes, which costs many times what the copy does.
  using TTransport = TDecoderProtocol::TTransport;
  // Shared where shared memory gets huge pages, Stream elsewhere, unless
  // tests have chosen one (SetTransport).
  static TTransport Transport();
  static void SetTransport(std::optional<TTransport> Chosen);

  // Where streamed pixels go: Bytes bytes at Into, read from the pipe's
  // read end Fd while the decoder runs, after the process's preface
  // (TDecoderProtocol::TStreamPreface). Got tells how many came (one past
  // Bytes where more came, or the preface was none). The rows are the
  // stored Width x Height picture's, PixelBytes a pixel; turned ones are
  // read a few at a time into a buffer of their own and laid out at once
  // into Into as the picture shown (Orientation, from the preface). Where
  // MakeAhead, the pages of Into are made while nothing has come back
  // yet, unless the preface says the decoder holds its rows Whole until
  // its end (then the pages are made as the pixels come, while the
  // process lets go of its own, and the two never hold the picture
  // twice).
  struct TStream {
    int Fd = -1;
    char* Into = nullptr;
    std::size_t Bytes = 0;
    std::size_t Got = 0;
    bool MakeAhead = true;
    int Width = 0, Height = 0;
    std::size_t PixelBytes = 4;
    // From the preface; Orientation 0 until it has come.
    int Orientation = 0;
    bool Whole = false;
    // The preface's bytes so far, and the turned rows not laid out yet.
    unsigned char Preface[sizeof(TDecoderProtocol::TStreamPreface)] = {};
    std::size_t PrefaceGot = 0;
    std::vector<std::uint32_t> Rows32;
    std::vector<std::uint64_t> Rows64;
    std::size_t Staged = 0;
    int RowsPlaced = 0;
  };

  // What DecodePicture came to. Reported: the process sent its record
  // (Report), and Picture holds the pixels where the record says it
  // decoded them all; else Problem says why not, or NoMemory that the
  // program found no memory for the pixels.
  struct TDecoded {
    bool Reported = false;
    bool NoMemory = false;
    std::string Problem;
    TDecoderProtocol::TReport Report;
    // What the file says about its pixels, as the record's meta gave it.
    TPictureMeta Meta;
    // Every pixel came (streamed pixels may stop short), as many as the
    // header's size has, in the record's shown size.
    bool Whole = true;
  };
  // Decodes the picture on PictureFd as Request says, by the transport
  // Transport() chooses (Request's is set here), into Picture: a wide
  // buffer (TPixelBuffer::Wide) where Request.BytesPerPixel is 8, which
  // the decoder must report it handed back, else a 32-bit one.
  // DecodeBytes: what the decoding takes at its peak, beside the pixels.
  static TDecoded DecodePicture(int PictureFd, TDecoderProtocol::TRequest Request, std::uint64_t DecodeBytes,
                                TPixelBuffer& Picture);

  // Where the decoder is: lib/skewpave/skewpave-decoder above the
  // executable's folder.
  static std::string Helper();
  // Decodes through this process's decoder server (TDecoderChild), which
  // is started on the first call and kept: Arguments as
  // TDecoderProtocol::TRequest::Words gives them. PixelsFd is the shared memory,
  // or with Stream the pipe's write end, whose read end is Stream->Fd.
  static TOutcome Decode(const std::vector<std::string>& Arguments, int PictureFd, int PixelsFd,
                         const TDecoderProtocol::TLimits& Limits, TStream* Stream = nullptr);
  // A message with room for three descriptors, over Size bytes at Data:
  // a request as it is sent and received.
  struct TMessage {
    TMessage(void* Data, std::size_t Size) : Part{Data, Size} {
      Header.msg_iov = &Part;
      Header.msg_iovlen = 1;
      Header.msg_control = Control;
      Header.msg_controllen = sizeof Control;
    }
    TMessage(const TMessage&) = delete;
    TMessage& operator=(const TMessage&) = delete;
    iovec Part;
    alignas(cmsghdr) char Control[CMSG_SPACE(3 * sizeof(int))] = {};
    msghdr Header{};
  };
  // Sends Text with the three descriptors Fds over Socket; false if it
  // could not.
  static bool Pass(int Socket, const std::string& Text, const int (&Fds)[3]);
  // Starts the server now, so that it gets ready while the file's header
  // is checked.
  static void Prepare();
  // Waits for the child Pid to end, ending it after WallSeconds.
  static TEnded Await(int Pid, int WallSeconds);
  // Runs Program with Arguments (argv[1]...), the picture on PictureFd and
  // the pixels on PixelsFd (-1: none).
  static TOutcome Run(const std::string& Program, const std::vector<std::string>& Arguments, int PictureFd,
                      int PixelsFd, const TDecoderProtocol::TLimits& Limits);
  // The one line for an outcome other than Reported, without a file name:
  // "decoding needed more than 1 GB of memory".
  static std::string Describe(const TOutcome& Outcome, const TDecoderProtocol::TLimits& Limits);

 private:
  // Received: what has been read from Report already.
  static TOutcome& Finish(TOutcome& Outcome, const TEnded& Ended, int Report, const TDecoderProtocol::TLimits& Limits,
                          std::string Received = {});
};

}  // namespace skewpave
