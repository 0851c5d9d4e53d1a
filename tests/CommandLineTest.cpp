/*
 * Drives the command-line tool end to end and compares its output, messages, exit status and files
 * with expected values. Most tests call TCommandLine in process through the fixture's Run, which
 * captures both streams. Tests that need a real standard output, a file size limit or a separate
 * process start the built program with QProcess instead. Pictures come from TTestBmp, go through
 * the tool as files in a temporary folder, and are loaded back to be compared pixel by pixel with
 * RenderTileReference. Entry IDs double as indexes into a TTileTypeList built for the same width
 * and height, so the list must be made with the picture's size before its entries are used.
 */
#include "cli/CommandLine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "geometry/RenderTile.h"
#include "geometry/TileTypeList.h"
#include "picture/PictureFile.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"

using namespace skewpave;

namespace {

// The result of one run, in process or as a child. Status is the exit status, or -1 from RunInto
// when the child timed out or did not end normally. RunInto also leaves Out empty, because the
// child's output went to the caller's descriptor.
struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

// Googletest builds a new fixture for each test, so each one starts with an empty folder and names
// such as pic.bmp can be reused without clashing.
class CommandLineTest : public testing::Test {
 protected:
  // The name goes through QString, so it has to be valid UTF-8: other bytes would turn into
  // replacement characters. Tests that need raw bytes in a name append them to the folder path
  // themselves.
  std::string Path(const std::string& Name) const { return Dir.filePath(QString::fromStdString(Name)).toStdString(); }

  // Uses a fresh TCommandLine for each call, so no state carries over from one run to the next.
  // Exit status and messages come back as values, and a failing run does not end the test program.
  static TRun Run(const std::vector<std::string>& Args) {
    std::ostringstream Out, Err;
    const int Status = TCommandLine().Run(Args, Out, Err);
    return {Status, Out.str(), Err.str()};
  }

  static TPixelBuffer Load(const std::string& File) {
    TPixelBuffer Picture;
    QString Error;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns a picture. After a failed load the test is marked as failed
    // but goes on with whatever Picture then holds.
    EXPECT_TRUE(TPictureFile::Load(QString::fromStdString(File), Picture, Error)) << Error.toStdString();
    return Picture;
  }

  // Deletes the folder and its contents when the fixture is destroyed.
  QTemporaryDir Dir;
};

// A final newline adds no empty last line, and empty text gives no lines. A size of 1 therefore
// means exactly one line of message, whether or not it ends in a newline.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Result.push_back(Line);
  return Result;
}

TEST_F(CommandLineTest, ListsTheEntriesOfASizeAndOfAPicture) {
  const TRun BySize = Run({"list", "--size", "100x60"});
  ASSERT_EQ(BySize.Status, 0) << BySize.Err;
  const std::vector<std::string> L = Lines(BySize.Out);
  // One header and 132 entries, so the entry with ID N is at L[N + 1].
  ASSERT_EQ(L.size(), 133u);
  EXPECT_EQ(L[0], "id\tangle\twidth\theight\tmag\tlap\ttype\tseam");
  // The rows fit sin 2E = 2 * Lap * 60 / (Mag * 100). Mag 2, Lap 1 gives 0.6, so E = 18.43
  // degrees; the width is 200 cos E = 189.7, written as 190, and the height is 200 sin E / Lap =
  // 63.2, written as 63.
  EXPECT_EQ(L[1], "0\t18.4\t190\t63\t2\t1\t1\t0.23");
  EXPECT_EQ(L[3], "2\t108.4\t63\t190\t2\t1\t3\t0.23");
  EXPECT_EQ(L[25], "24\t8.7\t395\t61\t4\t1\t1\t0.32");
  EXPECT_EQ(L[33], "32\t32.1\t339\t71\t4\t3\t1\t0.36");
  // Sine 3/5, cosine 4/5: the one angle whose tile repeats without a seam.
  EXPECT_EQ(L[65], "64\t36.9\t400\t75\t5\t4\t1\t0.00");
  EXPECT_EQ(L[109], "108\t21.6\t651\t65\t7\t4\t1\t1.01");

  TTestBmp(100, 60, 24).WriteTo(Path("pic.bmp"));
  const TRun ByPicture = Run({"list", Path("pic.bmp")});
  EXPECT_EQ(ByPicture.Status, 0) << ByPicture.Err;
  // The picture has the size given above, so reading its dimensions from the file must give the
  // same table, byte for byte.
  EXPECT_EQ(ByPicture.Out, BySize.Out);

  const TRun Portrait = Run({"list", "--size", "60x100"});
  // With the sides swapped, the first entry keeps its size, Mag, Lap and type, but its angle is
  // turned by 90 degrees: 18.4 becomes 108.4.
  EXPECT_EQ(Lines(Portrait.Out)[1], "0\t108.4\t190\t63\t2\t1\t1\t0.23");
}

