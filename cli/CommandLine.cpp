#include "CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "geometry/PixelBuffer.h"
#include "geometry/TileFamily.h"
#include "geometry/TileFinder.h"
#include "geometry/TileSeam.h"
#include "geometry/TileTypeList.h"
#include "picture/PictureFile.h"
#include "picture/PictureLimits.h"
#include "picture/OutputFile.h"
#include "picture/TileSaver.h"
#include "version/Version.h"

namespace skewpave {

const char* const TCommandLine::UsageText =
    "Usage:\n"
    "  skewpave-cli list [--json] PICTURE\n"
    "  skewpave-cli list [--json] --size WxH\n"
    "  skewpave-cli render PICTURE (--id N | --angle DEG) [--seamless] -o TILE.bmp\n"
    "  skewpave-cli render PICTURE --mag M --lap L --type T [--seamless] -o TILE.bmp\n"
    "  skewpave-cli render PICTURE --all [--seamless] -o FOLDER\n"
    "  skewpave-cli find (PICTURE | --size WxH) --angle DEG [--max-side N] [--count K] [--json]\n"
    "  skewpave-cli --help | --version\n"
    "\n"
    "Lists every angle at which PICTURE, turned and laid in staggered rows\n"
    "without gaps or overlaps, repeats with a rectangular tile, and renders\n"
    "such a tile as a BMP or PNG file.\n"
    "\n"
    "list     one tab-separated line per entry, in ID order:\n"
    "         id angle width height mag lap type seam\n"
    "         (mag: picture copies per tile; type: orientation variant 1-8;\n"
    "         seam: how far, in pixels, the pattern jumps across the tile's\n"
    "         right or bottom edge, whichever is more: under 0.05 the\n"
    "         seam does not show)\n"
    "         --json prints the same entries as a JSON array, with the jumps\n"
    "         across the right and the bottom edge as seam_x and seam_y\n"
    "render   writes the tile of the entry with ID N, or of the entry whose\n"
    "         angle reads DEG at one decimal (e.g. 18.4), to TILE.bmp (or\n"
    "         TILE.png when the name ends in .png; - is standard output, as\n"
    "         BMP); --all writes every entry's tile into FOLDER, named by\n"
    "         angle, size and ID, and stops at the first it cannot write;\n"
    "         --mag, --lap and --type render any tile of the family, listed\n"
    "         or not (Mag 1-99, a Lap the picture admits, type 1-8);\n"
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
    "PICTURE is a BMP, PNG, JPEG, GIF, TIFF or WebP file, its format chosen\n"
    "by its extension; - reads the picture from standard input, its format\n"
    "decided by its content. Pictures and --size may have up to 100000000\n"
    "pixels and 65535 on a side.\n"
    "\n"
    "Exit status: 0 done, 1 a file or entry could not be used (or find\n"
    "found no tile within N), 2 usage error.\n";

namespace {

constexpr const char* Program = "skewpave-cli";

int UsageError(std::ostream& Err, const std::string& Message) {
  Err << Program << ": " << Message << "\nTry '" << Program << " --help'.\n";
  return 2;
}

int Failure(std::ostream& Err, const std::string& Message) {
  Err << Program << ": " << Message << '\n';
  return 1;
}

std::optional<int> ParseInt(const std::string& Text) {
  int Value = 0;
  const char* End = Text.data() + Text.size();
  auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  if (Ec != std::errc() || Ptr != End || Text.empty()) return std::nullopt;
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

std::string SeamText(double Pixels) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.2f", Pixels);
  return Text;
}

std::string TwoDecimals(long double Value) {
  char Text[48];
  std::snprintf(Text, sizeof Text, "%.2Lf", Value);
  return Text;
}

double Hundredths(long double Value) { return std::round(static_cast<double>(Value) * 100) / 100; }

// A whole-number option of at least Least and at most Most.
std::optional<int> ParseCount(const std::string& Text, int Least, int Most = std::numeric_limits<int>::max()) {
  const std::optional<int> Value = ParseInt(Text);
  if (!Value || *Value < Least || *Value > Most) return std::nullopt;
  return Value;
}

std::string SizeText(int Width, int Height) { return std::to_string(Width) + "x" + std::to_string(Height); }

// "-" is standard input. A picture that loads with damage the decoder read
// through gets one warning line.
bool LoadPicture(const std::string& FileName, TPixelBuffer& Picture, std::ostream& Err) {
  QString Error, Warning;
  const bool Loaded = FileName == "-" ? TPictureFile::LoadStandardInput(Picture, Error, Warning)
                                      : TPictureFile::Load(QString::fromLocal8Bit(FileName), Picture, Error, Warning);
  if (!Loaded) {
    Failure(Err, Local(Error));
    return false;
  }
  if (!Warning.isEmpty()) Err << Program << ": warning: " << Local(Warning) << '\n';
  return true;
}

}  // namespace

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

int TCommandLine::Dispatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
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
  return UsageError(Err, "unknown command '" + Command + "'");
}

