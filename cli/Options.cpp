/*
 * Turns the command line's arguments into checked values. ParseOptions runs first and leaves
 * option names with their raw texts; the smaller parsers then make a text into a number, length,
 * gap or colour, and give nothing where it does not fit. The functions that take Err build on
 * these and read the other way round: nothing means carry on, and a value is the exit status to
 * return at once. getopt_long keeps its place in global variables, so two parses must not run at
 * the same time.
 */
#include "Options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <ostream>
#include <system_error>

#include "Messages.h"
#include "Rows.h"
#include "decode/PictureLimits.h"

namespace skewpave::cli {

bool TParsed::Has(const std::string& Name) const {
  return std::any_of(Options.begin(), Options.end(), [&](const auto& O) { return O.first == Name; });
}

std::optional<int> ParseOptions(const std::string& Command, const std::vector<std::string>& Args,
                                std::vector<TOptionRule> Rules, const char* Usage, TParsed& Parsed, bool& Quiet,
                                std::ostream& Out, std::ostream& Err) {
  Rules.push_back({"help", false, 'h'});
  Rules.push_back({"quiet", false, 'q'});
  // What getopt_long returns for an option: its short letter, else a code
  // past every character.
  const auto IdOf = [&Rules](std::size_t I) {
    // Codes from 256 up cannot meet a short letter, so one number tells which rule matched,
    // whichever form was typed.
    return Rules[I].Short != 0 ? Rules[I].Short : 256 + static_cast<int>(I);
  };
  std::vector<option> Long;
  std::string Short = ":";  // report a missing value as ':'
  for (std::size_t I = 0; I < Rules.size(); ++I) {
    Long.push_back({Rules[I].Name, Rules[I].TakesValue ? required_argument : no_argument, nullptr, IdOf(I)});
    if (Rules[I].Short != 0) Short += std::string(1, Rules[I].Short) + (Rules[I].TakesValue ? ":" : "");
  }
  // getopt_long finds the end of the table by this all-zero entry.
  Long.push_back({nullptr, 0, nullptr, 0});
  // Leads a code back to the long name, so that -o and --output are stored alike. A code that no
  // rule has gives an empty name, which the error handling below relies on.
  const auto NameOf = [&](int Id) -> std::string {
    for (std::size_t I = 0; I < Rules.size(); ++I)
      if (Id == IdOf(I)) return Rules[I].Name;
    return std::string();
  };

  // getopt_long wants writable char pointers, and Argv points into these strings. Storage must
  // therefore be complete before Argv is filled, and stay unchanged until the positional arguments
  // are copied out. The first element stands where a program's own name would, which the scan
  // skips.
  std::vector<std::string> Storage;
  Storage.reserve(Args.size() + 1);
  Storage.push_back(std::string(Program) + " " + Command);
  Storage.insert(Storage.end(), Args.begin(), Args.end());
  std::vector<char*> Argv;
  for (std::string& A : Storage) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const int Argc = static_cast<int>(Storage.size());

  optind = 0;  // start afresh: a program may parse more than once
  // Silences getopt's own messages; the ones below take their place.
  opterr = 0;
  for (;;) {
    const int Id = getopt_long(Argc, Argv.data(), Short.c_str(), Long.data(), nullptr);
    if (Id == -1) break;
    // The argument getopt_long last looked at, without any "=value".
    const std::string Given = std::string(Argv[static_cast<std::size_t>(optind - 1)])
                                  .substr(0, std::string(Argv[static_cast<std::size_t>(optind - 1)]).find('='));
    if (Id == ':') return UsageError(Err, Command + ": option '" + Given + "' needs a value", Command);
    if (Id == '?') {
      // For a long option given a value it does not take, optopt holds that option's code:
      // --quiet=1 leaves 'q', which NameOf knows. For an unknown long option optopt is 0, and for
      // an unknown short one it is the letter, so both go on to the next message.
      if (optopt != 0 && !NameOf(optopt).empty())
        return UsageError(Err, Command + ": option '--" + NameOf(optopt) + "' takes no value", Command);
      const std::string Shown = optopt != 0 && optopt < 256 ? "-" + std::string(1, static_cast<char>(optopt)) : Given;
      return UsageError(Err, Command + ": unknown option '" + Shown + "'", Command);
    }
    // optarg is null for an option without a value, which is stored with an empty text. Repeated
    // options are all kept, in the order given.
    Parsed.Options.emplace_back(NameOf(Id), optarg ? std::string(optarg) : std::string());
  }
  // getopt_long has by now moved the other arguments behind the options, so they start at optind
  // even if they were typed first.
  for (int I = optind; I < Argc; ++I) Parsed.Positional.emplace_back(Argv[static_cast<std::size_t>(I)]);
  // Looked at only after the whole scan, so an unknown option beside --help is still a usage
  // error. The option values have not been checked yet and cannot stand in the way of the help.
  if (Parsed.Has("help")) {
    Out << Usage;
    return 0;
  }
  // Only ever switches quiet on: a caller that had set it keeps it.
  Quiet = Quiet || Parsed.Has("quiet");
  return std::nullopt;
}

// The pointer leads into Parsed and holds only while its Options stay unchanged.
const std::string* Value(const TParsed& Parsed, const std::string& Name) {
  const std::string* Found = nullptr;
  for (const auto& [OptionName, Text] : Parsed.Options)
    if (OptionName == Name) Found = &Text;  // the last one given counts
  return Found;
}

std::optional<int> ParseInt(const std::string& Text) { return ParseWhole<int>(Text); }

// Both bounds are included. Text that is no number and a number out of range give the same
// nothing, so a caller's message has to state the range.
std::optional<int> ParseCount(const std::string& Text, int Least, int Most) {
  const std::optional<int> Value = ParseInt(Text);
  if (!Value || *Value < Least || *Value > Most) return std::nullopt;
  return Value;
}

// Also serves as the general parser for finite numbers, such as a resolution; the range is the
// caller's to check.
std::optional<long double> ParseAngle(const std::string& Text) {
  if (Text.empty()) return std::nullopt;
  std::size_t Used = 0;
  long double Value = 0;
  try {
    // stold stops at the first character it cannot use and throws on text without a number or
    // beyond its range. Used shows where it stopped: "18.4x" gives 4 of 5 characters and is
    // refused below, as are "inf" and "nan", which stold does accept.
    Value = std::stold(Text, &Used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (Used != Text.size() || !std::isfinite(Value)) return std::nullopt;
  return Value;
}

std::optional<double> ParseDpi(const std::string& Text) {
  const std::optional<long double> Dpi = ParseAngle(Text);
  if (!Dpi || *Dpi <= 0 || *Dpi > 1e6) return std::nullopt;
  return static_cast<double>(*Dpi);
}

// Metric lengths go by way of inches: 254 mm at 300 pixels per inch is 10 inches, so 3000 pixels.
// Dpi does not matter for a plain number of pixels.
long double TLength::Pixels(long double Dpi) const {
  switch (Unit) {
    case TUnit::Pixels: return Number;
    case TUnit::Inches: return Number * Dpi;
    case TUnit::Centimetres: return Number / 2.54L * Dpi;
    case TUnit::Millimetres: return Number / 25.4L * Dpi;
  }
  return Number;
}

std::optional<TLength> ParseLength(const std::string& Text) {
  static constexpr std::pair<const char*, TLength::TUnit> Units[] = {
      {"in", TLength::TUnit::Inches}, {"cm", TLength::TUnit::Centimetres}, {"mm", TLength::TUnit::Millimetres}};
  TLength Length;
  std::string Number = Text;
  for (const auto& [Suffix, Unit] : Units)
    if (Text.ends_with(Suffix)) {
      // Each suffix in the table has two characters, which is what is cut off here; a unit of
      // another length would need its own count.
      Number = Text.substr(0, Text.size() - 2);
      Length.Unit = Unit;
    }
  // Digits and one point only: strtod's and from_chars' other forms
  // (signs, exponents, hexadecimal, inf) are no way to write a length.
  const std::size_t Points = static_cast<std::size_t>(std::count(Number.begin(), Number.end(), '.'));
  const bool Digits =
      std::all_of(Number.begin(), Number.end(), [](char C) { return C == '.' || (C >= '0' && C <= '9'); });
  // The last test refuses a lone point, where the one character is also the one point. ".5" and
  // "5." each have a digit and pass.
  if (Number.empty() || !Digits || Points > 1 || Number.size() == Points) return std::nullopt;
  double Value = 0;
  const auto [End, Ec] = std::from_chars(Number.data(), Number.data() + Number.size(), Value);
  if (Ec != std::errc() || End != Number.data() + Number.size() || !(Value > 0) || Value > 1e9) return std::nullopt;
  Length.Number = static_cast<long double>(Value);
  return Length;
}

// "24inx30cm" is cut at the x into 24 inches and 30 centimetres, each with its own unit. Without
// an x, substr takes the whole text. "40x" fails on its empty second half, and "1x2x3" on the x
// left in "2x3".
std::optional<std::pair<TLength, std::optional<TLength>>> ParseLengths(const std::string& Text) {
  const std::size_t X = Text.find('x');
  const std::optional<TLength> First = ParseLength(Text.substr(0, X));
  if (!First) return std::nullopt;
  if (X == std::string::npos) return std::pair{*First, std::optional<TLength>()};
  const std::optional<TLength> Second = ParseLength(Text.substr(X + 1));
  if (!Second) return std::nullopt;
  return std::pair{*First, Second};
}

std::optional<int> ReadPrintOption(const std::string& Command, const std::string& Name, const std::string& Text,
                                   TPrintOptions& Print, std::ostream& Err) {
  if (Name == "dpi") {
    const std::optional<double> Dpi = ParseDpi(Text);
    if (!Dpi) return UsageError(Err, DpiMessage(Text), Command);
    Print.Dpi = *Dpi;
  } else if (Name == "units") {
    if (Text != "in" && Text != "cm") return UsageError(Err, "--units takes in or cm, not '" + Text + "'", Command);
    Print.Centimetres = Text == "cm";
  }
  return std::nullopt;
}

// "40" gives 40 and 40, "40x20" gives 40 and 20.
std::optional<std::pair<int, int>> ParseGap(const std::string& Text) {
  const std::size_t X = Text.find('x');
  const std::optional<int> Right = ParseCount(Text.substr(0, X), 0, TGap::MaxSide);
  if (!Right) return std::nullopt;
  if (X == std::string::npos) return std::pair{*Right, *Right};
  const std::optional<int> Below = ParseCount(Text.substr(X + 1), 0, TGap::MaxSide);
  if (!Below) return std::nullopt;
  return std::pair{*Right, *Below};
}

std::optional<std::uint32_t> ParseGapColour(const std::string& Text) {
  if (Text == "transparent") return 0u;
  if (Text == "white") return 0xFFFFFFFFu;
  if (Text == "black") return 0xFF000000u;
  // A # with six or eight digits. Eight hexadecimal digits fill the 32 bits exactly, so the shifts
  // below lose nothing.
  if (Text.size() != 7 && Text.size() != 9) return std::nullopt;
  if (Text[0] != '#') return std::nullopt;
  std::uint32_t Rgba = 0;
  for (std::size_t I = 1; I < Text.size(); ++I) {
    const char C = Text[I];
    const int Digit = C >= '0' && C <= '9'   ? C - '0'
                      : C >= 'a' && C <= 'f' ? C - 'a' + 10
                      : C >= 'A' && C <= 'F' ? C - 'A' + 10
                                             : -1;
    if (Digit < 0) return std::nullopt;
    Rgba = Rgba << 4 | static_cast<std::uint32_t>(Digit);
  }
  // #RRGGBB is opaque; #RRGGBBAA puts its alpha last, where 0xAARRGGBB
  // wants it first.
  return Text.size() == 7 ? 0xFF000000u | Rgba : (Rgba & 0xFFu) << 24 | Rgba >> 8;
}

// Each option sets its own part of Gap, so they may come in either order. Gap is left as it was
// when a value is refused.
std::optional<int> ReadGapOption(const std::string& Command, const std::string& Name, const std::string& Text,
                                 TGap& Gap, std::ostream& Err) {
  if (Name == "gap") {
    const auto Sides = ParseGap(Text);
    if (!Sides)
      return UsageError(Err,
                        "--gap takes N or NxM, whole numbers of pixels from 0 to " + std::to_string(TGap::MaxSide) +
                            " (40 or 40x20), not '" + Text + "'",
                        Command);
    Gap.Right = Sides->first;
    Gap.Below = Sides->second;
  } else if (Name == "gap-colour") {
    const auto Colour = ParseGapColour(Text);
    if (!Colour)
      return UsageError(Err, "--gap-colour takes #RRGGBB, #RRGGBBAA, white, black or transparent, not '" + Text + "'",
                        Command);
    Gap.Colour = TGap::WideColour(*Colour);
  }
  return std::nullopt;
}

// Width and Height change only once the padded size has passed: 1000 x 800 with a gap of 40x20
// becomes 1040 x 820. An empty gap leaves them alone and skips the check.
std::optional<int> PadByGap(const TGap& Gap, int& Width, int& Height, std::ostream& Err) {
  if (Gap.IsEmpty()) return std::nullopt;
  // Both sides are within 65535 already, so the sums fit an int.
  const int PaddedWidth = Gap.PaddedWidth(Width), PaddedHeight = Gap.PaddedHeight(Height);
  if (const auto Problem = TPictureLimits::PictureProblem(PaddedWidth, PaddedHeight)) {
    Err << Program << ": "
        << Shown("--gap " + SizeText(Gap.Right, Gap.Below) + ": the " + SizeText(Width, Height) +
                 " picture padded by it is " + *Problem)
        << '\n';
    return Misused;
  }
  Width = PaddedWidth;
  Height = PaddedHeight;
  return std::nullopt;
}

std::optional<int> ChooseFormat(const std::string& Command, const std::optional<std::string>& Given,
                                const std::string& Name, TTileFormat& Format, std::ostream& Err) {
  if (Given) {
    std::string Lower = *Given;
    // Folds A to Z by hand, so the result does not hang on the locale; the message below still
    // quotes the text as typed.
    std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                   [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; });
    if (Lower == "png")
      Format = TTileFormat::Png;
    else if (Lower == "bmp")
      Format = TTileFormat::Bmp;
    else if (Lower == "tiff" || Lower == "tif")
      Format = TTileFormat::Tiff;
    else if (Lower == "webp")
      Format = TTileFormat::Webp;
    else if (Lower == "jpeg" || Lower == "jpg")
      Format = TTileFormat::Jpeg;
    else
      return UsageError(Err, Command + ": --format takes png, tiff, bmp, webp or jpeg, not '" + *Given + "'", Command);
    return std::nullopt;
  }
  const std::optional<TTileFormat> Named = TTileSaver::NamedFormat(Name);
  if (!Named)
    return UsageError(Err,
                      Command + ": " + Name +
                          ": tiles are written as PNG (.png), TIFF (.tif, .tiff), BMP (.bmp), WebP (.webp) or JPEG "
                          "(.jpg, .jpeg); name the file so, or give --format png, tiff, bmp, webp or jpeg",
                      Command);
  Format = *Named;
  return std::nullopt;
}

}  // namespace skewpave::cli