// Every entry of a landscape and a portrait picture, written by the tool
// and read back, equals the reference render of the picture.
TEST_F(CommandLineTest, RenderedFilesEqualTheReferenceRender) {
  for (auto [W, H] : {std::pair{23, 14}, std::pair{14, 23}}) {
    const TTestBmp Bmp(W, H, 24);
    Bmp.WriteTo(Path("pic.bmp"));
    TTileTypeList List;
    List.MakeTileTypes(W, H);
    for (const TTileTypeEntry& Entry : List.All()) {
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " ID " + Entry.IdText);
      const TRun R = Run({"render", Path("pic.bmp"), "--id", Entry.IdText, "-o", Path("tile.bmp")});
      // Each run writes to the same tile.bmp. Without stopping here, a failed run would leave the
      // previous entry's tile in place and the comparison below would look at the wrong file.
      ASSERT_EQ(R.Status, 0) << R.Err;
      // The tile goes to a file, so nothing may appear on standard output.
      EXPECT_TRUE(R.Out.empty());
      TPixelBuffer Expected;
      RenderTileReference(Entry.Type, Bmp.Expected(), Expected);
      ASSERT_TRUE(Load(Path("tile.bmp")) == Expected);
    }
  }
}

TEST_F(CommandLineTest, RendersPicturesOfEveryBitDepth) {
  for (int Bpp : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(std::to_string(Bpp) + " bits per pixel");
    // A width of 11 makes row padding matter at most depths: BMP rows are filled up to a multiple
    // of 4 bytes, so 11 pixels take 2 bytes padded to 4 at 1 bit, 11 padded to 12 at 8 bits and 33
    // padded to 36 at 24 bits. At 32 bits the 44 bytes need no padding.
    const TTestBmp Bmp(11, 6, Bpp);
    Bmp.WriteTo(Path("pic.bmp"));
    TTileTypeList List;
    List.MakeTileTypes(11, 6);
    for (int Id : {0, 3, 6, List.Count() - 1}) {
      const TRun R = Run({"render", Path("pic.bmp"), "--id", std::to_string(Id), "-o", Path("tile.bmp")});
      ASSERT_EQ(R.Status, 0) << R.Err;
      TPixelBuffer Expected;
      RenderTileReference(List[Id].Type, Bmp.Expected(), Expected);
      EXPECT_TRUE(Load(Path("tile.bmp")) == Expected) << "ID " << Id;
    }
  }
}

TEST_F(CommandLineTest, AngleChoosesTheEntryWhoseCaptionMatches) {
  TTestBmp(100, 60, 24).WriteTo(Path("pic.bmp"));
  // Entry 2 lies at 108.43 degrees and is captioned 108.4. The four spellings all round to 108.4
  // at one decimal, which is what selects the entry; 108.36 is 0.07 degrees away from the true
  // angle and must still match.
  for (const char* Angle : {"108.4", "108.40", "108.44", "108.36"}) {
    SCOPED_TRACE(Angle);
    ASSERT_EQ(Run({"render", Path("pic.bmp"), "--angle", Angle, "-o", Path("by-angle.bmp")}).Status, 0);
    ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "2", "-o", Path("by-id.bmp")}).Status, 0);
    // Comparing the file bytes shows that both ways of choosing lead to the same entry, without
    // needing a reference render.
    EXPECT_EQ(ReadFile(Path("by-angle.bmp")), ReadFile(Path("by-id.bmp")));
  }
  const TRun Eight = Run({"render", Path("pic.bmp"), "--angle", "8.7", "-o", Path("eight.bmp")});
  EXPECT_EQ(Eight.Status, 0) << Eight.Err;
  // A width of 395 belongs to entry 24, the one listed at 8.7 degrees.
  EXPECT_EQ(Load(Path("eight.bmp")).Width(), 395);
}

// One failing command line. Message is a part of the expected text and need not be the whole of
// it. Status is 2 when the arguments are rejected, including a Mag or Lap that the picture's size
// rules out, and 1 when a well-formed request cannot be carried out.
struct TBadRun {
  const char* Name;
  std::vector<std::string> Args;  // "@x" stands for the file x in the test folder
  int Status;
  const char* Message;
};

