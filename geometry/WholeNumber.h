#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <system_error>

namespace skewpave {

// Text that is a whole number and nothing else (no sign for unsigned
// types, no spaces, no trailing characters), as a TNumber; nothing for
// any other text or a number out of TNumber's range.
template <typename TNumber>
std::optional<TNumber> WholeNumber(const std::string& Text) {
  TNumber Value{};
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  if (Ec != std::errc() || Ptr != End || Text.empty()) return std::nullopt;
  return Value;
}

}  // namespace skewpave