// The picture size from "--size WxH" or from a picture file (or "-").
// Returns the exit status on failure.
std::optional<int> TCommandLine::ReadSize(const std::vector<std::string>& Args, const std::string& Command, int& Width,
                                          int& Height, std::ostream& Err) {
  if (Args.size() == 2 && Args[0] == "--size") {
    const std::string& Size = Args[1];
    const std::size_t X = Size.find('x');
    const std::optional<int> W = X == std::string::npos ? std::nullopt : ParseInt(Size.substr(0, X));
    const std::optional<int> H = X == std::string::npos ? std::nullopt : ParseInt(Size.substr(X + 1));
    if (!W || !H || *W < 1 || *H < 1)
      return UsageError(Err, "--size takes WxH, two whole numbers of at least 1 (e.g. 100x60), not '" + Size + "'");
    // A bare size is held to the caps a picture of that size would meet.
    if (const auto TooLarge = TPictureLimits::PictureProblem(*W, *H)) return Failure(Err, Size + ": " + *TooLarge);
    Width = *W;
    Height = *H;
    return std::nullopt;
  }
  if (Args.size() == 1 && (Args[0] == "-" || !Args[0].starts_with("-"))) {
    TPixelBuffer Picture;
    if (!LoadPicture(Args[0], Picture, Err)) return 1;
    Width = Picture.Width();
    Height = Picture.Height();
    return std::nullopt;
  }
  return UsageError(Err, Command + " takes one PICTURE or --size WxH");
}

int TCommandLine::List(const std::vector<std::string>& Given, std::ostream& Out, std::ostream& Err) {
  int Width = 0, Height = 0;
  std::vector<std::string> Args;
  bool Json = false;
  for (const std::string& Arg : Given) {
    if (Arg == "--json")
      Json = true;
    else if (Arg == "--seamless")
      return UsageError(Err, "list: --seamless applies to render only");
    else
      Args.push_back(Arg);
  }
  if (const auto Status = ReadSize(Args, "list", Width, Height, Err)) return *Status;

  TTileTypeList List;
  List.MakeTileTypes(Width, Height);
  if (Json) {
    QJsonArray Entries;
    for (const TTileTypeEntry& Entry : List.All()) {
      const TTileSeam Seam(Entry.Type, Width, Height);
      Entries.append(QJsonObject{{QStringLiteral("id"), std::stoi(Entry.IdText)},
                                 {QStringLiteral("angle"), std::stod(Trimmed(Entry.AngleCaption))},
                                 {QStringLiteral("width"), Entry.Type.Width},
                                 {QStringLiteral("height"), Entry.Type.Height},
                                 {QStringLiteral("mag"), Entry.Type.Mag},
                                 {QStringLiteral("lap"), Entry.Type.Lap},
                                 {QStringLiteral("type"), Entry.Type.TypeNo},
                                 {QStringLiteral("seam_x"), SeamPixels(Seam.DriftX())},
                                 {QStringLiteral("seam_y"), SeamPixels(Seam.DriftY())}});
    }
    Out << QJsonDocument(Entries).toJson(QJsonDocument::Indented).toStdString();
    return 0;
  }
  Out << "id\tangle\twidth\theight\tmag\tlap\ttype\tseam\n";
  for (const TTileTypeEntry& Entry : List.All()) {
    const TTileSeam Seam(Entry.Type, Width, Height);
    Out << Entry.IdText << '\t' << Trimmed(Entry.AngleCaption) << '\t' << Entry.WidthText << '\t'
        << Entry.HeightText << '\t' << Entry.Type.Mag << '\t' << Entry.Type.Lap << '\t' << Entry.Type.TypeNo
        << '\t' << SeamText(std::max(SeamPixels(Seam.DriftX()), SeamPixels(Seam.DriftY()))) << '\n';
  }
  return 0;
}

