#include "CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>

#include <QString>

#include "geometry/PixelBuffer.h"
#include "geometry/TileFamily.h"
#include "geometry/TileFinder.h"
#include "geometry/TileSeam.h"
#include "geometry/TileTypeList.h"
#include "output/OutputFile.h"
#include "picture/PictureFile.h"
#include "picture/PictureLimits.h"
#include "output/TileSaver.h"
#include "version/Version.h"

namespace skewpave {

namespace {

constexpr const char* ListUsage =
    "Usage: skewpave-cli list [--json] (PICTURE | - | --size WxH)\n"
    "\n"
    "One tab-separated line per entry, in ID order:\n"
    "  id angle width height mag lap type seam\n"
    "(mag: picture copies per tile; type: orientation variant 1-8; seam: how\n"
    "far, in pixels, the pattern jumps across the tile's right or bottom edge,\n"
    "whichever is more: under 0.05 the seam does not show).\n"
    "\n"
    "  --json        the same entries as a JSON array, the angle also in full\n"
    "                precision as angle_degrees, the jumps across the right\n"
    "                and the bottom edge as seam_x and seam_y\n"
    "  --size WxH    the entries of any picture of that size\n"
    "  -q, --quiet   no warnings\n";

constexpr const char* RenderUsage =
    "Usage: skewpave-cli render PICTURE (--id N | --angle DEG) [--seamless] -o TILE\n"
    "       skewpave-cli render PICTURE --mag M --lap L --type T [--seamless] -o TILE\n"
    "       skewpave-cli render PICTURE --all [--seamless] [--max-seam X] [--max-pixels N] -o FOLDER\n"
    "\n"
    "Writes a tile as a PNG or BMP file, its format told by the name's\n"
    "extension (.png, .bmp; a name without one is BMP) or by --format.\n"
    "\n"
    "  --id N            the entry with ID N, as list prints it\n"
    "  --angle DEG       the entry whose angle reads DEG at one decimal (18.4)\n"
    "  --mag M --lap L --type T\n"
    "                    any tile of the family, listed or not: M copies (1-99),\n"
    "                    a Lap the picture admits, orientation variant 1-8\n"
    "  --all             every entry's tile into FOLDER, named by angle, size\n"
    "                    and ID; stops at the first it cannot write\n"
    "  --max-seam X      with --all: only entries whose seam is at most X px\n"
    "  --max-pixels N    with --all: only tiles of at most N pixels\n"
    "  --seamless        the seamless map: the tile turned a fraction of a\n"
    "                    pixel less towards its far edges, so that it repeats\n"
    "                    without a seam\n"
    "  --format FORMAT   png or bmp, whatever the name (and for -o -, and the\n"
    "                    tiles of --all, BMP unless given)\n"
    "  -o, --output TILE the file to write; - is standard output\n"
    "  -q, --quiet       no progress line, no warnings\n";

constexpr const char* FindUsage =
    "Usage: skewpave-cli find (PICTURE | - | --size WxH) --angle DEG [--max-side N]\n"
    "                         [--count K] [--json]\n"
    "\n"
    "The K tiles of the whole family (every Mag, every Lap, all eight\n"
    "variants, listed or not) nearest to DEG degrees, whose sides are both at\n"
    "most N pixels; nearest first, then smallest, one angle each:\n"
    "  angle width height mag lap type seam error id\n"
    "(error: degrees from DEG; id: the entry's ID, - when the list does not\n"
    "hold it). Render one with render --mag --lap --type.\n"
    "\n"
    "  --angle DEG     the wanted angle in degrees\n"
    "  --max-side N    the longest tile side allowed (default 16384)\n"
    "  --count K       how many tiles (default 10)\n"
    "  --json          the same rows as a JSON array\n"
    "  --size WxH      the tiles of any picture of that size\n"
    "  -q, --quiet     no warnings\n";

constexpr const char* Program = "skewpave-cli";

// A message as it may reach a terminal: the names and arguments it quotes
// keep their control characters and stray bytes escaped.
std::string Shown(const std::string& Message) {
  return TPictureFile::ShownName(QByteArray::fromStdString(Message)).toUtf8().toStdString();
}

int UsageError(std::ostream& Err, const std::string& Message, const std::string& Command = std::string()) {
  Err << Program << ": " << Shown(Message) << "\nTry '" << Program << (Command.empty() ? "" : " " + Command)
      << " --help'.\n";
  return 2;
}

int Failure(std::ostream& Err, const std::string& Message) {
  Err << Program << ": " << Shown(Message) << '\n';
  return 1;
}

template <typename TNumber>
std::optional<TNumber> ParseWhole(const std::string& Text) {
  TNumber Value = 0;
  const char* End = Text.data() + Text.size();
  auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  if (Ec != std::errc() || Ptr != End || Text.empty()) return std::nullopt;
  return Value;
}

std::optional<int> ParseInt(const std::string& Text) { return ParseWhole<int>(Text); }

// A whole-number option of at least Least and at most Most.
std::optional<int> ParseCount(const std::string& Text, int Least, int Most = std::numeric_limits<int>::max()) {
  const std::optional<int> Value = ParseInt(Text);
  if (!Value || *Value < Least || *Value > Most) return std::nullopt;
  return Value;
}

std::optional<long double> ParseAngle(const std::string& Text) {
  if (Text.empty()) return std::nullopt;
  std::size_t Used = 0;
  long double Value = 0;
  try {
    Value = std::stold(Text, &Used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (Used != Text.size() || !std::isfinite(Value)) return std::nullopt;
  return Value;
}

std::string Trimmed(const std::string& Caption) {
  const std::size_t First = Caption.find_first_not_of(' ');
  return First == std::string::npos ? std::string() : Caption.substr(First);
}

std::string Local(const QString& Text) { return Text.toLocal8Bit().toStdString(); }

// A seam's drift in pixels to a millionth: an exact entry lists 0, not the
// 1e-17 its sine and cosine leave.
double SeamPixels(long double Drift) { return std::round(static_cast<double>(Drift) * 1e6) / 1e6; }

double SeamOf(const TTileType& Type, int Width, int Height) {
  const TTileSeam Seam(Type, Width, Height);
  return std::max(SeamPixels(Seam.DriftX()), SeamPixels(Seam.DriftY()));
}

std::string Fixed(double Value, int Decimals) {
  char Text[48];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

std::string TwoDecimals(long double Value) { return Fixed(static_cast<double>(Value), 2); }

// A number as JSON: the shortest text that reads back as the same double.
std::string JsonNumber(double Value) {
  char Text[32];
  const auto [End, Ec] = std::to_chars(Text, Text + sizeof Text, Value);
  return Ec == std::errc() ? std::string(Text, End) : std::string("null");
}

// Rows of JSON objects written with their members in the order given,
// which a QJsonObject would sort.
class TJsonRows {
 public:
  explicit TJsonRows(std::ostream& Out) : Stream(Out) { Stream << '['; }
  ~TJsonRows() { Stream << (Rows > 0 ? "\n]\n" : "]\n"); }
  TJsonRows(const TJsonRows&) = delete;
  TJsonRows& operator=(const TJsonRows&) = delete;

  void Row(const std::vector<std::pair<const char*, std::string>>& Members) {
    Stream << (Rows++ > 0 ? ",\n" : "\n") << "    {";
    for (std::size_t I = 0; I < Members.size(); ++I)
      Stream << (I > 0 ? ",\n" : "\n") << "        \"" << Members[I].first << "\": " << Members[I].second;
    Stream << "\n    }";
  }

 private:
  std::ostream& Stream;
  int Rows = 0;
};

std::string SizeText(int Width, int Height) { return std::to_string(Width) + "x" + std::to_string(Height); }

// Options a command takes: long names (with their short forms), whether
// each takes a value.
struct TOptionRule {
  const char* Name;
  bool TakesValue;
  char Short = 0;
};

enum : int { HelpOption = 'h', QuietOption = 'q' };

struct TParsed {
  std::vector<std::pair<std::string, std::string>> Options;  // long name, value
  std::vector<std::string> Positional;

  bool Has(const std::string& Name) const {
    return std::any_of(Options.begin(), Options.end(), [&](const auto& O) { return O.first == Name; });
  }
};

// Parses Args as getopt_long does: options anywhere, "--name=value" and
// "--name value", unambiguous prefixes of long names, "--" ending the
// options. -h/--help (which prints Usage to Out) and -q/--quiet (which
// sets Quiet) are every command's. Returns the exit status when the
// command is done: help was asked for, or the arguments are not usable.
std::optional<int> ParseOptions(const std::string& Command, const std::vector<std::string>& Args,
                                std::vector<TOptionRule> Rules, const char* Usage, TParsed& Parsed, bool& Quiet,
                                std::ostream& Out, std::ostream& Err) {
  Rules.push_back({"help", false, 'h'});
  Rules.push_back({"quiet", false, 'q'});
  // What getopt_long returns for an option: its short letter, else a code
  // past every character.
  const auto IdOf = [&Rules](std::size_t I) { return Rules[I].Short != 0 ? Rules[I].Short : 256 + static_cast<int>(I); };
  std::vector<option> Long;
  std::string Short = ":";  // report a missing value as ':'
  for (std::size_t I = 0; I < Rules.size(); ++I) {
    Long.push_back({Rules[I].Name, Rules[I].TakesValue ? required_argument : no_argument, nullptr, IdOf(I)});
    if (Rules[I].Short != 0) Short += std::string(1, Rules[I].Short) + (Rules[I].TakesValue ? ":" : "");
  }
  Long.push_back({nullptr, 0, nullptr, 0});
  const auto NameOf = [&](int Id) -> std::string {
    for (std::size_t I = 0; I < Rules.size(); ++I)
      if (Id == IdOf(I)) return Rules[I].Name;
    return std::string();
  };

  std::vector<std::string> Storage;
  Storage.reserve(Args.size() + 1);
  Storage.push_back(std::string(Program) + " " + Command);
  Storage.insert(Storage.end(), Args.begin(), Args.end());
  std::vector<char*> Argv;
  for (std::string& A : Storage) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const int Argc = static_cast<int>(Storage.size());

  optind = 0;  // start afresh: a program may parse more than once
  opterr = 0;
  for (;;) {
    const int Id = getopt_long(Argc, Argv.data(), Short.c_str(), Long.data(), nullptr);
    if (Id == -1) break;
    // The argument getopt_long last looked at, without any "=value".
    const std::string Given = std::string(Argv[static_cast<std::size_t>(optind - 1)]).substr(
        0, std::string(Argv[static_cast<std::size_t>(optind - 1)]).find('='));
    if (Id == ':') return UsageError(Err, Command + ": option '" + Given + "' needs a value", Command);
    if (Id == '?') {
      if (optopt != 0 && !NameOf(optopt).empty())
        return UsageError(Err, Command + ": option '--" + NameOf(optopt) + "' takes no value", Command);
      const std::string Shown = optopt != 0 && optopt < 256 ? "-" + std::string(1, static_cast<char>(optopt)) : Given;
      return UsageError(Err, Command + ": unknown option '" + Shown + "'", Command);
    }
    Parsed.Options.emplace_back(NameOf(Id), optarg ? std::string(optarg) : std::string());
  }
  for (int I = optind; I < Argc; ++I) Parsed.Positional.emplace_back(Argv[static_cast<std::size_t>(I)]);
  if (Parsed.Has("help")) {
    Out << Usage;
    return 0;
  }
  Quiet = Quiet || Parsed.Has("quiet");
  return std::nullopt;
}

// The entries nearest to Degrees on either side, nearest first, for a
// message that helps the user on: "24.3 (ID 0), 22.6 (ID 40)".
std::string NearestEntries(const TTileTypeList& List, long double Degrees) {
  const TTileTypeEntry* Above = nullptr;
  const TTileTypeEntry* Below = nullptr;
  long double AboveBy = 1e9, BelowBy = 1e9;
  Degrees = std::fmod(Degrees, 360.0L);
  if (Degrees < 0) Degrees += 360;
  for (const TTileTypeEntry& Entry : List.All()) {
    const long double At = std::stold(Trimmed(Entry.AngleCaption));
    const long double Up = std::fmod(At - Degrees + 720, 360.0L), Down = std::fmod(Degrees - At + 720, 360.0L);
    if (Up < AboveBy) AboveBy = Up, Above = &Entry;
    if (Down < BelowBy) BelowBy = Down, Below = &Entry;
  }
  const auto Name = [](const TTileTypeEntry* E) { return Trimmed(E->AngleCaption) + " (ID " + E->IdText + ")"; };
  if (!Above || !Below) return std::string();
  if (Above == Below) return Name(Above);
  return AboveBy <= BelowBy ? Name(Above) + ", " + Name(Below) : Name(Below) + ", " + Name(Above);
}

// The format a name asks for, --format overriding it; refuses the others.
std::optional<int> ChooseFormat(const std::string& Command, const std::optional<std::string>& Given,
                                const std::string& Name, TTileFormat& Format, std::ostream& Err) {
  if (Given) {
    if (*Given == "png" || *Given == "PNG")
      Format = TTileFormat::Png;
    else if (*Given == "bmp" || *Given == "BMP")
      Format = TTileFormat::Bmp;
    else
      return UsageError(Err, Command + ": --format takes png or bmp, not '" + *Given + "'", Command);
    return std::nullopt;
  }
  const std::optional<TTileFormat> Named = TTileSaver::NamedFormat(Name);
  if (!Named)
    return UsageError(Err, Command + ": " + Name +
                               ": tiles are written as PNG (.png) or BMP (.bmp); name the file so, or give "
                               "--format png or --format bmp",
                      Command);
  Format = *Named;
  return std::nullopt;
}

const std::string* Value(const TParsed& Parsed, const std::string& Name) {
  const std::string* Found = nullptr;
  for (const auto& [OptionName, Text] : Parsed.Options)
    if (OptionName == Name) Found = &Text;  // the last one given counts
  return Found;
}

}  // namespace

const char* const TCommandLine::UsageText =
    "Usage:\n"
    "  skewpave-cli list [--json] (PICTURE | - | --size WxH)\n"
    "  skewpave-cli render PICTURE (--id N | --angle DEG) [--seamless] -o TILE\n"
    "  skewpave-cli render PICTURE --mag M --lap L --type T [--seamless] -o TILE\n"
    "  skewpave-cli render PICTURE --all [--seamless] [--max-seam X] [--max-pixels N] -o FOLDER\n"
    "  skewpave-cli find (PICTURE | - | --size WxH) --angle DEG [--max-side N] [--count K] [--json]\n"
    "  skewpave-cli COMMAND --help\n"
    "  skewpave-cli --help | --version\n"
    "\n"
    "Lists every angle at which PICTURE, turned and laid in staggered rows\n"
    "without gaps or overlaps, repeats with a rectangular tile, finds the\n"
    "tiles nearest to any angle, and renders such a tile as a PNG or BMP file.\n"
    "\n"
    "list     one tab-separated line per entry, in ID order:\n"
    "         id angle width height mag lap type seam\n"
    "         (mag: picture copies per tile; type: orientation variant 1-8;\n"
    "         seam: how far, in pixels, the pattern jumps across the tile's\n"
    "         right or bottom edge, whichever is more: under 0.05 the\n"
    "         seam does not show); --json prints them as a JSON array\n"
    "render   writes the tile of the entry with ID N, or of the entry whose\n"
    "         angle reads DEG at one decimal (e.g. 18.4), as PNG or BMP by\n"
    "         the name's extension (.png, .bmp, none: BMP) or --format png|bmp;\n"
    "         - is standard output; --all writes every entry's tile into\n"
    "         FOLDER, named by angle, size and ID (--max-seam and\n"
    "         --max-pixels choose which), and stops at the first it cannot\n"
    "         write; --mag, --lap and --type render any tile of the family,\n"
    "         listed or not (Mag 1-99, a Lap the picture admits, type 1-8);\n"
    "         --seamless renders the tile with the seamless map, which takes\n"
    "         the seam's jump out by turning the tile a fraction of a pixel\n"
    "         less towards its far edges, so that it repeats exactly\n"
    "find     the K (default 10) tiles of the whole family nearest to DEG\n"
    "         degrees whose sides are both at most N (default 16384) pixels,\n"
    "         nearest first, then smallest, one angle each:\n"
    "         angle width height mag lap type seam error id\n"
    "         (error: degrees from DEG; id: the entry's ID, - when the\n"
    "         list does not hold it); --json prints them as a JSON array\n"
    "\n"
    "Options take their value after a space or an equals sign (--id 3 or\n"
    "--id=3), anywhere among the arguments; -- ends them.\n"
    "-q, --quiet silences progress lines and warnings, not errors.\n"
    "\n"
    "PICTURE is a BMP, PNG, JPEG, GIF, TIFF or WebP file, its format chosen\n"
    "by its extension; - reads the picture from standard input, its format\n"
    "decided by its content. Pictures and --size may have up to 100000000\n"
    "pixels and 65535 on a side.\n"
    "\n"
    "Exit status: 0 done, 1 a file or entry could not be used (or find\n"
    "found no tile within N), 2 usage error; interrupted, the shell's status\n"
    "for the signal (130 for Ctrl-C), with no file left half written.\n";

// "-" is standard input. A picture that loads with damage the decoder read
// through gets one warning line, unless quiet.
bool TCommandLine::LoadPicture(const std::string& FileName, TPixelBuffer& Picture, std::ostream& Err) const {
  QString Error, Warning;
  const bool Loaded = FileName == "-" ? TPictureFile::LoadStandardInput(Picture, Error, Warning)
                                      : TPictureFile::Load(QByteArray::fromStdString(FileName), Picture, Error, Warning);
  if (!Loaded) {
    Failure(Err, Local(Error));
    return false;
  }
  if (!Warning.isEmpty() && !Quiet) Err << Program << ": warning: " << Shown(Local(Warning)) << '\n';
  return true;
}

int TCommandLine::Run(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  try {
    const int Status = Dispatch(Args, Out, Err);
    // A list or help text that did not reach its reader is a failure,
    // whether the device is full or the reading end of a pipe has gone.
    errno = 0;
    if (!Out.flush()) {
      const int Error = errno;
      return Failure(Err, std::string("cannot write to standard output: ") +
                              (Error != 0 ? std::strerror(Error) : "write error"));
    }
    return Status;
  } catch (const std::bad_alloc&) {
    return Failure(Err, "not enough memory for this picture or tile");
  } catch (const std::exception& E) {
    return Failure(Err, E.what());
  }
}

int TCommandLine::Dispatch(const std::vector<std::string>& Given, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> Args = Given;
  // -q may come before the command as well.
  while (!Args.empty() && (Args.front() == "-q" || Args.front() == "--quiet")) {
    Quiet = true;
    Args.erase(Args.begin());
  }
  if (Args.empty()) return UsageError(Err, "missing command");
  const std::string& Command = Args.front();
  const std::vector<std::string> Rest(Args.begin() + 1, Args.end());
  if (Command == "--help" || Command == "-h") {
    Out << UsageText;
    return 0;
  }
  if (Command == "--version" || Command == "-V") return Version(Out, Err);
  if (Command == "list") return List(Rest, Out, Err);
  if (Command == "render") return Render(Rest, Out, Err);
  if (Command == "find") return Find(Rest, Out, Err);
  if (Command.starts_with("-")) return UsageError(Err, "unknown option '" + Command + "'");
  return UsageError(Err, "unknown command '" + Command + "'");
}

// The picture size from --size WxH or from the one picture file (or "-").
// Returns the exit status on failure.
std::optional<int> TCommandLine::ReadSize(const std::vector<std::string>& Positional,
                                          const std::optional<std::string>& Size, const std::string& Command,
                                          int& Width, int& Height, std::ostream& Err) const {
  if (Size && Positional.empty()) {
    const std::size_t X = Size->find('x');
    const std::optional<int> W = X == std::string::npos ? std::nullopt : ParseInt(Size->substr(0, X));
    const std::optional<int> H = X == std::string::npos ? std::nullopt : ParseInt(Size->substr(X + 1));
    if (!W || !H || *W < 1 || *H < 1)
      return UsageError(Err, "--size takes WxH, two whole numbers of at least 1 (e.g. 100x60), not '" + *Size + "'",
                        Command);
    // A bare size is held to the caps a picture of that size would meet.
    if (const auto TooLarge = TPictureLimits::PictureProblem(*W, *H)) return Failure(Err, *Size + ": " + *TooLarge);
    Width = *W;
    Height = *H;
    return std::nullopt;
  }
  if (!Size && Positional.size() == 1) {
    TPixelBuffer Picture;
    if (!LoadPicture(Positional[0], Picture, Err)) return 1;
    Width = Picture.Width();
    Height = Picture.Height();
    return std::nullopt;
  }
  return UsageError(Err, Command + " takes one PICTURE or --size WxH", Command);
}

int TCommandLine::List(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  TParsed Parsed;
  if (const auto Status = ParseOptions("list", Args, {{"json", false}, {"size", true}, {"seamless", false}}, ListUsage,
                                       Parsed, Quiet, Out, Err))
    return *Status;
  if (Parsed.Has("seamless")) return UsageError(Err, "list: --seamless applies to render only", "list");
  const std::string* Size = Value(Parsed, "size");
  int Width = 0, Height = 0;
  if (const auto Status =
          ReadSize(Parsed.Positional, Size ? std::optional<std::string>(*Size) : std::nullopt, "list", Width, Height, Err))
    return *Status;

  TTileTypeList List;
  List.MakeTileTypes(Width, Height);
  if (Parsed.Has("json")) {
    TJsonRows Rows(Out);
    for (const TTileTypeEntry& Entry : List.All()) {
      const TTileSeam Seam(Entry.Type, Width, Height);
      const double X = SeamPixels(Seam.DriftX()), Y = SeamPixels(Seam.DriftY());
      Rows.Row({{"id", Entry.IdText},
                {"angle", Trimmed(Entry.AngleCaption)},
                {"angle_degrees", JsonNumber(static_cast<double>(Entry.Type.Angle * 180 / Pi))},
                {"width", Entry.WidthText},
                {"height", Entry.HeightText},
                {"mag", std::to_string(Entry.Type.Mag)},
                {"lap", std::to_string(Entry.Type.Lap)},
                {"type", std::to_string(Entry.Type.TypeNo)},
                {"seam", JsonNumber(std::max(X, Y))},
                {"seam_x", JsonNumber(X)},
                {"seam_y", JsonNumber(Y)}});
    }
    return 0;
  }
  Out << "id\tangle\twidth\theight\tmag\tlap\ttype\tseam\n";
  for (const TTileTypeEntry& Entry : List.All())
    Out << Entry.IdText << '\t' << Trimmed(Entry.AngleCaption) << '\t' << Entry.WidthText << '\t' << Entry.HeightText
        << '\t' << Entry.Type.Mag << '\t' << Entry.Type.Lap << '\t' << Entry.Type.TypeNo << '\t'
        << Fixed(SeamOf(Entry.Type, Width, Height), 2) << '\n';
  return 0;
}

int TCommandLine::Render(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  TParsed Parsed;
  if (const auto Status = ParseOptions("render", Args,
                                       {{"id", true},
                                        {"angle", true},
                                        {"mag", true},
                                        {"lap", true},
                                        {"type", true},
                                        {"all", false},
                                        {"seamless", false},
                                        {"format", true},
                                        {"max-seam", true},
                                        {"max-pixels", true},
                                        {"output", true, 'o'}},
                                       RenderUsage, Parsed, Quiet, Out, Err))
    return *Status;
  const auto Usage = [&Err](const std::string& Message) { return UsageError(Err, Message, "render"); };

  std::optional<int> Id, Mag, Lap, Type;
  std::optional<long double> Angle;
  std::optional<double> MaxSeam;
  std::optional<std::int64_t> MaxPixels;
  std::optional<std::string> FormatName;
  std::string OutputName;
  for (const auto& [Name, Text] : Parsed.Options) {
    if (Name == "id") {
      Id = ParseCount(Text, 0);
      if (!Id) return Usage("--id takes a whole number of at least 0, not '" + Text + "'");
    } else if (Name == "angle") {
      Angle = ParseAngle(Text);
      if (!Angle) return Usage("--angle takes a number of degrees, not '" + Text + "'");
    } else if (Name == "mag") {
      Mag = ParseCount(Text, 1, MaxMag - 1);
      if (!Mag) return Usage("--mag takes a whole number from 1 to " + std::to_string(MaxMag - 1) + ", not '" + Text + "'");
    } else if (Name == "lap") {
      Lap = ParseCount(Text, 1);
      if (!Lap) return Usage("--lap takes a whole number of at least 1, not '" + Text + "'");
    } else if (Name == "type") {
      Type = ParseCount(Text, 1, 8);
      if (!Type) return Usage("--type takes a whole number from 1 to 8, not '" + Text + "'");
    } else if (Name == "max-seam") {
      const std::optional<long double> Seam = ParseAngle(Text);
      if (!Seam || *Seam < 0) return Usage("--max-seam takes a number of pixels of at least 0, not '" + Text + "'");
      MaxSeam = static_cast<double>(*Seam);
    } else if (Name == "max-pixels") {
      MaxPixels = ParseWhole<std::int64_t>(Text);
      if (!MaxPixels || *MaxPixels < 1) return Usage("--max-pixels takes a whole number of at least 1, not '" + Text + "'");
    } else if (Name == "format") {
      FormatName = Text;
    } else if (Name == "output") {
      OutputName = Text;
    }
  }
  const bool All = Parsed.Has("all");
  const TMapKind Kind = Parsed.Has("seamless") ? TMapKind::Seamless : TMapKind::Literal;
  if (Parsed.Positional.empty()) return Usage("render needs a PICTURE");
  if (Parsed.Positional.size() > 1) return Usage("unexpected argument '" + Parsed.Positional[1] + "'");
  const std::string& PictureName = Parsed.Positional[0];
  const std::string PictureLabel = PictureName == "-" ? std::string("standard input") : PictureName;
  const bool Candidate = Mag || Lap || Type;
  if (Candidate && !(Mag && Lap && Type)) return Usage("--mag, --lap and --type go together");
  if (Id.has_value() + Angle.has_value() + All + Candidate != 1)
    return Usage("render needs exactly one of --id N, --angle DEG, --mag M --lap L --type T and --all");
  if ((MaxSeam || MaxPixels) && !All) return Usage("--max-seam and --max-pixels choose among the tiles of --all");
  if (OutputName.empty()) return Usage(All ? "render --all needs -o FOLDER" : "render needs -o TILE");
  if (All && OutputName == "-") return Usage("render --all writes files into a folder, not to standard output (-o -)");
  TTileFormat Format = TTileFormat::Bmp;
  if (const auto Status = ChooseFormat("render", FormatName, All ? std::string() : OutputName, Format, Err))
    return *Status;

  TPixelBuffer Picture;
  if (!LoadPicture(PictureName, Picture, Err)) return 1;
  if (Candidate) {
    const TTileFamily Family(Picture.Width(), Picture.Height());
    const std::string Size = SizeText(Picture.Width(), Picture.Height());
    if (!Family.Admits(*Mag, *Lap)) {
      if (const int Most = Family.MaxLap(*Mag); Most > 0)
        return Usage("--lap " + std::to_string(*Lap) + " is out of range for --mag " + std::to_string(*Mag) +
                     " with a " + Size + " picture: --lap runs from 1 to " + std::to_string(Most));
      int First = *Mag + 1;
      while (First < MaxMag && Family.MaxLap(First) == 0) ++First;
      return Usage("--mag " + std::to_string(*Mag) + " has no tile for a " + Size + " picture: --mag runs from " +
                   std::to_string(First) + " to " + std::to_string(MaxMag - 1));
    }
    const TTileType Chosen = Family.Candidate(*Mag, *Lap, *Type);
    if (const auto Problem = RenderType(Chosen, Picture, OutputName, Kind, Format, Err)) return Failure(Err, *Problem);
    return 0;
  }
  TTileTypeList List;
  List.MakeTileTypes(Picture.Width(), Picture.Height());
  if (All) return RenderAll(List, Picture, OutputName, {Kind, Format, MaxSeam, MaxPixels}, Err);

  const TTileTypeEntry* Chosen = nullptr;
  if (Id) {
    if (*Id >= List.Count())
      return Failure(Err, PictureLabel + ": no entry with ID " + std::to_string(*Id) + " (IDs run from 0 to " +
                              std::to_string(List.Count() - 1) + ")");
    Chosen = &List[*Id];
  } else {
    const std::string Caption = DegreeCaption(*Angle);
    for (const TTileTypeEntry& Entry : List.All())
      if (Entry.AngleCaption == Caption) Chosen = &Entry;
    if (!Chosen)
      return Failure(Err, PictureLabel + ": no entry at " + Trimmed(Caption) + "°; nearest: " +
                              NearestEntries(List, *Angle) + "; 'find --angle " + Trimmed(Caption) +
                              "' searches every tile of the family");
  }
  if (const auto Problem = RenderType(Chosen->Type, Picture, OutputName, Kind, Format, Err))
    return Failure(Err, *Problem);
  return 0;
}

// Shows a progress line once the tile has taken over a second, when
// standard error is a terminal and not silenced.
std::optional<std::string> TCommandLine::RenderType(const TTileType& Type, const TPixelBuffer& Picture,
                                                    const std::string& OutputName, TMapKind Kind, TTileFormat Format,
                                                    std::ostream& Err) const {
  const auto Start = std::chrono::steady_clock::now();
  bool Shown = false;
  const auto Progress = [&](int Rows) {
    if (std::chrono::steady_clock::now() - Start < std::chrono::seconds(1)) return true;
    Err << "\rrendering " << Type.Width << " x " << Type.Height << ": "
        << static_cast<int>(100LL * Rows / std::max(1, Type.Height)) << "%\x1b[K" << std::flush;
    Shown = true;
    return true;
  };
  const bool Show = Terminal && !Quiet;
  const auto Problem = TTileSaver::SaveRendered(Type, Picture, OutputName,
                                                Show ? TTileWriter::TProgress(Progress) : TTileWriter::TProgress(),
                                                Kind, Format);
  if (Shown) Err << "\r\x1b[K" << std::flush;
  if (!Problem) return std::nullopt;
  return (OutputName == "-" ? std::string("standard output") : OutputName) + ": " + *Problem;
}

int TCommandLine::Find(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  TParsed Parsed;
  if (const auto Status = ParseOptions(
          "find", Args, {{"angle", true}, {"max-side", true}, {"count", true}, {"json", false}, {"size", true}},
          FindUsage, Parsed, Quiet, Out, Err))
    return *Status;
  std::optional<long double> Angle;
  std::optional<std::string> Size;
  int MaxSide = 16384, Count = 10;
  for (const auto& [Name, Text] : Parsed.Options) {
    if (Name == "angle") {
      Angle = ParseAngle(Text);
      if (!Angle) return UsageError(Err, "--angle takes a number of degrees, not '" + Text + "'", "find");
    } else if (Name == "max-side" || Name == "count") {
      const std::optional<int> Number = ParseCount(Text, 1);
      if (!Number) return UsageError(Err, "--" + Name + " takes a whole number of at least 1, not '" + Text + "'", "find");
      (Name == "count" ? Count : MaxSide) = *Number;
    } else if (Name == "size") {
      Size = Text;
    }
  }
  if (!Angle) return UsageError(Err, "find needs --angle DEG", "find");
  int Width = 0, Height = 0;
  if (const auto Status = ReadSize(Parsed.Positional, Size, "find", Width, Height, Err)) return *Status;

  const TTileFinder Finder(Width, Height);
  const std::vector<TTileMatch> Found = Finder.Find(*Angle, MaxSide, Count);
  if (Found.empty())
    return Failure(Err, "find: no tile of a " + SizeText(Width, Height) + " picture has both sides within " +
                            std::to_string(MaxSide) + " px; the smallest --max-side that finds one is " +
                            std::to_string(Finder.SmallestSide()));
  TTileTypeList List;
  List.MakeTileTypes(Width, Height);
  const auto ListedId = [&List](const TTileType& T) -> std::optional<int> {
    for (int Id = 0; Id < List.Count(); ++Id) {
      const TTileType& E = List[Id].Type;
      if (E.Mag == T.Mag && E.Lap == T.Lap && E.TypeNo == T.TypeNo) return Id;
    }
    return std::nullopt;
  };
  if (Parsed.Has("json")) {
    TJsonRows Rows(Out);
    for (const TTileMatch& M : Found) {
      const std::optional<int> Id = ListedId(M.Type);
      Rows.Row({{"angle", TwoDecimals(M.Degrees)},
                {"angle_degrees", JsonNumber(static_cast<double>(M.Degrees))},
                {"width", std::to_string(M.Type.Width)},
                {"height", std::to_string(M.Type.Height)},
                {"mag", std::to_string(M.Type.Mag)},
                {"lap", std::to_string(M.Type.Lap)},
                {"type", std::to_string(M.Type.TypeNo)},
                {"seam", JsonNumber(SeamOf(M.Type, Width, Height))},
                {"error", TwoDecimals(M.Error)},
                {"id", Id ? std::to_string(*Id) : std::string("null")}});
    }
    return 0;
  }
  Out << "angle\twidth\theight\tmag\tlap\ttype\tseam\terror\tid\n";
  for (const TTileMatch& M : Found) {
    const std::optional<int> Id = ListedId(M.Type);
    Out << TwoDecimals(M.Degrees) << '\t' << M.Type.Width << '\t' << M.Type.Height << '\t' << M.Type.Mag << '\t'
        << M.Type.Lap << '\t' << M.Type.TypeNo << '\t' << Fixed(SeamOf(M.Type, Width, Height), 2) << '\t'
        << TwoDecimals(M.Error) << '\t' << (Id ? std::to_string(*Id) : std::string("-")) << '\n';
  }
  return 0;
}

std::string TCommandLine::TileFileName(const TTileTypeEntry& Entry, TTileFormat Format) {
  return "tile-" + TileNameStem(Entry.Type) + "-id" + Entry.IdText + (Format == TTileFormat::Png ? ".png" : ".bmp");
}

// Stops at the first tile that cannot be written: the next ones would
// meet the same full disk or missing permission.
int TCommandLine::RenderAll(const TTileTypeList& List, const TPixelBuffer& Picture, const std::string& Folder,
                            const TAllOptions& Options, std::ostream& Err) const {
  std::vector<const TTileTypeEntry*> Chosen;
  for (const TTileTypeEntry& Entry : List.All()) {
    const TTileType& T = Entry.Type;
    if (Options.MaxPixels && static_cast<std::int64_t>(T.Width) * T.Height > *Options.MaxPixels) continue;
    if (Options.MaxSeam && SeamOf(T, Picture.Width(), Picture.Height()) > *Options.MaxSeam) continue;
    Chosen.push_back(&Entry);
  }
  if (Chosen.empty()) return Failure(Err, "no entry has a tile within --max-seam and --max-pixels; nothing was written");
  if (const auto Problem = TOutputFile::MakeFolders(Folder))
    return Failure(Err, Folder + ": cannot create the folder: " + *Problem);
  const bool Progress = Terminal && !Quiet;
  const std::string Total = std::to_string(Chosen.size());
  int Written = 0;
  for (const TTileTypeEntry* Entry : Chosen) {
    if (Progress)
      Err << "\rrendering " << Written + 1 << " of " << Total << " (" << Trimmed(Entry->AngleCaption) << " degrees, "
          << Entry->WidthText << " x " << Entry->HeightText << ")\x1b[K" << std::flush;
    const std::string Output = (Folder.ends_with('/') ? Folder : Folder + "/") + TileFileName(*Entry, Options.Format);
    if (const auto Problem = TTileSaver::SaveRendered(Entry->Type, Picture, Output, {}, Options.Kind, Options.Format)) {
      if (Progress) Err << "\r\x1b[K";
      return Failure(Err, Output + ": " + *Problem + " (" + std::to_string(Written) + " of " + Total +
                              " tiles were written)");
    }
    ++Written;
  }
  if (Progress) Err << "\r\x1b[K" << std::flush;
  return 0;
}

int TCommandLine::Version(std::ostream& Out, std::ostream& Err) {
  const TVersion Info(Executable);
  if (Info.ProductName().empty() || Info.FileVersion().empty())
    return Failure(Err, Executable + ": no version information in the program file");
  Out << Info.ProductName() << ' ' << Info.FileVersion() << '\n';
  return 0;
}

}  // namespace skewpave
