#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skewpave {

// The picture formats Skewpave reads, and what a file's first bytes say it
// holds. A format is accepted only when our own code can read the
// picture's size, and the memory its decoder will need, from the file
// before the decoder allocates anything (TBmpHeader, TPictureHeader): BMP,
// PNG, JPEG, GIF, TIFF and WebP. Other common formats whose size cannot
// be checked that way (MNG, XPM, XBM, ICO, CUR, ICNS, TGA, PNM, WBMP, SVG)
// are known by name so that they are refused with a reason rather than
// called unknown. The name given by the user decides the format; the
// content must agree with it. Standard input has no name, so there the
// content decides.
class TPictureFormat {
 public:
  std::string Name;                     // "JPEG": for messages and filters
  std::vector<std::string> Extensions;  // lower case, without the dot
  std::vector<std::string> MimeTypes;

  bool operator==(const TPictureFormat& Other) const { return Name == Other.Name; }

  // Every accepted format, BMP first.
  static const std::vector<TPictureFormat>& Accepted();
  // The accepted format a file name's extension (any case) names, else null.
  static const TPictureFormat* ByExtension(std::string_view Extension);
  // The name of a format Qt might read but Skewpave refuses ("XPM"), for
  // an extension; empty when the extension names no such format.
  static std::string RefusedName(std::string_view Extension);

  // Enough of a file's first bytes for Recognise.
  static constexpr std::size_t SignatureBytes = 16;
  // The accepted format whose signature the bytes begin with, else null.
  static const TPictureFormat* Recognise(const unsigned char* Bytes, std::size_t Count);
  // Like Recognise, for the formats that are refused: "MNG", "XPM", ...;
  // empty when the bytes begin with no signature we know.
  static std::string RecogniseRefused(const unsigned char* Bytes, std::size_t Count);
};

}  // namespace skewpave
