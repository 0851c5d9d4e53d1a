/*
 * Carries out the render command, which writes one tile or a folder of them from a picture. The
 * arguments are parsed and checked against each other first, then the picture is loaded, then the
 * gap widens the sides from which the tile types are made. From there a tile is worked out
 * directly from the family, looked up in the list by ID or angle, or the whole list is gone
 * through. These ways all end in TTileSaver::SaveRendered, after a check that the format can hold
 * the tile. The picture buffer itself stays unpadded, so the gap has to travel with it to the
 * writer.
 */
#include "RenderCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>

#include "Messages.h"
#include "Options.h"
#include "Rows.h"
#include "geometry/TileFamily.h"
#include "output/OutputFile.h"
#include "picture/PictureFile.h"

namespace skewpave::cli {

namespace {

// The ranges here are typed out, while the checks take some of theirs from constants such as
// MaxMag and TGap::MaxSide: a change to one of those needs a change here too.
constexpr const char* RenderUsage =
    "Usage: skewpave-cli render PICTURE (--id N | --angle DEG) [--seamless] -o TILE\n"
    "       skewpave-cli render PICTURE --mag M --lap L --type T [--seamless] -o TILE\n"
    "       skewpave-cli render PICTURE --all [--seamless] [--max-seam X] [--max-pixels N] -o FOLDER\n"
    "\n"
    "Writes a tile as a PNG, TIFF, BMP, WebP or JPEG file, its format told by\n"
    "the name's extension (.png, .tif, .tiff, .bmp, .webp, .jpg, .jpeg; a name\n"
    "without one is BMP) or by --format. PNG, TIFF, BMP and lossless WebP keep\n"
    "every pixel exact; lossy WebP (--quality) and JPEG do not. The tile keeps\n"
    "the picture's colour profile and resolution (BMP: the resolution only).\n"
    "TIFF is written to a file, never to a pipe. WebP holds the whole tile in\n"
    "memory while it is encoded, and at most 16383 pixels a side; JPEG at most\n"
    "65500, and no transparency. A tile too large for its format is refused\n"
    "before anything is written; find --format lists the tiles it holds.\n"
    "A 16-bit PNG or TIFF picture gives a 16-bit PNG or TIFF tile; BMP, WebP\n"
    "and JPEG hold 8 bits a channel, to which each is rounded.\n"
    "\n"
    "  --id N            the entry with ID N, as list prints it\n"
    "  --angle DEG       the entry whose angle reads DEG at one decimal (18.4)\n"
    "  --mag M --lap L --type T\n"
    "                    any tile of the family, listed or not: M copies (1-99),\n"
    "                    a Lap the picture admits, orientation variant 1-8\n"
    "  --all             every entry's tile into FOLDER, named by angle, size\n"
    "                    and ID; tiles too large for the format are named and\n"
    "                    left out, and it stops at the first it cannot write\n"
    "  --max-seam X      with --all: only entries whose seam is at most X px\n"
    "  --max-pixels N    with --all: only tiles of at most N pixels\n"
    "  --seamless        the seamless map: the tile turned a fraction of a\n"
    "                    pixel less towards its far edges, so that it repeats\n"
    "                    without a seam\n"
    "  --format FORMAT   png, tiff, bmp, webp or jpeg, whatever the name (and\n"
    "                    for -o -, and the tiles of --all, BMP unless given)\n"
    "  --quality Q       WebP: lossy at quality Q (0-100) instead of lossless;\n"
    "                    JPEG: its quality (default 92)\n"
    "  --gap N[xM]       N empty pixels right of every copy of the picture and\n"
    "                    M (N when only one is given) below it, 0 to 65535:\n"
    "                    the tiles of the picture padded to (W + N) x (H + M),\n"
    "                    whose IDs list --gap gives\n"
    "  --gap-colour C    the gap's colour: #RRGGBB, #RRGGBBAA, white, black or\n"
    "                    transparent (the default, which gives the tile an\n"
    "                    alpha channel); a 16-bit tile has each channel times\n"
    "                    257; a JPEG tile is laid over it where it is not\n"
    "                    transparent\n"
    "  --dpi N           the resolution the tile is written with, in pixels\n"
    "                    per inch (default: the picture's own, if it has one)\n"
    "  --ignore-orientation\n"
    "                    the picture as its file stores it, not turned or\n"
    "                    mirrored as its orientation tag says\n"
    "  -o, --output TILE the file to write; - is standard output\n"
    "  -q, --quiet       no progress line, no warnings\n";

// What render --all writes, besides where.
struct TAllOptions {
  // RenderCommand fills these by position in a braced list, so their order must match the one
  // there.
  TMapKind Kind = TMapKind::Literal;
  TGap Gap;
  TTileFormat Format = TTileFormat::Bmp;
  TTileEncoding Encoding;
  TTileMeta Meta;
  // A limit left unset lets every entry through.
  std::optional<double> MaxSeam;
  std::optional<std::int64_t> MaxPixels;
};

// The entries nearest to Degrees on either side, nearest first, for a
// message that helps the user on: "24.3 (ID 0), 22.6 (ID 40)".
std::string NearestEntries(const TTileTypeList& List, long double Degrees) {
  // The starting distances are larger than any on a circle of 360 degrees, so the first entry
  // takes both places and both pointers are null only for an empty list.
  const TTileTypeEntry* Above = nullptr;
  const TTileTypeEntry* Below = nullptr;
  long double AboveBy = 1e9, BelowBy = 1e9;
  // Brings the angle into 0 to 360, since fmod keeps the sign: -20 becomes 340.
  Degrees = std::fmod(Degrees, 360.0L);
  if (Degrees < 0) Degrees += 360;
  for (const TTileTypeEntry& Entry : List.All()) {
    // Measures from the caption, the rounded angle the user sees in the list, and not from an
    // exact one.
    const long double At = std::stold(Trimmed(Entry.AngleCaption));
    // The way round the circle from Degrees to the entry, upwards and downwards. Adding 720 keeps
    // fmod's argument positive: from 350 to an entry at 5, Up is 375 less 360, so 15, and Down is
    // 1065 less 720, so 345.
    const long double Up = std::fmod(At - Degrees + 720, 360.0L), Down = std::fmod(Degrees - At + 720, 360.0L);
    // The strict comparison keeps the earlier entry where two are equally far.
    if (Up < AboveBy) AboveBy = Up, Above = &Entry;
    if (Down < BelowBy) BelowBy = Down, Below = &Entry;
  }
  const auto Name = [](const TTileTypeEntry* E) { return Trimmed(E->AngleCaption) + " (ID " + E->IdText + ")"; };
  if (!Above || !Below) return std::string();
  // One entry can be the nearest both ways, as when the list has no other; it is then named once.
  if (Above == Below) return Name(Above);
  return AboveBy <= BelowBy ? Name(Above) + ", " + Name(Below) : Name(Below) + ", " + Name(Above);
}

// Where a tile is too large for its format, the reason says which tiles
// it holds, and how to find them.
std::string FindHint(TTileFormat Format) {
  // The name is put in lower case for the command the hint quotes. The hint starts with a space,
  // so callers append it straight to their message.
  std::string Name = TTileSaver::FormatName(Format);
  std::transform(Name.begin(), Name.end(), Name.begin(),
                 [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; });
  return " ('find PICTURE --angle DEG --format " + Name + "' lists the tiles it holds)";
}

// The reason the tile of Type cannot be saved as Format, before anything
// is written: an encoding the format refuses, or a size it cannot hold.
std::optional<std::string> Refused(const TTileType& Type, TTileFormat Format, bool Alpha,
                                   const TTileEncoding& Encoding) {
  // The encoding comes first and gets no hint: that check is not given the tile's size, so another
  // tile would be refused just the same. A size that is too large may well have smaller tiles
  // beside it, which find can list.
  if (auto Problem = TTileSaver::EncodingProblem(Format, Alpha, Encoding)) return Problem;
  if (auto Problem = TTileSaver::SizeProblem(Type.Width, Type.Height, Format, Alpha, Encoding))
    return *Problem + FindHint(Format);
  return std::nullopt;
}

// Shows a progress line once the tile has taken over a second, when
// standard error is a terminal and not silenced.
std::optional<std::string> RenderType(const TTileType& Type, const TPixelBuffer& Picture, const std::string& OutputName,
                                      TMapKind Kind, const TGap& Gap, TTileFormat Format, const TTileEncoding& Encoding,
                                      const TTileMeta& Meta, const TCommandInput& Input, std::ostream& Err) {
  const auto Named = [&OutputName](const std::string& Problem) {
    return (OutputName == "-" ? std::string("standard output") : OutputName) + ": " + Problem;
  };
  // Refused before the clock starts and before the output is touched, so a tile the format cannot
  // hold costs no rendering.
  if (auto Problem = Refused(Type, Format, TTileSaver::TileHasAlpha(Picture, Gap), Encoding)) return Named(*Problem);
  // A steady clock, so that setting the system's time can neither bring the progress line out
  // early nor hold it back.
  const auto Start = std::chrono::steady_clock::now();
  // Remembers that a line was drawn, so that a quick tile sends no escape codes to the terminal.
  bool Shown = false;
  const auto Progress = [&](int Rows) {
    if (std::chrono::steady_clock::now() - Start < std::chrono::seconds(1)) return true;
    // The carriage return goes back to the start of the line and the escape code clears what is
    // left of a longer one. The percentage is reckoned in 64 bits, as 100 times the rows may pass
    // an int, and max keeps a height of 0 from dividing: 12000 rows of 48000 show 25%.
    Err << "\rrendering " << Type.Width << " x " << Type.Height << ": "
        << static_cast<int>(100LL * Rows / std::max(1, Type.Height)) << "%\x1b[K" << std::flush;
    Shown = true;
    return true;
  };
  const bool Show = Input.ShowsProgress();
  const auto Problem = TTileSaver::SaveRendered(Type, Picture, OutputName,
                                                Show ? TTileWriter::TProgress(Progress) : TTileWriter::TProgress(),
                                                Kind, Format, Meta, Encoding, Gap);
  // Cleared before the result is handed back, so that the caller's message starts on an empty
  // line.
  if (Shown) Err << "\r\x1b[K" << std::flush;
  if (!Problem) return std::nullopt;
  return Named(*Problem);
}

// Tiles too large for the format are named, one line each, before any
// is written, and the others written; it stops at the first tile that
// cannot be written: the next ones would meet the same full disk or
// missing permission.
int RenderAll(const TTileTypeList& List, const TPixelBuffer& Picture, const std::string& Folder,
              const TAllOptions& Options, const TCommandInput& Input, std::ostream& Err) {
  const std::string Slashed = Folder.ends_with('/') ? Folder : Folder + "/";
  // Depends on the picture and the gap alone, so one answer holds for every tile of the run.
  const bool Alpha = TTileSaver::TileHasAlpha(Picture, Options.Gap);
  // A refused encoding would fail for each tile alike, so it ends the run here, before the folder
  // is made.
  if (const auto Problem = TTileSaver::EncodingProblem(Options.Format, Alpha, Options.Encoding))
    return Failure(Err, *Problem + "; nothing was written");
  // Points into List, which has to stay unchanged until the last tile is written.
  std::vector<const TTileTypeEntry*> Chosen;
  std::vector<std::string> Refusals;
  for (const TTileTypeEntry& Entry : List.All()) {
    const TTileType& T = Entry.Type;
    // Multiplied in 64 bits: 100000 x 100000 is past what an int holds. The user's own limits come
    // before the format's, so a tile nobody asked for is not reported as too large.
    if (Options.MaxPixels && static_cast<std::int64_t>(T.Width) * T.Height > *Options.MaxPixels) continue;
    // The seam is measured against the padded sides, because the list was made from those.
    if (Options.MaxSeam && SeamOf(T, Options.Gap.PaddedWidth(Picture.Width()),
                                  Options.Gap.PaddedHeight(Picture.Height())) > *Options.MaxSeam)
      continue;
    if (const auto Problem = TTileSaver::SizeProblem(T.Width, T.Height, Options.Format, Alpha, Options.Encoding)) {
      Refusals.push_back(Slashed + TileFileName(Entry, Options.Format) + ": " + *Problem);
      continue;
    }
    Chosen.push_back(&Entry);
  }
  // Called for the printed line only; the status is decided at the end.
  for (const std::string& Refusal : Refusals) Failure(Err, Refusal);
  const std::string Hint = Refusals.empty() ? std::string() : FindHint(Options.Format);
  // Tells two cases apart: the limits let no entry through, or each one that passed was too large
  // for the format.
  if (Chosen.empty())
    return Failure(Err, Refusals.empty() ? "no entry has a tile within --max-seam and --max-pixels; nothing was written"
                                         : "no tile was left to write" + Hint);
  // Made only now that there is at least one tile to write, so a refused run leaves no empty
  // folder.
  if (const auto Problem = TOutputFile::MakeFolders(Folder))
    return Failure(Err, Folder + ": cannot create the folder: " + *Problem);
  const bool Progress = Input.ShowsProgress();
  const std::string Total = std::to_string(Chosen.size());
  int Written = 0;
  for (const TTileTypeEntry* Entry : Chosen) {
    if (Progress)
      Err << "\rrendering " << Written + 1 << " of " << Total << " (" << Trimmed(Entry->AngleCaption) << " degrees, "
          << Entry->WidthText << " x " << Entry->HeightText << ")\x1b[K" << std::flush;
    const std::string Output = Slashed + TileFileName(*Entry, Options.Format);
    // The empty argument is the progress callback: the line above counts tiles, and a percentage
    // for each would overwrite it.
    if (const auto Problem = TTileSaver::SaveRendered(Entry->Type, Picture, Output, {}, Options.Kind, Options.Format,
                                                      Options.Meta, Options.Encoding, Options.Gap)) {
      if (Progress) Err << "\r\x1b[K";
      // Written counts finished tiles only, and those stay in the folder.
      return Failure(
          Err, Output + ": " + *Problem + " (" + std::to_string(Written) + " of " + Total + " tiles were written)");
    }
    ++Written;
  }
  if (Progress) Err << "\r\x1b[K" << std::flush;
  if (Refusals.empty()) return 0;
  // Tiles left out make the status a failure even though the others were written: with 30 written
  // and 3 refused it says 30 of 33.
  return Failure(Err, std::to_string(Written) + " of " +
                          std::to_string(static_cast<std::size_t>(Written) + Refusals.size()) +
                          " tiles were written; " + std::to_string(Refusals.size()) + " too large for " +
                          TTileSaver::FormatName(Options.Format) + " were left out" + Hint);
}

}  // namespace

// Returns 0 when the tiles asked for are written, 2 when the options are at fault and 1 when the
// picture, the entry or the output is. Whatever can be checked without the picture is checked
// before it is loaded, so a slip in the options does not wait for a large file to be decoded.
int RenderCommand(const std::vector<std::string>& Args, TCommandInput& Input, std::ostream& Out, std::ostream& Err) {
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
                                        {"quality", true},
                                        {"dpi", true},
                                        {"ignore-orientation", false},
                                        {"max-seam", true},
                                        {"max-pixels", true},
                                        {"gap", true},
                                        {"gap-colour", true},
                                        {"output", true, 'o'}},
                                       RenderUsage, Parsed, Input.Quiet, Out, Err))
    return *Status;
  // Reaches the loader through Input, so it has to be set before LoadPicture is called.
  Input.KeepStored = Parsed.Has("ignore-orientation");
  const auto Usage = [&Err](const std::string& Message) { return UsageError(Err, Message, "render"); };

  // Optional, so that --id 0 differs from no --id at all.
  std::optional<int> Id, Mag, Lap, Type;
  std::optional<long double> Angle;
  std::optional<double> MaxSeam;
  std::optional<std::int64_t> MaxPixels;
  std::optional<std::string> FormatName;
  TTileEncoding Encoding;
  std::optional<double> Resolution;
  std::string OutputName;
  TGap Gap;
  // Goes in the order typed, so the last of a repeated option counts: --id 3 --id 5 means 5. An
  // unusable value is refused even if a later one would replace it.
  for (const auto& [Name, Text] : Parsed.Options) {
    if (const auto Status = ReadGapOption("render", Name, Text, Gap, Err)) return *Status;
    if (Name == "id") {
      Id = ParseCount(Text, 0);
      if (!Id) return Usage("--id takes a whole number of at least 0, not '" + Text + "'");
    } else if (Name == "angle") {
      Angle = ParseAngle(Text);
      if (!Angle) return Usage("--angle takes a number of degrees, not '" + Text + "'");
    } else if (Name == "mag") {
      // MaxMag is the first value out of range, hence the less one here and in the messages.
      Mag = ParseCount(Text, 1, MaxMag - 1);
      if (!Mag)
        return Usage("--mag takes a whole number from 1 to " + std::to_string(MaxMag - 1) + ", not '" + Text + "'");
    } else if (Name == "lap") {
      Lap = ParseCount(Text, 1);
      if (!Lap) return Usage("--lap takes a whole number of at least 1, not '" + Text + "'");
    } else if (Name == "type") {
      Type = ParseCount(Text, 1, 8);
      if (!Type) return Usage("--type takes a whole number from 1 to 8, not '" + Text + "'");
    } else if (Name == "max-seam") {
      // ParseAngle stands in as the parser for any finite number; nothing here is an angle.
      const std::optional<long double> Seam = ParseAngle(Text);
      if (!Seam || *Seam < 0) return Usage("--max-seam takes a number of pixels of at least 0, not '" + Text + "'");
      MaxSeam = static_cast<double>(*Seam);
    } else if (Name == "max-pixels") {
      MaxPixels = ParseWhole<std::int64_t>(Text);
      if (!MaxPixels || *MaxPixels < 1)
        return Usage("--max-pixels takes a whole number of at least 1, not '" + Text + "'");
    } else if (Name == "format") {
      FormatName = Text;
    } else if (Name == "quality") {
      // Whether the format takes a quality at all can be told only after the loop, since --format
      // or the output name may come later.
      Encoding.Quality = ParseCount(Text, 0, 100);
      if (!Encoding.Quality) return Usage("--quality takes a whole number from 0 to 100, not '" + Text + "'");
    } else if (Name == "dpi") {
      Resolution = ParseDpi(Text);
      if (!Resolution) return Usage(DpiMessage(Text));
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
  // The truth values add up as 0 or 1, and --mag, --lap and --type count as one choice between
  // them. Nothing chosen gives 0 and --id with --all gives 2; both are refused.
  if (Id.has_value() + Angle.has_value() + All + Candidate != 1)
    return Usage("render needs exactly one of --id N, --angle DEG, --mag M --lap L --type T and --all");
  if ((MaxSeam || MaxPixels) && !All) return Usage("--max-seam and --max-pixels choose among the tiles of --all");
  // An -o with an empty name is treated like a missing one.
  if (OutputName.empty()) return Usage(All ? "render --all needs -o FOLDER" : "render needs -o TILE");
  if (All && OutputName == "-") return Usage("render --all writes files into a folder, not to standard output (-o -)");
  TTileFormat Format = TTileFormat::Bmp;
  // With --all the name is a folder's, so it is kept out of the choice: a folder called out.png
  // says nothing about the tiles in it.
  if (const auto Status = ChooseFormat("render", FormatName, All ? std::string() : OutputName, Format, Err))
    return *Status;
  if (Encoding.Quality && !(Format == TTileFormat::Webp || Format == TTileFormat::Jpeg))
    return Usage("--quality is for WebP and JPEG tiles; " + TTileSaver::FormatName(Format) +
                 " keeps every pixel exact and takes none");
  // JPEG holds no alpha: a tile with some is laid over the gap's colour,
  // where one that shows is given, and refused otherwise.
  if (Format == TTileFormat::Jpeg && Parsed.Has("gap-colour") && Gap.NarrowColour() >> 24 != 0)
    Encoding.Flatten = Gap.NarrowColour() & 0xFFFFFFu;

  TPixelBuffer Picture;
  TPictureMeta Found;
  // A 16-bit picture is loaded wide only for a format that keeps 16 bits:
  // for the others the decoder's rounding to 8 bits is the tile writer's,
  // and the picture takes half the memory.
  Input.KeepDepth = TTileSaver::KeepsSixteenBits(Format);
  if (!Input.LoadPicture(PictureName, Picture, Err, &Found)) return Unusable;
  if (Found.ChannelBits > 8 && !TTileSaver::KeepsSixteenBits(Format) && !Input.Quiet)
    Warning(Err, TTileSaver::FormatName(Format) +
                     " holds 8 bits a channel: the tile is written with 8 (PNG and TIFF keep 16)");
  TTileMeta Meta = TPictureFile::TileMeta(Found);
  // One figure for both directions, replacing whatever the picture's file gave.
  if (Resolution) Meta.XDpi = Meta.YDpi = *Resolution;
  // The entries are those of the picture padded by the gap; the renderer
  // reads the padding as the gap's colour, never padding the picture.
  int Width = Picture.Width(), Height = Picture.Height();
  if (const auto Status = PadByGap(Gap, Width, Height, Err)) return *Status;
  if (Candidate) {
    // Asks the family directly, without the list, which is how a tile that is not listed can still
    // be rendered.
    const TTileFamily Family(Width, Height);
    const std::string Size = SizeText(Width, Height);
    if (!Family.Admits(*Mag, *Lap)) {
      // A largest Lap above 0 means that the --mag is usable and only the --lap is not; otherwise
      // the --mag itself is named as the problem.
      if (const int Most = Family.MaxLap(*Mag); Most > 0)
        return Usage("--lap " + std::to_string(*Lap) + " is out of range for --mag " + std::to_string(*Mag) +
                     " with a " + Size + " picture: --lap runs from 1 to " + std::to_string(Most));
      // Goes up from the refused --mag to the next one that has a Lap, so that the message can
      // name a value to start from.
      int First = *Mag + 1;
      while (First < MaxMag && Family.MaxLap(First) == 0) ++First;
      return Usage("--mag " + std::to_string(*Mag) + " has no tile for a " + Size + " picture: --mag runs from " +
                   std::to_string(First) + " to " + std::to_string(MaxMag - 1));
    }
    const TTileType Chosen = Family.Candidate(*Mag, *Lap, *Type);
    if (const auto Problem = RenderType(Chosen, Picture, OutputName, Kind, Gap, Format, Encoding, Meta, Input, Err))
      return Failure(Err, *Problem);
    return 0;
  }
  TTileTypeList List;
  List.MakeTileTypes(Width, Height);
  if (All)
    return RenderAll(List, Picture, OutputName, {Kind, Gap, Format, Encoding, Meta, MaxSeam, MaxPixels}, Input, Err);

  const TTileTypeEntry* Chosen = nullptr;
  if (Id) {
    // The ID is the entry's place in the list. ParseCount has already refused negative ones, so
    // only the upper end is checked.
    if (*Id >= List.Count())
      return Failure(Err, PictureLabel + ": no entry with ID " + std::to_string(*Id) + " (IDs run from 0 to " +
                              std::to_string(List.Count() - 1) + ")");
    Chosen = &List[*Id];
  } else {
    // Compared as text at the list's precision, so --angle 18.4 finds an entry whose exact angle
    // has more decimals. Both captions must be formatted alike, padding included.
    const std::string Caption = DegreeCaption(*Angle);
    // The loop runs to the end, so if two entries shared a caption the later one would be taken.
    for (const TTileTypeEntry& Entry : List.All())
      if (Entry.AngleCaption == Caption) Chosen = &Entry;
    if (!Chosen)
      return Failure(Err, PictureLabel + ": no entry at " + Trimmed(Caption) +
                              "°; nearest: " + NearestEntries(List, *Angle) + "; 'find --angle " + Trimmed(Caption) +
                              "' searches every tile of the family");
  }
  if (const auto Problem = RenderType(Chosen->Type, Picture, OutputName, Kind, Gap, Format, Encoding, Meta, Input, Err))
    return Failure(Err, *Problem);
  return 0;
}

// The ID keeps apart tiles whose angle and size read the same. A format not named here gets .bmp,
// so a new one needs its own line. RenderAll uses the name both for the files it writes and for
// those it reports as refused.
std::string TileFileName(const TTileTypeEntry& Entry, TTileFormat Format) {
  const char* Extension = Format == TTileFormat::Png    ? ".png"
                          : Format == TTileFormat::Tiff ? ".tif"
                          : Format == TTileFormat::Webp ? ".webp"
                          : Format == TTileFormat::Jpeg ? ".jpg"
                                                        : ".bmp";
  return "tile-" + TileNameStem(Entry.Type) + "-id" + Entry.IdText + Extension;
}

}  // namespace skewpave::cli
