#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skewpave {

// A picture as a format library's own command-line tool decodes it
// (pngtopam, djpeg, tiff2rgba, dwebp, gif2rgb ...), read from the PAM or
// PNM it writes: Depth samples a pixel (1 grey, 2 grey and alpha, 3 RGB,
// 4 RGBA), each up to MaxValue (255 or 65535), rows top to bottom.
struct TReferencePicture {
  int Width = 0, Height = 0, Depth = 0;
  int MaxValue = 0;
  std::vector<std::uint16_t> Samples;

  std::uint16_t Sample(int X, int Y, int S) const {
    return Samples[(static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(X)) *
                       static_cast<std::size_t>(Depth) +
                   static_cast<std::size_t>(S)];
  }
  // The pixel as 0xAARRGGBB at 8 bits (16-bit samples rounded to 8,
  // (v * 255 + 32767) / 65535; no alpha sample: opaque).
  std::uint32_t Argb(int X, int Y) const;
};

// Parses a P5, P6 or P7 file; nothing where it is none of these.
std::optional<TReferencePicture> ParsePam(const std::string& Bytes);

// Runs Argv (the program by its path, then its words) with nothing on
// standard input, and gives what it wrote on standard output; nothing if
// it could not run or exited other than 0.
std::optional<std::string> RunTool(const std::vector<std::string>& Argv);

// A PNG or TIFF file as netpbm reads it, at the file's own depth: pngtopam
// with its alpha, tifftopnm by rows (the one way it keeps 16 bits) with
// the alpha it writes beside where Alpha says the file has one (it writes
// zeros for a file without); RGB and alpha (Depth 4, opaque where the
// file has none). Nothing where a tool is missing or fails.
std::optional<TReferencePicture> ReadWithNetpbm(const std::string& Path, bool Alpha);

// Where a tool is found on PATH; empty if nowhere.
std::string FindTool(const std::string& Name);

}  // namespace skewpave
