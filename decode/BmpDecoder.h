#pragma once

#include <memory>

#include "decode/FormatDecoder.h"

namespace skewpave {

// The BMP decoder with the number of threads its uncompressed rows are
// decoded on; MakeBmpDecoder gives it TCores::Usable(). Run-length data is
// always decoded on the calling thread.
std::unique_ptr<TFormatDecoder> MakeBmpDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header,
                                               int Threads);

}  // namespace skewpave