int TCommandLine::Render(const std::vector<std::string>& Args, std::ostream& /*Out*/, std::ostream& Err) {
  std::string PictureName, OutputName;
  std::optional<int> Id, Mag, Lap, Type;
  std::optional<long double> Angle;
  bool All = false;
  TMapKind Kind = TMapKind::Literal;
  for (std::size_t I = 0; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    const bool HasValue = I + 1 < Args.size();
    if (Arg == "--all") {
      All = true;
    } else if (Arg == "--seamless") {
      Kind = TMapKind::Seamless;
    } else if (Arg == "--id" || Arg == "--angle" || Arg == "-o" || Arg == "--mag" || Arg == "--lap" ||
               Arg == "--type") {
      if (!HasValue) return UsageError(Err, Arg + " needs a value");
      const std::string& Value = Args[++I];
      if (Arg == "--id") {
        Id = ParseCount(Value, 0);
        if (!Id) return UsageError(Err, "--id takes a whole number of at least 0, not '" + Value + "'");
      } else if (Arg == "--angle") {
        Angle = ParseAngle(Value);
        if (!Angle) return UsageError(Err, "--angle takes a number of degrees, not '" + Value + "'");
      } else if (Arg == "--mag") {
        Mag = ParseCount(Value, 1, MaxMag - 1);
        if (!Mag)
          return UsageError(Err, "--mag takes a whole number from 1 to " + std::to_string(MaxMag - 1) + ", not '" +
                                     Value + "'");
      } else if (Arg == "--lap") {
        Lap = ParseCount(Value, 1);
        if (!Lap) return UsageError(Err, "--lap takes a whole number of at least 1, not '" + Value + "'");
      } else if (Arg == "--type") {
        Type = ParseCount(Value, 1, 8);
        if (!Type) return UsageError(Err, "--type takes a whole number from 1 to 8, not '" + Value + "'");
      } else {
        OutputName = Value;
      }
    } else if (Arg.starts_with("-") && Arg.size() > 1) {
      return UsageError(Err, "unknown option '" + Arg + "'");
    } else if (PictureName.empty()) {
      PictureName = Arg;
    } else {
      return UsageError(Err, "unexpected argument '" + Arg + "'");
    }
  }
  if (PictureName.empty()) return UsageError(Err, "render needs a PICTURE");
  const std::string PictureLabel = PictureName == "-" ? std::string("standard input") : PictureName;
  const bool Candidate = Mag || Lap || Type;
  if (Candidate && !(Mag && Lap && Type)) return UsageError(Err, "--mag, --lap and --type go together");
  if (Id.has_value() + Angle.has_value() + All + Candidate != 1)
    return UsageError(Err, "render needs exactly one of --id N, --angle DEG, --mag M --lap L --type T and --all");
  if (OutputName.empty()) return UsageError(Err, All ? "render --all needs -o FOLDER" : "render needs -o TILE.bmp");

  TPixelBuffer Picture;
  if (!LoadPicture(PictureName, Picture, Err)) return 1;
  if (Candidate) {
    const TTileFamily Family(Picture.Width(), Picture.Height());
    const std::string Size = SizeText(Picture.Width(), Picture.Height());
    if (!Family.Admits(*Mag, *Lap)) {
      if (const int Most = Family.MaxLap(*Mag); Most > 0)
        return UsageError(Err, "--lap " + std::to_string(*Lap) + " is out of range for --mag " + std::to_string(*Mag) +
                                   " with a " + Size + " picture: --lap runs from 1 to " + std::to_string(Most));
      int First = *Mag + 1;
      while (First < MaxMag && Family.MaxLap(First) == 0) ++First;
      return UsageError(Err, "--mag " + std::to_string(*Mag) + " has no tile for a " + Size + " picture: --mag runs from " +
                                 std::to_string(First) + " to " + std::to_string(MaxMag - 1));
    }
    const TTileType Chosen = Family.Candidate(*Mag, *Lap, *Type);
    if (const auto Problem = RenderType(Chosen, Picture, OutputName, Kind)) return Failure(Err, *Problem);
    return 0;
  }
  TTileTypeList List;
  List.MakeTileTypes(Picture.Width(), Picture.Height());
  if (All) return RenderAll(List, Picture, OutputName, Kind, Err);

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
      return Failure(Err, PictureLabel + ": no entry at angle " + Trimmed(Caption) +
                              " (see 'list', or 'find' for tiles at any angle)");
  }
  if (const auto Problem = RenderType(Chosen->Type, Picture, OutputName, Kind)) return Failure(Err, *Problem);
  return 0;
}

std::optional<std::string> TCommandLine::RenderType(const TTileType& Type, const TPixelBuffer& Picture,
                                                    const std::string& OutputName, TMapKind Kind) {
  const auto Problem = TTileSaver::SaveRendered(Type, Picture, OutputName, {}, Kind);
  if (!Problem) return std::nullopt;
  return (OutputName == "-" ? std::string("standard output") : OutputName) + ": " + *Problem;
}

