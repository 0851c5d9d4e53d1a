#pragma once

#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The format a name asks for, --format overriding it; refuses the others.
std::optional<int> ChooseFormat(const std::string& Command, const std::optional<std::string>& Given,
                                const std::string& Name, TTileFormat& Format, std::ostream& Err);

}  // namespace skewpave::cli