TEST_F(CommandLineTest, BadInputGivesOneClearLineAndLeavesTheOutputAlone) {
  TTestBmp(100, 60, 24).WriteTo(Path("pic.bmp"));
  WriteFile(Path("text.bmp"), "not a picture\n");
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("folder.bmp")));
  // The bounds in the Mag and Lap messages follow from sin 2E = 2 * Lap * 60 / (Mag * 100), which
  // may not exceed 1. Mag 4 allows Lap 3 (0.9) but not Lap 4 (1.2), and Mag 1 already fails at Lap
  // 1 (1.2). For the 80x80 picture the 45 degree tile of Mag 2, Lap 1 measures 160 cos 45 = 113.1
  // on both sides, so a limit of 112 finds nothing and 113 is the smallest that does.
  const TBadRun Cases[] = {
      {"no command", {}, 2, "missing command"},
      {"unknown command", {"draw"}, 2, "unknown command 'draw'"},
      {"list without picture", {"list"}, 2, "list takes"},
      {"empty size", {"list", "--size", "0x5"}, 2, "--size takes WxH"},
      {"malformed size", {"list", "--size", "100by60"}, 2, "--size takes WxH"},
      {"render without choice", {"render", "@pic.bmp", "-o", "@out.bmp"}, 2, "exactly one of"},
      {"render all without folder", {"render", "@pic.bmp", "--all"}, 2, "render --all needs -o FOLDER"},
      {"render with both", {"render", "@pic.bmp", "--id", "1", "--angle", "18.4", "-o", "@out.bmp"}, 2, "exactly one of"},
      {"negative id", {"render", "@pic.bmp", "--id", "-1", "-o", "@out.bmp"}, 2, "--id takes"},
      {"id without value", {"render", "@pic.bmp", "-o", "@out.bmp", "--id"}, 2, "render: option '--id' needs a value"},
      {"angle not a number", {"render", "@pic.bmp", "--angle", "north", "-o", "@out.bmp"}, 2, "--angle takes"},
      {"no output", {"render", "@pic.bmp", "--id", "0"}, 2, "render needs -o TILE"},
      {"unknown option", {"render", "@pic.bmp", "--id", "0", "-o", "@out.bmp", "--fast"}, 2, "unknown option '--fast'"},
      {"missing picture", {"render", "@gone.bmp", "--id", "0", "-o", "@out.bmp"}, 1, "gone.bmp: cannot open: no such file"},
      {"picture is a folder", {"list", "@folder.bmp"}, 1, "folder.bmp: cannot open"},
      {"invalid picture", {"render", "@text.bmp", "--id", "0", "-o", "@out.bmp"}, 1, "text.bmp: not a BMP file"},
      {"unknown id", {"render", "@pic.bmp", "--id", "500", "-o", "@out.bmp"}, 1, "pic.bmp: no entry with ID 500"},
      {"unknown angle", {"render", "@pic.bmp", "--angle", "17", "-o", "@out.bmp"}, 1,
       "pic.bmp: no entry at 17.0°; nearest: 18.4 (ID 0), 15.5 (ID 100); 'find --angle 17.0' searches every tile"},
      {"output folder missing", {"render", "@pic.bmp", "--id", "0", "-o", "@nowhere/out.bmp"}, 1, "out.bmp: cannot write"},
      {"output is a folder", {"render", "@pic.bmp", "--id", "0", "-o", "@folder.bmp"}, 1, "folder.bmp: cannot write"},
      {"mag out of range", {"render", "@pic.bmp", "--mag", "100", "--lap", "1", "--type", "1", "-o", "@out.bmp"}, 2,
       "--mag takes a whole number from 1 to 99"},
      {"type out of range", {"render", "@pic.bmp", "--mag", "2", "--lap", "1", "--type", "9", "-o", "@out.bmp"}, 2,
       "--type takes a whole number from 1 to 8"},
      {"lap below one", {"render", "@pic.bmp", "--mag", "2", "--lap", "0", "--type", "1", "-o", "@out.bmp"}, 2,
       "--lap takes a whole number of at least 1"},
      {"lap beyond d = 1", {"render", "@pic.bmp", "--mag", "4", "--lap", "4", "--type", "1", "-o", "@out.bmp"}, 2,
       "--lap 4 is out of range for --mag 4 with a 100x60 picture: --lap runs from 1 to 3"},
      {"mag without tiles", {"render", "@pic.bmp", "--mag", "1", "--lap", "1", "--type", "1", "-o", "@out.bmp"}, 2,
       "--mag 1 has no tile for a 100x60 picture: --mag runs from 2 to 99"},
      {"mag alone", {"render", "@pic.bmp", "--mag", "2", "-o", "@out.bmp"}, 2, "--mag, --lap and --type go together"},
      {"mag with id", {"render", "@pic.bmp", "--mag", "2", "--lap", "1", "--type", "1", "--id", "0", "-o", "@out.bmp"},
       2, "exactly one of"},
      {"seamless list", {"list", "--seamless", "@pic.bmp"}, 2, "--seamless applies to render only"},
      {"find without angle", {"find", "@pic.bmp"}, 2, "find needs --angle DEG"},
      {"find angle not finite", {"find", "@pic.bmp", "--angle", "inf"}, 2, "--angle takes a number of degrees"},
      {"find angle nan", {"find", "--size", "100x60", "--angle", "nan"}, 2, "--angle takes a number of degrees"},
      {"find max side zero", {"find", "@pic.bmp", "--angle", "3", "--max-side", "0"}, 2, "--max-side takes"},
      {"find count zero", {"find", "@pic.bmp", "--angle", "3", "--count", "0"}, 2, "--count takes"},
      {"find seamless", {"find", "@pic.bmp", "--angle", "3", "--seamless"}, 2, "unknown option '--seamless'"},
      {"find nothing fits", {"find", "--size", "80x80", "--angle", "45", "--max-side", "112"}, 1,
       "the smallest --max-side that finds one is 113"},
  };
  for (const TBadRun& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Written anew for each case, so that a case which damages the file cannot make the following
    // ones fail too.
    WriteFile(Path("out.bmp"), "the old tile");
    std::vector<std::string> Args;
    // Expands a leading @ to a path in the test folder; other arguments pass unchanged. The
    // messages in the table therefore contain just the end of the path.
    for (const std::string& Arg : Case.Args) Args.push_back(Arg.starts_with("@") ? Path(Arg.substr(1)) : Arg);
    const TRun R = Run(Args);
    EXPECT_EQ(R.Status, Case.Status);
    EXPECT_TRUE(R.Out.empty());
    EXPECT_NE(R.Err.find(Case.Message), std::string::npos) << R.Err;
    // A search backwards from position 0 can match at the very start and nowhere else, so this
    // tests for the prefix.
    EXPECT_EQ(R.Err.rfind("skewpave-cli: ", 0), 0u) << R.Err;
    // The line count is checked for status 1 alone; a rejected command line may print further
    // lines after its message.
    if (Case.Status == 1) {
      EXPECT_EQ(Lines(R.Err).size(), 1u) << R.Err;
    }
    EXPECT_EQ(ReadFile(Path("out.bmp")), "the old tile");
  }
}

