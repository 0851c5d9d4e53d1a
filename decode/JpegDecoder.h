#pragma once

#include <cstdint>

namespace skewpave {

// The most scans a JPEG file may have. Encoders write one per component
// at most for sequential files and a dozen or so for progressive ones;
// each scan of a progressive file is a pass over the whole picture's
// coefficients, so thousands of them take minutes. The header check
// counts them in the file and the decoder stops libjpeg at the one after.
inline constexpr std::uint64_t MaxJpegScans = 100;

}  // namespace skewpave
