/*
 * Searches a picture's tile family for the tiles nearest to an angle and prints them as a table or
 * as JSON. Options are checked before the picture is read, so a mistyped value costs no decoding;
 * then the size is padded by the gap, and lengths on paper are turned into pixels at the
 * resolution. The limits reach the finder in two forms, one longest side and a filter for what a
 * single number can't express. Each tile found is then looked up in the list of entries of the
 * same padded size to give its ID. Widths follow the resolution across and heights the one down,
 * all the way through.
 */
#include "FindCommand.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

#include "Messages.h"
#include "Options.h"
#include "Rows.h"
#include "geometry/TileFinder.h"
#include "geometry/TileTypeList.h"

namespace skewpave::cli {

namespace {

// The defaults named here, 16384 pixels and 10 tiles, are set in FindCommand below, and its option
// table decides which of these options are accepted; a change to either belongs here too.
constexpr const char* FindUsage =
    "Usage: skewpave-cli find (PICTURE | - | --size WxH) --angle DEG [--max-side N]\n"
    "                         [--repeat L[xL]] [--format FORMAT] [--count K]\n"
    "                         [--dpi N [--units in|cm]] [--gap N[xM]] [--json]\n"
    "\n"
    "The K tiles of the whole family (every Mag, every Lap, all eight\n"
    "variants, listed or not) nearest to DEG degrees, whose sides are both at\n"
    "most N pixels; nearest first, then smallest, one angle each:\n"
    "  angle width height mag lap type seam error id [width_in height_in]\n"
    "(error: degrees from DEG; id: the entry's ID, - when the list does not\n"
    "hold it; width_in and height_in: the tile's size in inches at the\n"
    "resolution, when there is one). Render one with render --mag --lap --type.\n"
    "\n"
    "  --angle DEG     the wanted angle in degrees\n"
    "  --max-side N    the longest tile side allowed (default 16384): pixels,\n"
    "                  or a length on paper, 24in, 61cm or 610mm, at the\n"
    "                  resolution (a side fits when it is at most the length\n"
    "                  times the dpi, rounded down)\n"
    "  --repeat L[xL]  only tiles whose width (and height, with two lengths)\n"
    "                  goes a whole number of times into L, within half a\n"
    "                  pixel: a length on paper, 24in or 61cmx30cm, at the\n"
    "                  resolution, or pixels\n"
    "  --format FORMAT only tiles that render can write as png, tiff, bmp, webp\n"
    "                  or jpeg (WebP: at most 16383 px a side, and lossless in\n"
    "                  memory within 2 GiB; JPEG: 65500 px a side; BMP: 4 GiB\n"
    "                  as 32 bits a pixel)\n"
    "  --count K       how many tiles (default 10)\n"
    "  --dpi N         the resolution, in pixels per inch (default: the\n"
    "                  picture's own, if it has one), for lengths on paper\n"
    "                  and for width_in and height_in\n"
    "  --units U       in (default) or cm: width_cm and height_cm instead\n"
    "  --json          the same rows as a JSON array\n"
    "  --size WxH      the tiles of any picture of that size\n"
    "  --gap N[xM]     N empty pixels right of every copy of the picture and M\n"
    "                  (N when only one is given) below it, 0 to 65535: the\n"
    "                  tiles of the picture padded to (W + N) x (H + M)\n"
    "  --gap-colour C  the gap's colour, as render takes it; the tiles are the\n"
    "                  same whatever it is\n"
    "  --ignore-orientation\n"
    "                  the picture as its file stores it, not turned or\n"
    "                  mirrored as its orientation tag says\n"
    "  -q, --quiet     no warnings\n";

// The largest side, in whole pixels, within Length at Dpi: the product
// less a hair, so that 24in at 150 dpi is 3600 px whatever the rounding
// of 2.54 leaves of 60.96cm.
int SideWithin(const TLength& Length, double Dpi) {
  // Rounding down keeps the side within the length: 61cm at 150 dpi is 3602.36 pixels and gives
  // 3602.
  const long double Pixels = std::floor(Length.Pixels(Dpi) + 1e-9L);
  // The comparison comes before the cast because converting a value beyond int's range is
  // undefined. A length of 1e9 inches at 300 dpi is 3e11 pixels and is held to the largest int.
  return Pixels >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(Pixels);
}

// Pixels at two decimals, without the zeros of a whole number: "3600",
// "3602.36".
std::string PixelText(long double Pixels) {
  std::string Text = TwoDecimals(Pixels);
  // Only a full ".00" goes, its three characters at once; "3602.50" keeps its zero.
  if (Text.ends_with(".00")) Text.resize(Text.size() - 3);
  return Text;
}

}  // namespace

// Each step that can fail returns its status at once, and rows are written only after the search
// has found something, so no failed step leaves half a table on Out.
int FindCommand(const std::vector<std::string>& Args, TCommandInput& Input, std::ostream& Out, std::ostream& Err) {
  TParsed Parsed;
  // The flag beside each name says whether the option takes a value. A name missing from this
  // table never reaches the loop below.
  if (const auto Status = ParseOptions("find", Args,
                                       {{"angle", true},
                                        {"max-side", true},
                                        {"format", true},
                                        {"count", true},
                                        {"json", false},
                                        {"size", true},
                                        {"ignore-orientation", false},
                                        {"repeat", true},
                                        {"dpi", true},
                                        {"units", true},
                                        {"gap", true},
                                        {"gap-colour", true}},
                                       FindUsage, Parsed, Input.Quiet, Out, Err))
    return *Status;
  // Has to be set before ReadSize, which loads the picture with this flag: a picture stored on its
  // side would otherwise swap its width and height.
  Input.KeepStored = Parsed.Has("ignore-orientation");
  std::optional<long double> Angle;
  std::optional<std::string> Size;
  int Count = 10;
  // The default is in pixels, so without paper lengths the command needs no resolution.
  TLength MaxSide{16384, TLength::TUnit::Pixels};
  std::string MaxSideText, RepeatText;
  std::optional<std::pair<TLength, std::optional<TLength>>> Repeat;
  TPrintOptions Print;
  std::optional<std::string> FormatName;
  TGap Gap;
  for (const auto& [Name, Text] : Parsed.Options) {
    // Both shared readers see every option and give no status for names that are not theirs, so
    // the names tested below still get their turn.
    if (const auto Status = ReadPrintOption("find", Name, Text, Print, Err)) return *Status;
    if (const auto Status = ReadGapOption("find", Name, Text, Gap, Err)) return *Status;
    if (Name == "angle") {
      Angle = ParseAngle(Text);
      if (!Angle) return UsageError(Err, "--angle takes a number of degrees, not '" + Text + "'", "find");
    } else if (Name == "count") {
      const std::optional<int> Number = ParseCount(Text, 1);
      if (!Number) return UsageError(Err, "--count takes a whole number of at least 1, not '" + Text + "'", "find");
      Count = *Number;
    } else if (Name == "max-side") {
      // A plain number is whole pixels, a length with a unit any number.
      const std::optional<int> Pixels = ParseCount(Text, 1);
      // Tried only when the text is not a whole number of pixels. "3600" is taken as pixels and
      // "24in" as a length, while a fraction without a unit, such as "2.5", is refused because it
      // is not a physical length.
      const std::optional<TLength> Length = Pixels ? std::nullopt : ParseLength(Text);
      if (!Pixels && !(Length && Length->Physical()))
        return UsageError(Err,
                          "--max-side takes a whole number of pixels of at least 1, or a length in in, cm or mm "
                          "(24in), not '" +
                              Text + "'",
                          "find");
      MaxSide = Pixels ? TLength{static_cast<long double>(*Pixels), TLength::TUnit::Pixels} : *Length;
      MaxSideText = Text;
    } else if (Name == "repeat") {
      // Unlike --max-side, this also takes pixels that are not whole, since a repeat is matched to
      // within half a pixel. The second length is optional and limits the height.
      Repeat = ParseLengths(Text);
      if (!Repeat)
        return UsageError(Err,
                          "--repeat takes LENGTH or LENGTHxLENGTH, each a number above 0 in in, cm or mm, or in "
                          "pixels (24in, 61cmx30cm), not '" +
                              Text + "'",
                          "find");
      // The text is kept as typed, so that later messages can quote it rather than a converted
      // number.
      RepeatText = Text;
    } else if (Name == "size") {
      Size = Text;
    } else if (Name == "format") {
      FormatName = Text;
    }
  }
  if (!Angle) return UsageError(Err, "find needs --angle DEG", "find");
  // Stays empty when --format is not given, which means no format limits at all. Given only
  // receives the choice; its initial Bmp is not a default for the search.
  std::optional<TTileFormat> Format;
  if (FormatName) {
    TTileFormat Given = TTileFormat::Bmp;
    if (const auto Status = ChooseFormat("find", FormatName, std::string(), Given, Err)) return *Status;
    Format = Given;
  }
  int Width = 0, Height = 0;
  TPictureMeta Meta;
  // With --size there is no file to describe, so Meta stays as constructed and a resolution can
  // come only from --dpi.
  if (const auto Status = Input.ReadSize(Parsed.Positional, Size, "find", Width, Height, Err, &Meta)) return *Status;
  // The tiles are the padded picture's, and so are the sizes its messages
  // name.
  if (const auto Status = PadByGap(Gap, Width, Height, Err)) return *Status;
  const TPrintSizes Sizes = TPrintSizes::For(Print.Dpi, &Meta, Print.Centimetres);

  // Lengths on paper become pixels at the resolution across for widths,
  // down for heights.
  const bool NeedsResolution =
      MaxSide.Physical() || (Repeat && (Repeat->first.Physical() || (Repeat->second && Repeat->second->Physical())));
  // This check has to wait until the picture is read, as the picture's own resolution may serve
  // when --dpi is absent.
  if (NeedsResolution && !Sizes.Shown())
    return UsageError(
        Err,
        MaxSide.Physical() ? NoResolutionMessage("max-side", MaxSideText) : NoResolutionMessage("repeat", RepeatText),
        "find");
  // The two limits differ when the resolution does: 24in at 300 dpi across and 150 down allows
  // 7200 pixels of width but 3600 of height.
  const int MaxWidth = SideWithin(MaxSide, Sizes.XDpi), MaxHeight = SideWithin(MaxSide, Sizes.YDpi);
  // Only a length on paper can end up here, as a plain number was held to at least 1 above: 0.1mm
  // at 100 dpi is 0.39 pixels and rounds down to 0.
  if (std::min(MaxWidth, MaxHeight) < 1)
    return UsageError(Err, "--max-side " + MaxSideText + " is less than a pixel at the resolution", "find");
  // Zero means no repeat is asked for in that direction. It can't clash with a given length,
  // because --repeat takes only numbers above 0.
  const long double RepeatWidth = Repeat ? Repeat->first.Pixels(Sizes.XDpi) : 0;
  const long double RepeatHeight = Repeat && Repeat->second ? Repeat->second->Pixels(Sizes.YDpi) : 0;
  TTileFinder::TFilter Keeps;
  // With equal limits and no repeat the filter stays empty, as the side passed to Find says it
  // all. With 7200 by 3600 it is needed: a tile 3000 wide and 4000 high is within the longer limit
  // but too high.
  if (Repeat || MaxWidth != MaxHeight)
    Keeps = [=](const TTileType& T) {
      return T.Width <= MaxWidth && T.Height <= MaxHeight && (RepeatWidth == 0 || RepeatsIn(RepeatWidth, T.Width)) &&
             (RepeatHeight == 0 || RepeatsIn(RepeatHeight, T.Height));
    };

  const TTileFinder Finder(Width, Height);
  // As render saves a tile by default: WebP lossless, BMP with room for
  // alpha, so that every tile listed is one it can write.
  if (Format) {
    const TTileFormat Chosen = *Format;
    // The earlier filter is moved into the new one, so both apply. It may be empty, and calling an
    // empty filter would throw, hence the test of Sides before the call.
    Keeps = [Sides = std::move(Keeps), Chosen](const TTileType& T) {
      return (!Sides || Sides(T)) &&
             !TTileSaver::SizeProblem(T.Width, T.Height, Chosen, Chosen == TTileFormat::Bmp);
    };
  }
  // The finder takes one bound for both sides, so it gets the larger and the filter cuts the other
  // down. The format can lower it further: for WebP the default 16384 becomes 16383.
  const int Side =
      std::min(std::max(MaxWidth, MaxHeight), Format ? TTileSaver::MaxSide(*Format) : std::numeric_limits<int>::max());
  const std::vector<TTileMatch> Found = Finder.Find(*Angle, Side, Count, Keeps);
  if (Found.empty()) {
    const std::string Within = MaxWidth == MaxHeight
                                   ? "has both sides within " + std::to_string(MaxWidth) + " px"
                                   : "has its width within " + std::to_string(MaxWidth) + " px and its height within " +
                                         std::to_string(MaxHeight) + " px";
    // Tested before the format because this message names both conditions when both are set.
    if (Repeat)
      return Failure(Err, "find: no tile of a " + SizeText(Width, Height) + " picture that " + Within +
                              " goes a whole number of times into --repeat " + RepeatText + " (" +
                              PixelText(RepeatWidth) + (RepeatHeight > 0 ? " x " + PixelText(RepeatHeight) : "") +
                              " px) within half a pixel" +
                              (Format ? " and fits a " + TTileSaver::FormatName(*Format) + " file" : std::string()));
    if (Format)
      return Failure(Err, "find: no tile of a " + SizeText(Width, Height) + " picture that " + Within + " fits a " +
                              TTileSaver::FormatName(*Format) + " file");
    // The hint is given only when neither --repeat nor --format is set: Finder was made from the
    // picture's size alone, and its smallest side takes no account of them.
    return Failure(Err, "find: no tile of a " + SizeText(Width, Height) + " picture " + Within +
                            "; the smallest --max-side that finds one is " + std::to_string(Finder.SmallestSide()));
  }
  // Built from the padded size, so the IDs are those that list prints for the same picture and
  // gap.
  TTileTypeList List;
  List.MakeTileTypes(Width, Height);
  // A plain search through the entries, run once for each tile found. Mag, Lap and TypeNo together
  // identify a tile, so no angles, with their rounding, have to be compared.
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
      // The angle appears twice, rounded to two decimals for reading and as the full number for
      // reckoning. A tile outside the list has null as its ID here and a dash in the table.
      std::vector<std::pair<const char*, std::string>> Members{
          {"angle", TwoDecimals(M.Degrees)},       {"angle_degrees", JsonNumber(static_cast<double>(M.Degrees))},
          {"width", std::to_string(M.Type.Width)}, {"height", std::to_string(M.Type.Height)},
          {"mag", std::to_string(M.Type.Mag)},     {"lap", std::to_string(M.Type.Lap)},
          {"type", std::to_string(M.Type.TypeNo)}, {"seam", JsonNumber(SeamOf(M.Type, Width, Height))},
          {"error", TwoDecimals(M.Error)},         {"id", Id ? std::to_string(*Id) : std::string("null")}};
      Sizes.AddMembers(Members, M.Type.Width, M.Type.Height);
      Rows.Row(Members);
    }
    return 0;
  }
  // The order of names must match the columns written in the loop below. Header and Columns both
  // come from Sizes, so the paper columns appear in both or in neither.
  Out << "angle\twidth\theight\tmag\tlap\ttype\tseam\terror\tid" << Sizes.Header() << '\n';
  for (const TTileMatch& M : Found) {
    const std::optional<int> Id = ListedId(M.Type);
    Out << TwoDecimals(M.Degrees) << '\t' << M.Type.Width << '\t' << M.Type.Height << '\t' << M.Type.Mag << '\t'
        << M.Type.Lap << '\t' << M.Type.TypeNo << '\t' << Fixed(SeamOf(M.Type, Width, Height), 2) << '\t'
        << TwoDecimals(M.Error) << '\t' << (Id ? std::to_string(*Id) : std::string("-"))
        << Sizes.Columns(M.Type.Width, M.Type.Height) << '\n';
  }
  return 0;
}

}  // namespace skewpave::cli