// find's rows: the nearest tiles of the whole family, with the ID of the
// listed ones; --json gives the same rows.
// Names reach the terminal escaped, whatever the message quotes them in.
TEST_F(CommandLineTest, NamesInMessagesStayOnOneLineAndInert) {
  // A line feed and an escape sequence inside the name of a file that exists, so that the message
  // comes from reading its content and not from failing to open it.
  const std::string Name = Path("a") + "\n\x1b[2J.png";
  WriteFile(Name, "not a picture\n");
  TTestBmp(23, 14, 24).WriteTo(Path("pic.bmp"));
  // Three ways for a name to reach a message: a picture with invalid content, a picture that does
  // not exist, and an output whose folder does not exist.
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"list", Name}, std::vector<std::string>{"list", Path("none\x1b]0;title\a.png")},
        std::vector<std::string>{"render", Path("pic.bmp"), "--id", "0", "-o", Path("no/such\rfolder.bmp")}}) {
    const TRun R = Run(Args);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(Lines(R.Err).size(), 1u) << R.Err;
    EXPECT_EQ(R.Err.find('\x1b'), std::string::npos) << R.Err;
    EXPECT_EQ(R.Err.find('\r'), std::string::npos) << R.Err;
    EXPECT_EQ(R.Err.find('\a'), std::string::npos) << R.Err;
  }
  // Fixes the exact form of the escaping: a control byte becomes a backslash, an x and two hex
  // digits, while the printable rest of the sequence, [2J, stays as it is.
  EXPECT_EQ(Run({"list", Name}).Err, "skewpave-cli: " + Path("a") + "\\x0a\\x1b[2J.png: not a PNG file\n");
}

TEST_F(CommandLineTest, FindRanksTheFamilyByAngleThenSize) {
  const TRun Text = Run({"find", "--size", "640x480", "--angle", "40", "--max-side", "8192", "--count", "3"});
  ASSERT_EQ(Text.Status, 0) << Text.Err;
  const std::vector<std::string> L = Lines(Text.Out);
  ASSERT_EQ(L.size(), 4u);
  EXPECT_EQ(L[0], "angle\twidth\theight\tmag\tlap\ttype\tseam\terror\tid");
  // Mag 14, Lap 9 gives sin 2E = 2 * 9 * 480 / (14 * 640) = 0.964, so E = 37.32 and the error is
  // 40 - 37.32 = 2.68. The dash in the last column marks a tile that the list does not contain;
  // the 45 degree row below does have an ID, 16.
  EXPECT_EQ(L[1], "37.32\t7125\t604\t14\t9\t1\t1.93\t2.68\t-");
  EXPECT_EQ(L[3], "45.00\t1358\t679\t3\t2\t1\t0.56\t5.00\t16");

  // Mag 2, Lap 1 (ID 0) and Mag 4, Lap 2 share 18.43 degrees: the smaller
  // tile stands for the angle. Angles count modulo 360.
  TTestBmp(100, 60, 24).WriteTo(Path("pic.bmp"));
  // -341.6 + 360 = 18.4, so the nearest tile, at 18.43 degrees, is 0.03 away. Measured without the
  // wrap it would be about 360 degrees off.
  const TRun Picture = Run({"find", Path("pic.bmp"), "--angle", "-341.6", "--count", "2"});
  ASSERT_EQ(Picture.Status, 0) << Picture.Err;
  ASSERT_EQ(Lines(Picture.Out).size(), 3u);
  EXPECT_EQ(Lines(Picture.Out)[1], "18.43\t190\t63\t2\t1\t1\t0.23\t0.03\t0");
  EXPECT_EQ(Lines(Picture.Out)[2].substr(0, 6), "18.22\t");

  const TRun Json = Run({"find", "--size", "640x480", "--angle", "40", "--max-side", "8192", "--count", "3", "--json"});
  ASSERT_EQ(Json.Status, 0) << Json.Err;
  // Text that is not valid JSON gives an empty array here, so the size check that follows also
  // catches a parse failure.
  const QJsonArray Rows = QJsonDocument::fromJson(QByteArray::fromStdString(Json.Out)).array();
  ASSERT_EQ(Rows.size(), 3);
  const QJsonObject First = Rows[0].toObject();
  // Angle and error are already rounded to two decimals in the JSON, so they can be compared
  // exactly. The seam carries more digits than the table shows and needs a tolerance of half its
  // last printed digit.
  EXPECT_EQ(First[QStringLiteral("angle")].toDouble(), 37.32);
  EXPECT_EQ(First[QStringLiteral("width")].toInt(), 7125);
  EXPECT_EQ(First[QStringLiteral("mag")].toInt(), 14);
  EXPECT_EQ(First[QStringLiteral("lap")].toInt(), 9);
  EXPECT_EQ(First[QStringLiteral("error")].toDouble(), 2.68);
  EXPECT_NEAR(First[QStringLiteral("seam")].toDouble(), 1.93, 0.005);
  // The JSON form of the dash in the table: an unlisted tile has a null ID, not 0, which is a real
  // entry.
  EXPECT_TRUE(First[QStringLiteral("id")].isNull());
  EXPECT_EQ(Rows[2].toObject()[QStringLiteral("id")].toInt(), 16);
}

