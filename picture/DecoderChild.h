#pragma once

#include <string>
#include <vector>

#include "picture/DecoderSandbox.h"
#include "picture/PictureFormat.h"
#include "picture/PictureHeader.h"

namespace skewpave {

// The decoder process's side: skewpave-decoder's whole program. Its
// arguments say what the parent's header checks found (format, size,
// bytes a pixel) and the limits; it loads the format's plugin, enters
// TDecoderSandbox, decodes the picture on TDecoderSandbox::PictureFd with
// TPictureDecoder into the shared memory on PixelsFd (Width x Height
// 32-bit pixels, sized and sealed by the parent), sends its one report
// and ends.
class TDecoderChild {
 public:
  // The arguments the parent passes.
  static std::vector<std::string> Arguments(const TPictureFormat& Format, const TPictureHeader& Header,
                                            const TDecoderSandbox::TLimits& Limits);
  static int Main(int Count, char** Words);
};

}  // namespace skewpave
