/*
 * Measures sizes and decoder work against the caps and words the refusal for the user, giving
 * nothing where a value is within them. The functions keep no state, so they can be called in any
 * order.
 */
#include "decode/PictureLimits.h"

#include <algorithm>

namespace skewpave {

namespace {

std::string Num(std::uint64_t Value) { return std::to_string(Value); }

}  // namespace

std::optional<std::string> TPictureLimits::PictureProblem(std::int64_t Width, std::int64_t Height) {
  // Needs sides that are not negative and fit 32 bits, so that the product cannot overflow 64.
  const std::uint64_t Pixels = static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height);
  const std::string Size = Num(static_cast<std::uint64_t>(Width)) + " × " + Num(static_cast<std::uint64_t>(Height));
  if (Pixels > MaxPixels) return "too large: " + Size + " pixels is over the limit of " + Num(MaxPixels) + " pixels";
  // Catches long, thin pictures: 70000 × 10 is only 700000 pixels but has a side over 65535.
  if (Width > MaxSide || Height > MaxSide)
    return "too large: " + Size + " pixels, a side may be at most " + Num(MaxSide) + " pixels";
  return std::nullopt;
}

std::optional<std::string> TPictureLimits::DecodeProblem(std::int64_t Width, std::int64_t Height,
                                                         std::uint64_t WorkBytes) {
  if (WorkBytes <= MaxWorkBytes) return std::nullopt;
  const std::uint64_t MB = 1024 * 1024;
  // The need is rounded up, so one byte over the cap reads as 513 MB against 512, not as 512
  // against 512.
  return "too large: decoding this picture of " + Num(static_cast<std::uint64_t>(Width)) + " × " +
         Num(static_cast<std::uint64_t>(Height)) + " pixels takes " + Num((WorkBytes + MB - 1) / MB) +
         " MB beside its pixels, over the limit of " + Num(MaxWorkBytes / MB) + " MB";
}

std::optional<std::string> TPictureLimits::ListableProblem(int Width, int Height) {
  if (std::max(Width, Height) <= MaxListableSide) return std::nullopt;
  return "too large: " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels, a side may be at most " +
         std::to_string(MaxListableSide);
}

std::string TPictureLimits::EmptyPicture(std::int64_t Width, std::int64_t Height) {
  return "the picture is empty (" + std::to_string(Width) + " × " + std::to_string(Height) + " pixels)";
}

}  // namespace skewpave