// --seamless renders the seamless map, --mag/--lap/--type any tile of the
// family: a listed one as its entry, an unlisted one (Mag 4, Lap 2 of
// 100 x 60, whose angle Mag 2, Lap 1 lists) exactly as the literal steps
// give it; --all --seamless writes the seamless tiles.
TEST_F(CommandLineTest, RendersSeamlessTilesAndAnyTileOfTheFamily) {
  const TTestBmp Bmp(100, 60, 24);
  Bmp.WriteTo(Path("pic.bmp"));
  const TPixelBuffer Picture = Bmp.Expected();
  TTileTypeList List;
  List.MakeTileTypes(100, 60);

  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "40", "--seamless", "-o", Path("seamless.bmp")}).Status, 0);
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "40", "-o", Path("literal.bmp")}).Status, 0);
  TPixelBuffer Seamless, Literal;
  RenderTileReference(List[40].Type, Picture, Seamless, TMapKind::Seamless);
  RenderTileReference(List[40].Type, Picture, Literal);
  EXPECT_TRUE(Load(Path("seamless.bmp")) == Seamless);
  EXPECT_TRUE(Load(Path("literal.bmp")) == Literal);
  // Guards the choice of entry: if both maps gave the same picture, the two checks above could not
  // tell whether --seamless had any effect.
  EXPECT_FALSE(Seamless == Literal);

  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--mag", "2", "--lap", "1", "--type", "3", "-o", Path("candidate.bmp")}).Status,
            0);
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "2", "-o", Path("entry.bmp")}).Status, 0);
  // Mag 2, Lap 1, type 3 is the entry with ID 2, so naming the tile by its parameters must give
  // the same file as naming it by ID.
  EXPECT_EQ(ReadFile(Path("candidate.bmp")), ReadFile(Path("entry.bmp")));

  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--mag", "4", "--lap", "2", "--type", "1", "--seamless", "-o",
                 Path("unlisted.bmp")})
                .Status,
            0);
  // Taking the angle from entry 0 works because doubling both Mag and Lap leaves sin 2E = 2 * 2 *
  // 60 / 400 = 0.6 unchanged. The width doubles from 189.7 to 379.5 before rounding, so it has to
  // be 379 and not twice the listed 190.
  TTileType Unlisted = List[0].Type;  // 18.43 degrees, as Mag 2, Lap 1
  Unlisted.Width = 379;               // 400 cos E
  Unlisted.Height = 63;               // 400 sin E / 2
  Unlisted.Mag = 4;
  Unlisted.Lap = 2;
  TPixelBuffer Expected;
  RenderTileReference(Unlisted, Picture, Expected, TMapKind::Seamless);
  EXPECT_TRUE(Load(Path("unlisted.bmp")) == Expected);

  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--all", "--seamless", "-o", Path("all")}).Status, 0);
  EXPECT_TRUE(Load(Path("all/" + TCommandLine::TileFileName(List[40]))) == Seamless);
}

TEST_F(CommandLineTest, HelpShowsTheUsage) {
  const TRun R = Run({"--help"});
  EXPECT_EQ(R.Status, 0);
  // The usage belongs on standard output with status 0, since it was asked for; standard error has
  // to stay empty.
  EXPECT_NE(R.Out.find("skewpave-cli render PICTURE (--id N | --angle DEG) [--seamless] -o TILE"), std::string::npos);
  EXPECT_NE(R.Out.find("skewpave-cli find (PICTURE | - | --size WxH) --angle DEG"), std::string::npos);
  EXPECT_TRUE(R.Err.empty());
}

