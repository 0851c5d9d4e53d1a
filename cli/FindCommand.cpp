#include "FindCommand.h"

#include <optional>
#include <ostream>

#include "Messages.h"
#include "Options.h"
#include "Rows.h"
#include "geometry/TileFinder.h"
#include "geometry/TileTypeList.h"

namespace skewpave::cli {

namespace {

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
    "  --ignore-orientation\n"
    "                  the picture as its file stores it, not turned or\n"
    "                  mirrored as its orientation tag says\n"
    "  -q, --quiet     no warnings\n";

}  // namespace

int FindCommand(const std::vector<std::string>& Args, TCommandInput& Input, std::ostream& Out, std::ostream& Err) {
  TParsed Parsed;
  if (const auto Status = ParseOptions("find", Args,
                                       {{"angle", true},
                                        {"max-side", true},
                                        {"count", true},
                                        {"json", false},
                                        {"size", true},
                                        {"ignore-orientation", false}},
                                       FindUsage, Parsed, Input.Quiet, Out, Err))
    return *Status;
  Input.KeepStored = Parsed.Has("ignore-orientation");
  std::optional<long double> Angle;
  std::optional<std::string> Size;
  int MaxSide = 16384, Count = 10;
  for (const auto& [Name, Text] : Parsed.Options) {
    if (Name == "angle") {
      Angle = ParseAngle(Text);
      if (!Angle) return UsageError(Err, "--angle takes a number of degrees, not '" + Text + "'", "find");
    } else if (Name == "max-side" || Name == "count") {
      const std::optional<int> Number = ParseCount(Text, 1);
      if (!Number)
        return UsageError(Err, "--" + Name + " takes a whole number of at least 1, not '" + Text + "'", "find");
      (Name == "count" ? Count : MaxSide) = *Number;
    } else if (Name == "size") {
      Size = Text;
    }
  }
  if (!Angle) return UsageError(Err, "find needs --angle DEG", "find");
  int Width = 0, Height = 0;
  if (const auto Status = Input.ReadSize(Parsed.Positional, Size, "find", Width, Height, Err)) return *Status;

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

}  // namespace skewpave::cli
