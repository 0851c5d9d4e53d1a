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
    "  skewpave-cli render PICTURE (--id N | --angle DEG) -o TILE.bmp\n"
    "  skewpave-cli render PICTURE --all -o FOLDER\n"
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
    "         angle, size and ID, and stops at the first it cannot write\n"
    "\n"
    "PICTURE is a BMP, PNG, JPEG, GIF, TIFF or WebP file, its format chosen\n"
    "by its extension; - reads the picture from standard input, its format\n"
    "decided by its content. Pictures and --size may have up to 100000000\n"
    "pixels and 65535 on a side.\n"
    "\n"
    "Exit status: 0 done, 1 a file or entry could not be used, 2 usage error.\n";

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
  return UsageError(Err, "unknown command '" + Command + "'");
}

int TCommandLine::List(const std::vector<std::string>& Given, std::ostream& Out, std::ostream& Err) {
  int Width = 0, Height = 0;
  std::vector<std::string> Args;
  bool Json = false;
  for (const std::string& Arg : Given) {
    if (Arg == "--json")
      Json = true;
    else
      Args.push_back(Arg);
  }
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
  } else if (Args.size() == 1 && (Args[0] == "-" || !Args[0].starts_with("-"))) {
    TPixelBuffer Picture;
    if (!LoadPicture(Args[0], Picture, Err)) return 1;
    Width = Picture.Width();
    Height = Picture.Height();
  } else {
    return UsageError(Err, "list takes one PICTURE or --size WxH");
  }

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
  std::optional<int> Id;
  std::optional<long double> Angle;
  bool All = false;
  for (std::size_t I = 0; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    const bool HasValue = I + 1 < Args.size();
    if (Arg == "--all") {
      All = true;
    } else if (Arg == "--id" || Arg == "--angle" || Arg == "-o") {
      if (!HasValue) return UsageError(Err, Arg + " needs a value");
      const std::string& Value = Args[++I];
      if (Arg == "--id") {
        Id = ParseInt(Value);
        if (!Id || *Id < 0) return UsageError(Err, "--id takes a whole number of at least 0, not '" + Value + "'");
      } else if (Arg == "--angle") {
        Angle = ParseAngle(Value);
        if (!Angle) return UsageError(Err, "--angle takes a number of degrees, not '" + Value + "'");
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
  if (Id.has_value() + Angle.has_value() + All != 1)
    return UsageError(Err, "render needs exactly one of --id N, --angle DEG and --all");
  if (OutputName.empty()) return UsageError(Err, All ? "render --all needs -o FOLDER" : "render needs -o TILE.bmp");

  TPixelBuffer Picture;
  if (!LoadPicture(PictureName, Picture, Err)) return 1;
  TTileTypeList List;
  List.MakeTileTypes(Picture.Width(), Picture.Height());
  if (All) return RenderAll(List, Picture, OutputName, Err);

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
    if (!Chosen) return Failure(Err, PictureLabel + ": no entry at angle " + Trimmed(Caption) + " (see 'list')");
  }
  if (const auto Problem = RenderEntry(*Chosen, Picture, OutputName)) return Failure(Err, *Problem);
  return 0;
}

std::optional<std::string> TCommandLine::RenderEntry(const TTileTypeEntry& Entry, const TPixelBuffer& Picture,
                                                     const std::string& OutputName) {
  const auto Problem = TTileSaver::SaveRendered(Entry.Type, Picture, OutputName);
  if (!Problem) return std::nullopt;
  return (OutputName == "-" ? std::string("standard output") : OutputName) + ": " + *Problem;
}

std::string TCommandLine::TileFileName(const TTileTypeEntry& Entry) {
  char Angle[16];
  std::snprintf(Angle, sizeof Angle, "%05.1Lf", Entry.Type.Angle * 180 / Pi);
  return std::string("tile-") + Angle + "deg-" + Entry.WidthText + "x" + Entry.HeightText + "-id" + Entry.IdText + ".bmp";
}

// Stops at the first tile that cannot be written: the next ones would
// meet the same full disk or missing permission.
int TCommandLine::RenderAll(const TTileTypeList& List, const TPixelBuffer& Picture, const std::string& Folder,
                            std::ostream& Err) {
  if (const auto Problem = TOutputFile::MakeFolders(Folder))
    return Failure(Err, Folder + ": cannot create the folder: " + *Problem);
  const bool Progress = Terminal;
  int Written = 0;
  for (const TTileTypeEntry& Entry : List.All()) {
    if (Progress)
      Err << "\rrendering " << Entry.IdText << " of " << List.Count() << " (" << Trimmed(Entry.AngleCaption) << " degrees, "
          << Entry.WidthText << " x " << Entry.HeightText << ")\x1b[K" << std::flush;
    const std::string Output = (Folder.ends_with('/') ? Folder : Folder + "/") + TileFileName(Entry);
    if (const auto Problem = RenderEntry(Entry, Picture, Output)) {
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