// The real program, with the file size limit standing in for a full disk:
// the write fails part way, the tool says why, and the existing file and
// its folder are as they were.
TEST_F(CommandLineTest, WriteFailingPartWayKeepsTheExistingFile) {
  TTestBmp(100, 60, 24).WriteTo(Path("pic.bmp"));
  const std::string Old(100000, 'x');
  WriteFile(Path("out.bmp"), Old);

  QProcess Cli;
  // The modifier runs in the child between fork and exec, so the limit does not touch the test
  // program. SIGXFSZ would by default kill the process at the limit; ignoring it, which lasts
  // through exec, makes the write fail with EFBIG instead. As a 24-bit BMP the 190x63 tile takes
  // 54 + 572 * 63 = 36090 bytes, well over the 20000 allowed, so some data is written before the
  // failure.
  Cli.setChildProcessModifier([] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit Limit{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &Limit);
  });
  Cli.start(QStringLiteral(SKEWPAVE_CLI),
            {QStringLiteral("render"), QString::fromStdString(Path("pic.bmp")), QStringLiteral("--id"), QStringLiteral("0"),
             QStringLiteral("-o"), QString::fromStdString(Path("out.bmp"))});
  ASSERT_TRUE(Cli.waitForFinished(60000));
  EXPECT_EQ(Cli.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Cli.exitCode(), 1);
  const QString Err = QString::fromLocal8Bit(Cli.readAllStandardError());
  EXPECT_TRUE(Err.contains(QStringLiteral("out.bmp: cannot write: ") + QString::fromLocal8Bit(std::strerror(EFBIG))))
      << Err.toStdString();
  EXPECT_EQ(ReadFile(Path("out.bmp")), Old);
  // The two files are pic.bmp and out.bmp. Hidden files are counted as well, since a temporary
  // file may have a name that starts with a dot.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left behind";
}

TEST_F(CommandLineTest, WritesPngWhenTheNameSaysSo) {
  TTestBmp(23, 14, 24).WriteTo(Path("pic.bmp"));
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "5", "-o", Path("tile.bmp")}).Status, 0);
  // The upper-case ending also checks that the format is chosen without regard to case.
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "5", "-o", Path("tile.PNG")}).Status, 0);
  // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(ReadFile(Path("tile.PNG")).substr(1, 3), "PNG");
  EXPECT_TRUE(Load(Path("tile.PNG")) == Load(Path("tile.bmp")));

  // A PNG picture lists and renders like the same picture as BMP.
  ASSERT_EQ(Run({"render", Path("tile.PNG"), "--id", "0", "-o", Path("from-png.bmp")}).Status, 0);
  ASSERT_EQ(Run({"render", Path("tile.bmp"), "--id", "0", "-o", Path("from-bmp.bmp")}).Status, 0);
  EXPECT_EQ(ReadFile(Path("from-png.bmp")), ReadFile(Path("from-bmp.bmp")));
  EXPECT_EQ(Run({"list", Path("tile.PNG")}).Out, Run({"list", Path("tile.bmp")}).Out);
}

