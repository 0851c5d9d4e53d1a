/*
 * Turns a listing's numbers into text and lays them out as tab-separated columns or a JSON array.
 * For settles the print resolution, and the header, columns and JSON members then test Shown
 * alike, so they appear or stay away together. The array follows its object's lifetime:
 * construction opens it, Row adds to it, destruction closes it.
 */
#include "Rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <system_error>

#include "geometry/TileSeam.h"

namespace skewpave::cli {

std::string Trimmed(const std::string& Caption) {
  const std::size_t First = Caption.find_first_not_of(' ');
  // A caption of nothing but spaces becomes empty; trailing spaces stay.
  return First == std::string::npos ? std::string() : Caption.substr(First);
}

double SeamPixels(long double Drift) { return std::round(static_cast<double>(Drift) * 1e6) / 1e6; }

double SeamOf(const TTileType& Type, int Width, int Height) {
  const TTileSeam Seam(Type, Width, Height);
  return std::max(SeamPixels(Seam.DriftX()), SeamPixels(Seam.DriftY()));
}

std::string Fixed(double Value, int Decimals) {
  char Text[48];
  // The bound cuts an overlong number short but still ends the text with a null.
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

std::string TwoDecimals(long double Value) { return Fixed(static_cast<double>(Value), 2); }

std::string JsonNumber(double Value) {
  char Text[32];
  const auto [End, Ec] = std::to_chars(Text, Text + sizeof Text, Value);
  return Ec == std::errc() ? std::string(Text, End) : std::string("null");
}

std::string SizeText(int Width, int Height) { return std::to_string(Width) + "x" + std::to_string(Height); }

TPrintSizes TPrintSizes::For(double Dpi, const TPictureMeta* Picture, bool Centimetres) {
  TPrintSizes Sizes;
  Sizes.Centimetres = Centimetres;
  if (Dpi > 0) {
    // Both axes share the one value, which wins over the picture's own; Picture may be null.
    Sizes.XDpi = Sizes.YDpi = Dpi;
  } else if (Picture && Picture->HasResolution()) {
    Sizes.XDpi = Picture->ShownXDpi();
    Sizes.YDpi = Picture->ShownYDpi();
  }
  return Sizes;
}

std::pair<std::string, std::string> TPrintSizes::Sizes(int Width, int Height) const {
  const double PerInch = Centimetres ? 2.54 : 1.0;
  // Divides by both resolutions, so callers check Shown first. 2400 pixels at 100 per inch give
  // 24.00, or 60.96 in centimetres.
  return {Fixed(Width / XDpi * PerInch, 2), Fixed(Height / YDpi * PerInch, 2)};
}

std::string TPrintSizes::Header() const {
  if (!Shown()) return std::string();
  return Centimetres ? "\twidth_cm\theight_cm" : "\twidth_in\theight_in";
}

std::string TPrintSizes::Columns(int Width, int Height) const {
  if (!Shown()) return std::string();
  const auto [Across, Down] = Sizes(Width, Height);
  return '\t' + Across + '\t' + Down;
}

void TPrintSizes::AddMembers(std::vector<std::pair<const char*, std::string>>& Members, int Width, int Height) const {
  if (!Shown()) return;
  auto [Across, Down] = Sizes(Width, Height);
  Members.emplace_back(Centimetres ? "width_cm" : "width_in", std::move(Across));
  Members.emplace_back(Centimetres ? "height_cm" : "height_in", std::move(Down));
}

TJsonRows::TJsonRows(std::ostream& Out) : Stream(Out) { Stream << '['; }

// Without rows this closes the bracket on the same line, giving "[]".
TJsonRows::~TJsonRows() { Stream << (Rows > 0 ? "\n]\n" : "]\n"); }

void TJsonRows::Row(const std::vector<std::pair<const char*, std::string>>& Members) {
  Stream << (Rows++ > 0 ? ",\n" : "\n") << "    {";
  // Values go out as they are, so a text value must arrive already quoted and escaped.
  for (std::size_t I = 0; I < Members.size(); ++I)
    Stream << (I > 0 ? ",\n" : "\n") << "        \"" << Members[I].first << "\": " << Members[I].second;
  Stream << "\n    }";
}

}  // namespace skewpave::cli
