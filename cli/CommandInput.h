#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "decode/PictureMeta.h"
#include "geometry/PixelBuffer.h"

namespace skewpave::cli {

// What every command shares: whether standard error is a terminal (long
// work shows progress there), whether the user asked for quiet, and the
// picture or size a command works on.
struct TCommandInput {
  bool Terminal = false;
  bool Quiet = false;
  // --ignore-orientation: pictures as their files store them.
  bool KeepStored = false;
  // 16-bit PNG and TIFF pictures loaded at 16 bits a channel (wide
  // buffers), for commands whose output keeps them; else 32-bit pixels.
  bool KeepDepth = false;

  // Whether progress lines are shown.
  bool ShowsProgress() const { return Terminal && !Quiet; }
  // "-" is standard input. A picture that loads with damage the decoder
  // read through gets one warning line, unless quiet.
  // Meta, where given, gets what the file says about its pixels.
  bool LoadPicture(const std::string& FileName, TPixelBuffer& Picture, std::ostream& Err,
                   TPictureMeta* Meta = nullptr) const;
  // The picture size from --size WxH or from the one picture file (or
  // "-"). Returns the exit status on failure. Meta, where given, gets
  // what the picture file says about its pixels (nothing for --size).
  std::optional<int> ReadSize(const std::vector<std::string>& Positional, const std::optional<std::string>& Size,
                              const std::string& Command, int& Width, int& Height, std::ostream& Err,
                              TPictureMeta* Meta = nullptr) const;
};

}  // namespace skewpave::cli
