#pragma once

#include <cstdint>

namespace skewpave {

// How a decode ended, as codes rather than text, so that what a decoder
// process reports cannot put words in the program's mouth.
enum class TDecodeFailure : std::uint8_t { None, SizeDiffers, AllocationLimit, OutOfMemory, Truncated, Unsupported, Damaged };
// Damage or loss the decode read through, at most one a picture: the first
// a decoder meets is kept.
enum class TDecodeWarning : std::uint8_t {
  None,
  Truncated,     // the data ends early; what it lacks is left as the library fills it
  Corrupt,       // the data has errors the library read past
  PaletteIndex,  // pixels name colours beyond the palette; they show black
  ProfileDropped // the colour profile does not hold together and was left out
};
constexpr std::uint8_t MaxDecodeFailure = static_cast<std::uint8_t>(TDecodeFailure::Damaged);
constexpr std::uint8_t MaxDecodeWarning = static_cast<std::uint8_t>(TDecodeWarning::ProfileDropped);

struct TDecodeResult {
  TDecodeFailure Failure = TDecodeFailure::None;
  TDecodeWarning Warning = TDecodeWarning::None;
  // The decoder's size, where it differs from the header's (SizeDiffers).
  std::int32_t Width = 0, Height = 0;

  bool Ok() const { return Failure == TDecodeFailure::None; }
  // Keeps the first warning met.
  void Warn(TDecodeWarning Seen) {
    if (Warning == TDecodeWarning::None) Warning = Seen;
  }
  static TDecodeResult Failed(TDecodeFailure Why) {
    TDecodeResult Result;
    Result.Failure = Why;
    return Result;
  }
};

}  // namespace skewpave
