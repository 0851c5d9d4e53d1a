#pragma once

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/Gap.h"
#include "geometry/WholeNumber.h"
#include "output/TileSaver.h"

namespace skewpave::cli {

// Options a command takes: long names (with their short forms), whether
// each takes a value.
struct TOptionRule {
  const char* Name;
  bool TakesValue;
  char Short = 0;
};

struct TParsed {
  std::vector<std::pair<std::string, std::string>> Options;  // long name, value
  std::vector<std::string> Positional;

  bool Has(const std::string& Name) const;
};

// Parses Args as getopt_long does: options anywhere, "--name=value" and
// "--name value", unambiguous prefixes of long names, "--" ending the
// options. -h/--help (which prints Usage to Out) and -q/--quiet (which
// sets Quiet) are every command's. Returns the exit status when the
// command is done: help was asked for, or the arguments are not usable.
std::optional<int> ParseOptions(const std::string& Command, const std::vector<std::string>& Args,
                                std::vector<TOptionRule> Rules, const char* Usage, TParsed& Parsed, bool& Quiet,
                                std::ostream& Out, std::ostream& Err);
// The value of the option Name given last; nullptr when it was not.
const std::string* Value(const TParsed& Parsed, const std::string& Name);

template <typename TNumber>
std::optional<TNumber> ParseWhole(const std::string& Text) {
  return WholeNumber<TNumber>(Text);
}

std::optional<int> ParseInt(const std::string& Text);
// A whole-number option of at least Least and at most Most.
std::optional<int> ParseCount(const std::string& Text, int Least, int Most = std::numeric_limits<int>::max());
std::optional<long double> ParseAngle(const std::string& Text);
// A resolution in pixels per inch: a number above 0, up to a million.
std::optional<double> ParseDpi(const std::string& Text);

// A length as --max-side and --repeat take it: a plain number of pixels,
// or a number of inches, centimetres or millimetres ("24in", "61cm",
// "610mm"), which needs a resolution to be pixels.
struct TLength {
  enum class TUnit { Pixels, Inches, Centimetres, Millimetres };
  long double Number = 0;
  TUnit Unit = TUnit::Pixels;

  bool Physical() const { return Unit != TUnit::Pixels; }
  // The length in pixels at Dpi pixels per inch (a plain number as it
  // is), not rounded.
  long double Pixels(long double Dpi) const;
};
// A decimal number above 0 and at most a billion (digits with at most one
// point, no sign or exponent), with one of the units or none; the units
// a caller takes are its own to check.
std::optional<TLength> ParseLength(const std::string& Text);
// "LENGTH" or "LENGTHxLENGTH": one length, or two apart (the second
// optional).
std::optional<std::pair<TLength, std::optional<TLength>>> ParseLengths(const std::string& Text);

// --dpi and --units, as list and find take them.
struct TPrintOptions {
  double Dpi = 0;  // 0: the picture's own resolution, if it has one
  bool Centimetres = false;
};
// Takes the option Name's Text into Print when Name is dpi or units: the
// exit status when its value is not usable, otherwise nothing (and
// nothing for any other option).
std::optional<int> ReadPrintOption(const std::string& Command, const std::string& Name, const std::string& Text,
                                   TPrintOptions& Print, std::ostream& Err);

// --gap's value: "N" (N pixels right of and below every copy) or "NxM" (N
// right, M below), whole numbers from 0 to TGap::MaxSide.
std::optional<std::pair<int, int>> ParseGap(const std::string& Text);
// --gap-colour's value as 0xAARRGGBB: "#RRGGBB" (opaque), "#RRGGBBAA"
// (hexadecimal digits of either case), or white, black or transparent.
std::optional<std::uint32_t> ParseGapColour(const std::string& Text);
// Takes the option Name's Text into Gap when Name is gap or gap-colour
// (the colour at 16 bits a channel, each 8-bit value times 257): the exit
// status when its value is not usable, otherwise nothing (and nothing for
// any other option).
std::optional<int> ReadGapOption(const std::string& Command, const std::string& Name, const std::string& Text,
                                 TGap& Gap, std::ostream& Err);
// Width and Height become the sides of the picture padded by Gap. A padded
// picture beyond TPictureLimits is the options' fault, not the picture's:
// one line, and the usage error's status.
std::optional<int> PadByGap(const TGap& Gap, int& Width, int& Height, std::ostream& Err);

// The format a name asks for, --format overriding it; refuses the others.
std::optional<int> ChooseFormat(const std::string& Command, const std::optional<std::string>& Given,
                                const std::string& Name, TTileFormat& Format, std::ostream& Err);

}  // namespace skewpave::cli
