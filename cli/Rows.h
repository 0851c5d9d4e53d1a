#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "decode/PictureMeta.h"
#include "geometry/TileType.h"

// How list and find write their rows: the numbers as text, tab-separated
// or as JSON.
namespace skewpave::cli {

// An entry's angle caption without the spaces that pad it to one width.
std::string Trimmed(const std::string& Caption);
// A seam's drift in pixels to a millionth: an exact entry lists 0, not the
// 1e-17 its sine and cosine leave.
double SeamPixels(long double Drift);
// The larger of the tile's two seams, in pixels, for a Width x Height
// picture.
double SeamOf(const TTileType& Type, int Width, int Height);
std::string Fixed(double Value, int Decimals);
std::string TwoDecimals(long double Value);
// A number as JSON: the shortest text that reads back as the same double.
std::string JsonNumber(double Value);
// "100x60".
std::string SizeText(int Width, int Height);

// A tile's size on paper: its width at XDpi pixels per inch and its
// height at YDpi, in inches or centimetres at two decimals, the columns
// after a row's own. Without a resolution there are no such columns.
struct TPrintSizes {
  double XDpi = 0;
  double YDpi = 0;
  bool Centimetres = false;

  // --dpi where given, else the resolution of the picture as loaded (its
  // file's across and down swapped where the picture was turned a quarter
  // or mirrored over a diagonal), else none.
  static TPrintSizes For(double Dpi, const TPictureMeta* Picture, bool Centimetres);

  bool Shown() const { return XDpi > 0 && YDpi > 0; }
  // "\twidth_in\theight_in" (or _cm); empty when not shown.
  std::string Header() const;
  // "\t24.00\t8.00"; empty when not shown.
  std::string Columns(int Width, int Height) const;
  // The same as JSON members, appended to Members.
  void AddMembers(std::vector<std::pair<const char*, std::string>>& Members, int Width, int Height) const;

 private:
  std::pair<std::string, std::string> Sizes(int Width, int Height) const;
};

// Rows of JSON objects written with their members in the order given,
// which a QJsonObject would sort.
class TJsonRows {
 public:
  explicit TJsonRows(std::ostream& Out);
  ~TJsonRows();
  TJsonRows(const TJsonRows&) = delete;
  TJsonRows& operator=(const TJsonRows&) = delete;

  void Row(const std::vector<std::pair<const char*, std::string>>& Members);

 private:
  std::ostream& Stream;
  int Rows = 0;
};

}  // namespace skewpave::cli