TEST_F(CommandLineTest, AllWritesEveryEntryIntoTheFolder) {
  const TTestBmp Bmp(13, 9, 24);
  Bmp.WriteTo(Path("pic.bmp"));
  // Neither tiles nor tiles/new exists yet, so the tool has to create both levels.
  const TRun R = Run({"render", Path("pic.bmp"), "--all", "-o", Path("tiles/new")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_TRUE(R.Err.empty()) << "no progress line when not on a terminal";
  TTileTypeList List;
  List.MakeTileTypes(13, 9);
  const QStringList Files = QDir(Dir.filePath(QStringLiteral("tiles/new"))).entryList(QDir::Files);
  // As many files as entries means that no two entries were given the same name and that nothing
  // else was left in the folder.
  EXPECT_EQ(Files.size(), List.Count());
  for (int Id : {0, 7, List.Count() - 1}) {
    const std::string Name = TCommandLine::TileFileName(List[Id]);
    TPixelBuffer Expected;
    RenderTileReference(List[Id].Type, Bmp.Expected(), Expected);
    EXPECT_TRUE(Load(Path("tiles/new/" + Name)) == Expected) << Name;
  }
  TTileTypeList Example;
  Example.MakeTileTypes(100, 60);
  // The angle is padded to three digits before the point, so names sort by angle: 008.7 comes
  // before 018.4 and 341.6.
  EXPECT_EQ(TCommandLine::TileFileName(Example[0]), "tile-018.4deg-190x63-id0.bmp");
  EXPECT_EQ(TCommandLine::TileFileName(Example[24]), "tile-008.7deg-395x61-id24.bmp");
  EXPECT_EQ(TCommandLine::TileFileName(Example[7]), "tile-341.6deg-190x63-id7.bmp");

  std::ostringstream Out, Err;
  // The second argument turns on the progress line, which the in-process runs elsewhere leave off.
  // Each update starts with a carriage return to overwrite the one before, and counting goes from
  // 1 up to the number of entries, so "0 of" must not appear.
  ASSERT_EQ(TCommandLine("", true).Run({"render", Path("pic.bmp"), "--all", "-o", Path("tiles/again")}, Out, Err), 0);
  EXPECT_NE(Err.str().find("\rrendering 1 of " + std::to_string(List.Count()) + " "), std::string::npos)
      << "progress on a terminal";
  EXPECT_NE(Err.str().find("\rrendering " + std::to_string(List.Count()) + " of " + std::to_string(List.Count())),
            std::string::npos);
  EXPECT_EQ(Err.str().find("\rrendering 0 of"), std::string::npos);

  EXPECT_EQ(Run({"render", Path("pic.bmp"), "--all", "--id", "3", "-o", Path("x")}).Status, 2);
  EXPECT_EQ(Run({"render", Path("pic.bmp"), "--all"}).Status, 2);
}

TEST_F(CommandLineTest, JsonListMatchesTheTabSeparatedList) {
  const TRun Json = Run({"list", "--json", "--size", "100x60"});
  ASSERT_EQ(Json.Status, 0) << Json.Err;
  QJsonParseError Error;
  const QJsonDocument Document = QJsonDocument::fromJson(QByteArray::fromStdString(Json.Out), &Error);
  ASSERT_EQ(Error.error, QJsonParseError::NoError) << Error.errorString().toStdString();
  const QJsonArray Entries = Document.array();
  const std::vector<std::string> Rows = Lines(Run({"list", "--size", "100x60"}).Out);
  ASSERT_EQ(static_cast<std::size_t>(Entries.size()) + 1, Rows.size());
  for (qsizetype I = 0; I < Entries.size(); ++I) {
    const QJsonObject E = Entries[I].toObject();
    // Rebuilds the text row from the JSON fields with the table's own rounding. The table has a
    // single seam column, which is the larger of the two JSON values: for the first entry
    // max(0.191257, 0.232952) is printed as 0.23.
    const std::string Row = std::to_string(E[QStringLiteral("id")].toInt()) + "\t" +
                            QString::number(E[QStringLiteral("angle")].toDouble(), 'f', 1).toStdString() + "\t" +
                            std::to_string(E[QStringLiteral("width")].toInt()) + "\t" +
                            std::to_string(E[QStringLiteral("height")].toInt()) + "\t" +
                            std::to_string(E[QStringLiteral("mag")].toInt()) + "\t" +
                            std::to_string(E[QStringLiteral("lap")].toInt()) + "\t" +
                            std::to_string(E[QStringLiteral("type")].toInt()) + "\t" +
                            QString::number(std::max(E[QStringLiteral("seam_x")].toDouble(),
                                                     E[QStringLiteral("seam_y")].toDouble()),
                                            'f', 2)
                                .toStdString();
    EXPECT_EQ(Row, Rows[static_cast<std::size_t>(I) + 1]);
  }
  // The 190 x 63 tile of 18.4 degrees: across its right edge the pattern
  // jumps diagonally, across its bottom edge straight down by 60 - 63 cos E.
  const QJsonObject First = Entries[0].toObject();
  EXPECT_EQ(First[QStringLiteral("seam_x")].toDouble(), 0.191257);
  EXPECT_EQ(First[QStringLiteral("seam_y")].toDouble(), 0.232952);
}

// Runs the real program with its standard output going to Fd.
TRun RunInto(int Fd, const QStringList& Args) {
  QProcess Cli;
  // Runs after QProcess has set up its own pipes, so Fd replaces the pipe for standard output
  // while standard error is still captured.
  Cli.setChildProcessModifier([Fd] { dup2(Fd, STDOUT_FILENO); });
  Cli.start(QStringLiteral(SKEWPAVE_CLI), Args);
  if (!Cli.waitForFinished(60000)) return {-1, "", "did not finish"};
  return {Cli.exitStatus() == QProcess::NormalExit ? Cli.exitCode() : -1, "", Cli.readAllStandardError().toStdString()};
}

TEST_F(CommandLineTest, DashWritesTheTileToStandardOutput) {
  TTestBmp(23, 14, 24).WriteTo(Path("pic.bmp"));
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "5", "-o", Path("tile.bmp")}).Status, 0);
  QProcess Cli;
  Cli.start(QStringLiteral(SKEWPAVE_CLI), {QStringLiteral("render"), QString::fromStdString(Path("pic.bmp")),
                                           QStringLiteral("--id"), QStringLiteral("5"), QStringLiteral("-o"),
                                           QStringLiteral("-")});
  ASSERT_TRUE(Cli.waitForFinished(60000));
  EXPECT_EQ(Cli.exitCode(), 0) << Cli.readAllStandardError().toStdString();
  // Byte equality with the file also shows that no message is mixed into the picture on standard
  // output.
  EXPECT_TRUE(Cli.readAllStandardOutput().toStdString() == ReadFile(Path("tile.bmp")));
  // A dash must mean the stream and not a file of that name in the working directory, which the
  // child shares with the test.
  EXPECT_FALSE(QFile::exists(QStringLiteral("-")));
}

