/*
 * Adds a gap to a picture's sides with checks, and converts the gap's colour between 16 and 8 bits
 * a channel.
 */
#include "Gap.h"

#include <limits>
#include <stdexcept>

namespace skewpave {

namespace {

int Padded(int Side, int Gap) {
  if (Gap < 0 || Gap > TGap::MaxSide) throw std::invalid_argument("a gap outside 0 to 65535 pixels");
  if (Side < 0) throw std::invalid_argument("negative picture size");
  // Subtracting from the maximum keeps the check itself from overflowing.
  if (Side > std::numeric_limits<int>::max() - Gap) throw std::invalid_argument("picture and gap too large");
  return Side + Gap;
}

}  // namespace

int TGap::PaddedWidth(int PictureWidth) const { return Padded(PictureWidth, Right); }

int TGap::PaddedHeight(int PictureHeight) const { return Padded(PictureHeight, Below); }

std::uint32_t TGap::NarrowColour() const {
  std::uint32_t Narrow = 0;
  for (int Channel = 0; Channel < 4; ++Channel) {
    const auto Value = static_cast<std::uint32_t>(Colour >> (16 * Channel) & 0xFFFF);
    // Adding 32767, half the divisor, rounds to nearest: 0x8080 gives (32896 * 255 + 32767) /
    // 65535 = 128.
    Narrow |= (Value * 255 + 32767) / 65535 << (8 * Channel);
  }
  return Narrow;
}

std::uint64_t TGap::WideColour(std::uint32_t Colour) {
  std::uint64_t Wide = 0;
  // Multiplying by 257 repeats the byte: 0x80 becomes 0x8080.
  for (int Channel = 0; Channel < 4; ++Channel)
    Wide |= static_cast<std::uint64_t>(Colour >> (8 * Channel) & 0xFF) * 257 << (16 * Channel);
  return Wide;
}

}  // namespace skewpave
