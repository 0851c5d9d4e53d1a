#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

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