// Output that cannot reach its reader, a full device or a pipe whose
// reading end is closed, fails with one line instead of passing for done.
TEST_F(CommandLineTest, StandardOutputThatCannotBeWrittenFails) {
  TTestBmp(23, 14, 24).WriteTo(Path("pic.bmp"));
  const QString Picture = QString::fromStdString(Path("pic.bmp"));
  const QStringList List{QStringLiteral("list"), Picture};
  const QStringList Render{QStringLiteral("render"), Picture, QStringLiteral("--id"), QStringLiteral("0"),
                           QStringLiteral("-o"), QStringLiteral("-")};

  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  // The reading end has to be closed before the child starts. The child would otherwise inherit a
  // copy of it, the pipe would still have a reader, and small writes would succeed.
  close(Pipe[0]);
  for (const QStringList& Args : {List, Render}) {
    SCOPED_TRACE(Args.first().toStdString() + " into a closed pipe");
    const TRun R = RunInto(Pipe[1], Args);
    // A child killed by SIGPIPE would show up as -1, so status 1 means that the tool met EPIPE as
    // an ordinary write error and reported it.
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(Lines(R.Err).size(), 1u) << R.Err;
    EXPECT_NE(R.Err.find(std::strerror(EPIPE)), std::string::npos) << R.Err;
  }
  close(Pipe[1]);

  // The skip leaves the test here, after the pipe checks have run, so those count for ordinary
  // users too.
  if (geteuid() != 0) GTEST_SKIP() << "a device node needs root";
  const std::string Full = Path("full");
  ASSERT_EQ(mknod(Full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  const int Fd = open(Full.c_str(), O_WRONLY);
  ASSERT_GE(Fd, 0);
  for (const QStringList& Args : {List, Render}) {
    SCOPED_TRACE(Args.first().toStdString() + " into a full device");
    const TRun R = RunInto(Fd, Args);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(Lines(R.Err).size(), 1u) << R.Err;
    EXPECT_NE(R.Err.find(std::strerror(ENOSPC)), std::string::npos) << R.Err;
  }
  close(Fd);
  unlink(Full.c_str());
}

// With the file size limit standing in for a full disk, --all stops at
// the first tile that does not fit, names it, and leaves only the whole
// tiles written before it.
TEST_F(CommandLineTest, AllStopsAtTheFirstTileItCannotWrite) {
  TTestBmp(23, 14, 24).WriteTo(Path("pic.bmp"));
  TTileTypeList List;
  List.MakeTileTypes(23, 14);
  // Size of a 24-bit BMP: 54 bytes of headers, then rows filled up to a multiple of 4 bytes. A
  // width of 5 gives 15 bytes, and (15 + 3) / 4 * 4 = 16. The long long factor keeps the product
  // out of int range trouble.
  const auto BmpBytes = [&](int Id) { return 54 + (List[Id].Type.Width * 3LL + 3) / 4 * 4 * List[Id].Type.Height; };
  // A limit that the tile in the middle of the list just exceeds.
  const long long Limit = BmpBytes(List.Count() / 2) - 1;
  // Fit becomes the index of the first tile over the limit, which is also the number of tiles
  // before it. The search ends at the middle tile at the latest, as that one is a byte too big, so
  // List[Fit] is a valid entry.
  int Fit = 0;
  while (BmpBytes(Fit) <= Limit) ++Fit;
  // At least one tile must fit, or there would be no finished tiles whose survival could be
  // checked.
  ASSERT_GT(Fit, 0);

  QProcess Cli;
  Cli.setChildProcessModifier([Limit] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit Size{static_cast<rlim_t>(Limit), static_cast<rlim_t>(Limit)};
    setrlimit(RLIMIT_FSIZE, &Size);
  });
  Cli.start(QStringLiteral(SKEWPAVE_CLI), {QStringLiteral("render"), QString::fromStdString(Path("pic.bmp")),
                                           QStringLiteral("--all"), QStringLiteral("-o"),
                                           QString::fromStdString(Path("tiles"))});
  ASSERT_TRUE(Cli.waitForFinished(60000));
  EXPECT_EQ(Cli.exitCode(), 1);
  const std::string Err = Cli.readAllStandardError().toStdString();
  EXPECT_EQ(Lines(Err).size(), 1u) << Err;
  EXPECT_NE(Err.find(TCommandLine::TileFileName(List[Fit]) + ": cannot write: " + std::strerror(EFBIG)),
            std::string::npos)
      << Err;
  // Tiles are written in the order of their IDs, so the count reported equals the index of the
  // tile that failed.
  EXPECT_NE(Err.find("(" + std::to_string(Fit) + " of " + std::to_string(List.Count()) + " tiles were written)"),
            std::string::npos)
      << Err;
  const QStringList Files = QDir(Dir.filePath(QStringLiteral("tiles"))).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(Files.size(), Fit) << "no partial tile, no temporary file";
  for (int Id = 0; Id < Fit; ++Id) {
    TPixelBuffer Expected;
    RenderTileReference(List[Id].Type, TTestBmp(23, 14, 24).Expected(), Expected);
    EXPECT_TRUE(Load(Path("tiles/" + TCommandLine::TileFileName(List[Id]))) == Expected) << Id;
  }
}

// Names are passed on as the bytes given; one that is not UTF-8 must not
// be written under another name.
TEST_F(CommandLineTest, OutputNamesAreKeptAsTheirBytes) {
  TTestBmp(23, 14, 24).WriteTo(Path("pic.bmp"));
  // Built without Path, because turning the name into a QString would change the byte FF before
  // the tool saw it.
  const std::string Folder = Dir.path().toStdString() + "/";
  // EF BF BD is the UTF-8 form of the replacement character, which is what an invalid byte becomes
  // in a conversion to QString. If the tool converted the output name that way, it would overwrite
  // this file instead of creating the one asked for.
  WriteFile(Folder + "v\xEF\xBF\xBD.bmp", "a bystander");
  const TRun R = Run({"render", Path("pic.bmp"), "--id", "0", "-o", Folder + "v\xFF.bmp"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(ReadFile(Folder + "v\xFF.bmp").substr(0, 2), "BM");
  EXPECT_EQ(ReadFile(Folder + "v\xEF\xBF\xBD.bmp"), "a bystander");
  unlink((Folder + "v\xFF.bmp").c_str());  // a name Qt's clean-up cannot spell
}

}  // namespace