int TCommandLine::Find(const std::vector<std::string>& Given, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> Args;
  std::optional<long double> Angle;
  int MaxSide = 16384, Count = 10;
  bool Json = false;
  for (std::size_t I = 0; I < Given.size(); ++I) {
    const std::string& Arg = Given[I];
    if (Arg == "--json") {
      Json = true;
    } else if (Arg == "--angle" || Arg == "--max-side" || Arg == "--count") {
      if (I + 1 >= Given.size()) return UsageError(Err, Arg + " needs a value");
      const std::string& Value = Given[++I];
      if (Arg == "--angle") {
        Angle = ParseAngle(Value);
        if (!Angle) return UsageError(Err, "--angle takes a number of degrees, not '" + Value + "'");
      } else {
        const std::optional<int> Number = ParseCount(Value, 1);
        if (!Number) return UsageError(Err, Arg + " takes a whole number of at least 1, not '" + Value + "'");
        (Arg == "--count" ? Count : MaxSide) = *Number;
      }
    } else if (Arg == "--size") {
      if (I + 1 >= Given.size()) return UsageError(Err, "--size needs a value");
      Args.push_back(Arg);
      Args.push_back(Given[++I]);
    } else if (Arg.starts_with("-") && Arg.size() > 1) {
      return UsageError(Err, "find: unknown option '" + Arg + "'");
    } else {
      Args.push_back(Arg);
    }
  }
  if (!Angle) return UsageError(Err, "find needs --angle DEG");
  int Width = 0, Height = 0;
  if (const auto Status = ReadSize(Args, "find", Width, Height, Err)) return *Status;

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
  if (Json) {
    QJsonArray Rows;
    for (const TTileMatch& M : Found) {
      const TTileSeam Seam(M.Type, Width, Height);
      const std::optional<int> Id = ListedId(M.Type);
      Rows.append(QJsonObject{{QStringLiteral("angle"), Hundredths(M.Degrees)},
                              {QStringLiteral("width"), M.Type.Width},
                              {QStringLiteral("height"), M.Type.Height},
                              {QStringLiteral("mag"), M.Type.Mag},
                              {QStringLiteral("lap"), M.Type.Lap},
                              {QStringLiteral("type"), M.Type.TypeNo},
                              {QStringLiteral("seam"), std::max(SeamPixels(Seam.DriftX()), SeamPixels(Seam.DriftY()))},
                              {QStringLiteral("error"), Hundredths(M.Error)},
                              {QStringLiteral("id"), Id ? QJsonValue(*Id) : QJsonValue(QJsonValue::Null)}});
    }
    Out << QJsonDocument(Rows).toJson(QJsonDocument::Indented).toStdString();
    return 0;
  }
  Out << "angle\twidth\theight\tmag\tlap\ttype\tseam\terror\tid\n";
  for (const TTileMatch& M : Found) {
    const TTileSeam Seam(M.Type, Width, Height);
    const std::optional<int> Id = ListedId(M.Type);
    Out << TwoDecimals(M.Degrees) << '\t' << M.Type.Width << '\t' << M.Type.Height << '\t' << M.Type.Mag << '\t'
        << M.Type.Lap << '\t' << M.Type.TypeNo << '\t'
        << SeamText(std::max(SeamPixels(Seam.DriftX()), SeamPixels(Seam.DriftY()))) << '\t' << TwoDecimals(M.Error)
        << '\t' << (Id ? std::to_string(*Id) : std::string("-")) << '\n';
  }
  return 0;
}

std::string TCommandLine::TileFileName(const TTileTypeEntry& Entry) {
  char Angle[16];
  std::snprintf(Angle, sizeof Angle, "%05.1Lf", Entry.Type.Angle * 180 / Pi);
  return std::string("tile-") + Angle + "deg-" + Entry.WidthText + "x" + Entry.HeightText + "-id" + Entry.IdText + ".bmp";
}

// Stops at the first tile that cannot be written: the next ones would
// meet the same full disk or missing permission.
int TCommandLine::RenderAll(const TTileTypeList& List, const TPixelBuffer& Picture, const std::string& Folder,
                            TMapKind Kind, std::ostream& Err) {
  if (const auto Problem = TOutputFile::MakeFolders(Folder))
    return Failure(Err, Folder + ": cannot create the folder: " + *Problem);
  const bool Progress = Terminal;
  int Written = 0;
  for (const TTileTypeEntry& Entry : List.All()) {
    if (Progress)
      Err << "\rrendering " << Entry.IdText << " of " << List.Count() << " (" << Trimmed(Entry.AngleCaption) << " degrees, "
          << Entry.WidthText << " x " << Entry.HeightText << ")\x1b[K" << std::flush;
    const std::string Output = (Folder.ends_with('/') ? Folder : Folder + "/") + TileFileName(Entry);
    if (const auto Problem = RenderType(Entry.Type, Picture, Output, Kind)) {
      if (Progress) Err << "\r\x1b[K";
      return Failure(Err, *Problem + " (" + std::to_string(Written) + " of " + std::to_string(List.Count()) +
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
