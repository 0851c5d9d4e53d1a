#include "decode/FormatDecoder.h"

namespace skewpave {

// Not yet on this path: the picture goes to the decoder it had before.
std::unique_ptr<TFormatDecoder> MakeJpegDecoder(TPictureHeader::TSource&, const TPictureHeader&) { return nullptr; }

}  // namespace skewpave
