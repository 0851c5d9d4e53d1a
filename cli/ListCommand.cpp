/*
 * Prints every tile entry of one picture, or of a bare size, as a tab-separated table or a JSON
 * array. Options are read first, then the size, which is padded by the gap before anything is
 * reckoned from it. The entry list, the seam jumps and the sizes on paper all rest on that padded
 * size, so the three must be given the same Width and Height. Both forms of output walk the same
 * list in the same order and differ only in how much they say of each entry.
 */
#include "ListCommand.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "Messages.h"
#include "Options.h"
#include "Rows.h"
#include "geometry/TileSeam.h"
#include "geometry/TileTypeList.h"

namespace skewpave::cli {

namespace {

// The column line here mirrors the header written at the end of ListCommand, and the JSON names
// mirror its Members; keep them in step.
constexpr const char* ListUsage =
    "Usage: skewpave-cli list [--json] [--dpi N] [--units in|cm] [--gap N[xM]]\n"
    "                         (PICTURE | - | --size WxH)\n"
    "\n"
    "One tab-separated line per entry, in ID order:\n"
    "  id angle width height mag lap type seam [width_in height_in]\n"
    "(mag: picture copies per tile; type: orientation variant 1-8; seam: how\n"
    "far, in pixels, the pattern jumps across the tile's right or bottom edge,\n"
    "whichever is more: under 0.05 the seam does not show; width_in and\n"
    "height_in: the tile's size in inches at the resolution, when there is\n"
    "one).\n"
    "\n"
    "  --json        the same entries as a JSON array, the angle also in full\n"
    "                precision as angle_degrees, the jumps across the right\n"
    "                and the bottom edge as seam_x and seam_y\n"
    "  --dpi N       the resolution, in pixels per inch, that width_in and\n"
    "                height_in are reckoned at (default: the picture's own,\n"
    "                if it has one)\n"
    "  --units U     in (default) or cm: width_cm and height_cm instead\n"
    "  --size WxH    the entries of any picture of that size\n"
    "  --gap N[xM]   N empty pixels right of every copy of the picture and M\n"
    "                (N when only one is given) below it, 0 to 65535: the\n"
    "                entries of the picture padded to (W + N) x (H + M)\n"
    "  --gap-colour C\n"
    "                the gap's colour, as render takes it; the entries are\n"
    "                the same whatever it is\n"
    "  --ignore-orientation\n"
    "                the picture as its file stores it, not turned or mirrored\n"
    "                as its orientation tag says\n"
    "  -q, --quiet   no warnings\n";

}  // namespace

// Nothing is written to Out between option parsing and the finished list, so a bad option or an
// unreadable picture leaves no partial table.
int ListCommand(const std::vector<std::string>& Args, TCommandInput& Input, std::ostream& Out, std::ostream& Err) {
  TParsed Parsed;
  if (const auto Status = ParseOptions("list", Args,
                                       {{"json", false},
                                        {"size", true},
                                        {"seamless", false},
                                        {"ignore-orientation", false},
                                        {"dpi", true},
                                        {"units", true},
                                        {"gap", true},
                                        {"gap-colour", true}},
                                       ListUsage, Parsed, Input.Quiet, Out, Err))
    return *Status;
  // Set before ReadSize, because the loader takes the flag from Input and it can decide which side
  // is the width.
  Input.KeepStored = Parsed.Has("ignore-orientation");
  // The option is in the table above only to reach this line, which can say where it belongs
  // instead of calling it unknown.
  if (Parsed.Has("seamless")) return UsageError(Err, "list: --seamless applies to render only", "list");
  TPrintOptions Print;
  TGap Gap;
  // Only options with a value to check are handled here; the flags, and the text of --size, are
  // looked up by name.
  for (const auto& [Name, Text] : Parsed.Options) {
    if (const auto Status = ReadPrintOption("list", Name, Text, Print, Err)) return *Status;
    if (const auto Status = ReadGapOption("list", Name, Text, Gap, Err)) return *Status;
  }
  // Null when --size is absent. ReadSize wants an optional string, so the text is copied into one
  // below.
  const std::string* Size = Value(Parsed, "size");
  int Width = 0, Height = 0;
  TPictureMeta Meta;
  if (const auto Status = Input.ReadSize(Parsed.Positional, Size ? std::optional<std::string>(*Size) : std::nullopt,
                                         "list", Width, Height, Err, &Meta))
    return *Status;
  // From here on the picture is the padded one: its entries, seams and
  // sizes on paper.
  if (const auto Status = PadByGap(Gap, Width, Height, Err)) return *Status;
  // Meta holds the picture's own details, which supply the resolution when --dpi is not given; a
  // bare size has none.
  const TPrintSizes Sizes = TPrintSizes::For(Print.Dpi, &Meta, Print.Centimetres);

  TTileTypeList List;
  List.MakeTileTypes(Width, Height);
  if (Parsed.Has("json")) {
    TJsonRows Rows(Out);
    for (const TTileTypeEntry& Entry : List.All()) {
      // The seam is worked out here rather than through SeamOf, because JSON reports the jump
      // across each edge as well as the larger.
      const TTileSeam Seam(Entry.Type, Width, Height);
      const double X = SeamPixels(Seam.DriftX()), Y = SeamPixels(Seam.DriftY());
      // The entry holds its angle in radians, so 0.32175 becomes about 18.43 degrees. The seam
      // member is the worse of the two edges: jumps of 0.03 and 0.2 give 0.2.
      std::vector<std::pair<const char*, std::string>> Members{
          {"id", Entry.IdText},
          {"angle", Trimmed(Entry.AngleCaption)},
          {"angle_degrees", JsonNumber(static_cast<double>(Entry.Type.Angle * 180 / Pi))},
          {"width", Entry.WidthText},
          {"height", Entry.HeightText},
          {"mag", std::to_string(Entry.Type.Mag)},
          {"lap", std::to_string(Entry.Type.Lap)},
          {"type", std::to_string(Entry.Type.TypeNo)},
          {"seam", JsonNumber(std::max(X, Y))},
          {"seam_x", JsonNumber(X)},
          {"seam_y", JsonNumber(Y)}};
      Sizes.AddMembers(Members, Entry.Type.Width, Entry.Type.Height);
      Rows.Row(Members);
    }
    return 0;
  }
  // The header is written even if the list has no entries. Its names must keep the order of the
  // fields below, with the paper columns last in both.
  Out << "id\tangle\twidth\theight\tmag\tlap\ttype\tseam" << Sizes.Header() << '\n';
  for (const TTileTypeEntry& Entry : List.All())
    Out << Entry.IdText << '\t' << Trimmed(Entry.AngleCaption) << '\t' << Entry.WidthText << '\t' << Entry.HeightText
        << '\t' << Entry.Type.Mag << '\t' << Entry.Type.Lap << '\t' << Entry.Type.TypeNo << '\t'
        << Fixed(SeamOf(Entry.Type, Width, Height), 2) << Sizes.Columns(Entry.Type.Width, Entry.Type.Height) << '\n';
  return 0;
}

}  // namespace skewpave::cli
