#pragma once

#include <string>
#include <vector>

#include "decoder/DecoderProcess.h"
#include "decoder/DecoderSandbox.h"
#include "decode/PictureFormat.h"
#include "decode/PictureHeader.h"

namespace skewpave {

// The decoder process's side: skewpave-decoder's whole program. A decode
// is given what the parent's header checks found (format, size, bytes a
// pixel) and the limits, as TDecoderProtocol::TRequest words; it enters
// TDecoderSandbox, decodes the picture on TDecoderSandbox::PictureFd with
// the format's decoder (decode/'s TFormatDecoder, turned as the picture's
// orientation says) into the shared memory on PixelsFd (Width x Height
// pixels of the bytes a pixel the request gives, sized and sealed by the parent) or, streamed, into memory
// of its own that it sends down the pipe on PixelsFd row after row, sends
// its one report with what the file says about its pixels, and ends.
// Started with "--serve", the program is a server for one parent, on the
// socket it has as descriptor 3: it starts its libraries once,
// then for each request (the wall-clock limit and the decode's arguments,
// with the picture, the pixels and the report pipe as descriptors) hands
// it to a process it forked beforehand, which does that decode, waits for
// it at most the wall-clock limit, answers with how it ended and forks
// the next. The server itself never reads a picture; it ends with its
// parent, and so do the processes it forks.
// Starting the program and its libraries once instead of for every
// picture, and forking and preparing each decoding process before its
// picture comes, is what keeps the cost of a separate process small.
class TDecoderChild {
 public:
  // The exit status of a decoding process that could not place the
  // descriptors it was handed (the system gave it no more).
  static constexpr int NoDescriptors = TDecoderProtocol::NoDescriptorsExit;

  static int Main(int Count, char** Words);
  // A decode's program words, its own name first (ignored).
  static int Main(const std::vector<std::string>& Words);

 private:
  [[noreturn]] static void Serve();
  static int Decode(const std::vector<std::string>& Words);
};

}  // namespace skewpave
