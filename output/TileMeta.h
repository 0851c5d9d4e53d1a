#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace skewpave {

// What a tile file says about its pixels beside them, as its picture said
// it: the colour profile they are in and the resolution to print them at.
// Every field may be empty: a tile carries only what its picture had (or
// what the user asked for), never an invented profile. A tile's pixels
// are always as shown, so it carries no orientation.
struct TTileMeta {
  // An ICC profile, its bytes unchanged; empty when none.
  std::vector<std::uint8_t> Profile;
  // sRGB declared by name (PNG's sRGB chunk) with its rendering intent,
  // where the picture had that and no profile.
  bool Srgb = false;
  std::uint8_t SrgbIntent = 0;
  // Pixels per inch across and down; 0 where none is known.
  double XDpi = 0;
  double YDpi = 0;

  bool HasResolution() const { return XDpi > 0 && YDpi > 0; }
  // A resolution in pixels per metre, rounded, as PNG and BMP keep it:
  // 0 for none, or for one that rounds to nothing or past what their
  // 31-bit fields hold.
  static std::uint32_t PixelsPerMetre(double Dpi) {
    const double Metre = std::round(Dpi / 0.0254);
    return Metre >= 1 && Metre <= 2147483647.0 ? static_cast<std::uint32_t>(Metre) : 0;
  }
  bool operator==(const TTileMeta&) const = default;
};

}  // namespace skewpave
