/*
 * Matches a file to a picture format in two independent ways: by its extension, looked up in fixed
 * tables, and by its first bytes, compared with known signatures. Each way has one function for
 * accepted formats, which returns a pointer into the accepted table or null, and one for refused
 * formats, which returns a name or an empty string. Nothing here reads a file or compares the two
 * answers; the caller does both.
 */
#include "decode/PictureFormat.h"

#include <algorithm>
#include <cstring>

namespace skewpave {

namespace {

// Changes ASCII letters only, whatever the locale; the tables hold lower case, so "JPG" finds
// "jpg".
std::string Lower(std::string_view Text) {
  std::string Result(Text);
  for (char& C : Result)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Result;
}

// Length is passed because some signatures contain zero bytes, where strlen would stop early. The
// count is tested before memcmp, so short input gives false.
bool StartsWith(const unsigned char* Bytes, std::size_t Count, const char* Signature, std::size_t Length,
                std::size_t At = 0) {
  return Count >= At + Length && std::memcmp(Bytes + At, Signature, Length) == 0;
}

struct TRefused {
  const char* Name;
  std::vector<std::string> Extensions;
};

const std::vector<TRefused>& Refused() {
  static const std::vector<TRefused> List = {
      {"MNG", {"mng", "jng"}},           {"XPM", {"xpm"}},
      {"XBM", {"xbm"}},                  {"ICO", {"ico"}},
      {"CUR", {"cur"}},                  {"ICNS", {"icns"}},
      {"TGA", {"tga"}},                  {"PNM", {"pbm", "pgm", "ppm", "pnm"}},
      {"WBMP", {"wbmp"}},                {"SVG", {"svg", "svgz"}},
  };
  return List;
}

}  // namespace

const std::vector<TPictureFormat>& TPictureFormat::Accepted() {
  // Built on the first call and kept until exit, so pointers to its entries stay valid.
  static const std::vector<TPictureFormat> List = {
      {"BMP", {"bmp"}, {"image/bmp"}},
      {"PNG", {"png"}, {"image/png"}},
      {"JPEG", {"jpeg", "jpg"}, {"image/jpeg"}},
      {"GIF", {"gif"}, {"image/gif"}},
      {"TIFF", {"tif", "tiff"}, {"image/tiff"}},
      {"WebP", {"webp"}, {"image/webp"}},
  };
  return List;
}

const TPictureFormat* TPictureFormat::ByExtension(std::string_view Extension) {
  const std::string Wanted = Lower(Extension);
  for (const TPictureFormat& Format : Accepted())
    if (std::find(Format.Extensions.begin(), Format.Extensions.end(), Wanted) != Format.Extensions.end())
      return &Format;
  return nullptr;
}

std::string TPictureFormat::RefusedName(std::string_view Extension) {
  const std::string Wanted = Lower(Extension);
  for (const TRefused& Format : Refused())
    if (std::find(Format.Extensions.begin(), Format.Extensions.end(), Wanted) != Format.Extensions.end())
      return Format.Name;
  return {};
}

const TPictureFormat* TPictureFormat::Recognise(const unsigned char* Bytes, std::size_t Count) {
  const char* Name = nullptr;
  if (StartsWith(Bytes, Count, "BM", 2))
    Name = "BMP";
  else if (StartsWith(Bytes, Count, "\x89PNG\r\n\x1a\n", 8))
    Name = "PNG";
  // The start marker alone: libjpeg reads on past stray bytes after it.
  else if (StartsWith(Bytes, Count, "\xFF\xD8", 2))
    Name = "JPEG";
  else if (StartsWith(Bytes, Count, "GIF87a", 6) || StartsWith(Bytes, Count, "GIF89a", 6))
    Name = "GIF";
  else if (StartsWith(Bytes, Count, "II*\0", 4) || StartsWith(Bytes, Count, "MM\0*", 4) ||
           StartsWith(Bytes, Count, "II+\0", 4) || StartsWith(Bytes, Count, "MM\0+", 4))
    Name = "TIFF";
  else if (StartsWith(Bytes, Count, "RIFF", 4) && StartsWith(Bytes, Count, "WEBP", 4, 8))
    Name = "WebP";
  if (!Name) return nullptr;
  // Compares text, not addresses: a name set above must be spelled exactly as in the table, or a
  // recognised file yields null.
  for (const TPictureFormat& Format : Accepted())
    if (Format.Name == Name) return &Format;
  return nullptr;
}

std::string TPictureFormat::RecogniseRefused(const unsigned char* Bytes, std::size_t Count) {
  // JNG is reported as MNG, as the extension table does.
  if (StartsWith(Bytes, Count, "\x8aMNG\r\n\x1a\n", 8) || StartsWith(Bytes, Count, "\x8bJNG\r\n\x1a\n", 8)) return "MNG";
  if (StartsWith(Bytes, Count, "/* XPM */", 9)) return "XPM";
  if (StartsWith(Bytes, Count, "#define ", 8)) return "XBM";
  // ICO and CUR differ only in the third byte, 1 or 2.
  if (StartsWith(Bytes, Count, "\0\0\1\0", 4)) return "ICO";
  if (StartsWith(Bytes, Count, "\0\0\2\0", 4)) return "CUR";
  if (StartsWith(Bytes, Count, "icns", 4)) return "ICNS";
  if (Count >= 2 && Bytes[0] == 'P' && Bytes[1] >= '1' && Bytes[1] <= '6') return "PNM";
  if (StartsWith(Bytes, Count, "<?xml", 5) || StartsWith(Bytes, Count, "<svg", 4)) return "SVG";
  // TGA and WBMP have no test above, so only their extensions identify them.
  return {};
}

}  // namespace skewpave
