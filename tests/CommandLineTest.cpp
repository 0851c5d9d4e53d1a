/*
 * Checks the command line from two sides: in process, by handing TCommandLine the arguments and
 * two string streams, and as the real program under QProcess where exit codes, standard output or
 * a file size limit matter. Pictures go into the fixture's temporary folder, a run turns them into
 * tiles or rows, and the result is held against something worked out without the tool's own
 * output. Tiles are compared with RenderTileReference of pixels the test holds, or with files made
 * or read by outside programs; rows are compared with fixed text, with their JSON form, or with a
 * brute-force search of TTileFamily. Refused runs are checked for status, wording and number of
 * lines, and for files left as they were.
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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "geometry/RenderTile.h"
#include "geometry/TileFamily.h"
#include "geometry/TileSeam.h"
#include "geometry/TileTypeList.h"
#include "picture/PictureFile.h"
#include "tests/support/Bytes.h"
#include "tests/support/DeepPictures.h"
#include "tests/support/ReferenceTool.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"

using namespace skewpave;

namespace {

// What one run left behind. Both makers, CommandLineTest::Run and RunInto, fill it by position, so
// the order of the fields matters. RunInto leaves Out empty, because that output goes to a
// descriptor, and uses Status -1 for a program that crashed or did not finish.
struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

// GoogleTest builds a new fixture object for every test, so the folder starts empty each time and
// file names such as pic.bmp can be used again in test after test without one seeing another's
// files.
class CommandLineTest : public testing::Test {
 protected:
  // The name passes through QString, so it must be valid UTF-8: other bytes would come back as
  // replacement characters. OutputNamesAreKeptAsTheirBytes therefore builds its paths from
  // Dir.path() directly.
  std::string Path(const std::string& Name) const { return Dir.filePath(QString::fromStdString(Name)).toStdString(); }

  // Args begin with the command; there is no program name in front. A new TCommandLine serves each
  // call, so options of one run cannot carry over to the next, and the two streams are kept apart
  // so that tests can demand that one of them stays empty.
  static TRun Run(const std::vector<std::string>& Args) {
    std::ostringstream Out, Err;
    const int Status = TCommandLine().Run(Args, Out, Err);
    return {Status, Out.str(), Err.str()};
  }

  // Uses EXPECT rather than ASSERT because GoogleTest's fatal assertions need a function that
  // returns void. A picture that cannot be read thus marks the test as failed, and the comparison
  // that follows still runs on whatever the buffer holds.
  static TPixelBuffer Load(const std::string& File) {
    TPixelBuffer Picture;
    QString Error;
    EXPECT_TRUE(TPictureFile::Load(QString::fromStdString(File), Picture, Error)) << Error.toStdString();
    return Picture;
  }

  // QTemporaryDir deletes the folder with its contents when the fixture is destroyed.
  QTemporaryDir Dir;
};

// A final newline does not add an empty last line: "a\nb\n" gives two lines, and empty text gives
// none. An empty line in the middle does count, so a size of 1 means exactly one line of message.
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
  // One header and 132 entries. The header takes index 0, so the entry with ID n stands at L[n +
  // 1].
  ASSERT_EQ(L.size(), 133u);
  EXPECT_EQ(L[0], "id\tangle\twidth\theight\tmag\tlap\ttype\tseam");
  // With E = 18.43 degrees, Mag 2 and a picture 100 wide, the width is 2 × 100 × cos E = 189.7,
  // rounded to 190, and the height 200 × sin E / Lap 1 = 63.2, rounded to 63. The seam column
  // shows the larger of the two seams, 0.23 out of 0.19 and 0.23.
  EXPECT_EQ(L[1], "0\t18.4\t190\t63\t2\t1\t1\t0.23");
  // ID 2 is the tile of ID 0 turned a quarter: the sides swap and the angle grows by 90 degrees.
  EXPECT_EQ(L[3], "2\t108.4\t63\t190\t2\t1\t3\t0.23");
  EXPECT_EQ(L[25], "24\t8.7\t395\t61\t4\t1\t1\t0.32");
  EXPECT_EQ(L[33], "32\t32.1\t339\t71\t4\t3\t1\t0.36");
  // Sine 3/5, cosine 4/5: the one angle whose tile repeats without a seam.
  EXPECT_EQ(L[65], "64\t36.9\t400\t75\t5\t4\t1\t0.00");
  EXPECT_EQ(L[109], "108\t21.6\t651\t65\t7\t4\t1\t1.01");

  // A picture without a resolution lists as its bare size does.
  TTestBmp(100, 60, NoResolutionLayout()).WriteTo(Path("pic.bmp"));
  const TRun ByPicture = Run({"list", Path("pic.bmp")});
  EXPECT_EQ(ByPicture.Status, 0) << ByPicture.Err;
  EXPECT_EQ(ByPicture.Out, BySize.Out);

  // A portrait picture gives the sides of the landscape one, 190 x 63, but its angle is 90 degrees
  // further on: 18.4 + 90 = 108.4.
  const TRun Portrait = Run({"list", "--size", "60x100"});
  EXPECT_EQ(Lines(Portrait.Out)[1], "0\t108.4\t190\t63\t2\t1\t1\t0.23");
}

// Every entry of a landscape and a portrait picture, written by the tool
// and read back, equals the reference render of the picture.
TEST_F(CommandLineTest, RenderedFilesEqualTheReferenceRender) {
  // One landscape and one portrait size, because the two orientations list the same kind of tile
  // under different angles.
  for (auto [W, H] : {std::pair{23, 14}, std::pair{14, 23}}) {
    const TTestBmp Bmp(W, H, 24);
    Bmp.WriteTo(Path("pic.bmp"));
    TTileTypeList List;
    List.MakeTileTypes(W, H);
    for (const TTileTypeEntry& Entry : List.All()) {
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " ID " + Entry.IdText);
      const TRun R = Run({"render", Path("pic.bmp"), "--id", Entry.IdText, "-o", Path("tile.bmp")});
      // Has to be fatal: tile.bmp is used again for every entry, so after a failed run the
      // comparison below would read the tile of the entry before.
      ASSERT_EQ(R.Status, 0) << R.Err;
      EXPECT_TRUE(R.Out.empty());
      TPixelBuffer Expected;
      // The reference starts from the pixels the test picture was made of, not from the file, so a
      // fault in reading pic.bmp shows up here as well as one in rendering or writing.
      RenderTileReference(Entry.Type, Bmp.Expected(), Expected);
      ASSERT_TRUE(Load(Path("tile.bmp")) == Expected);
    }
  }
}

TEST_F(CommandLineTest, RendersPicturesOfEveryBitDepth) {
  // BMP rows are padded to a multiple of 4 bytes. Eleven pixels need 2, 6, 11, 33 and 44 bytes at
  // these depths, stored as 4, 8, 12, 36 and 44, so padding is present at the first four depths
  // and absent at the last.
  for (int Bpp : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(std::to_string(Bpp) + " bits per pixel");
    const TTestBmp Bmp(11, 6, Bpp);
    Bmp.WriteTo(Path("pic.bmp"));
    TTileTypeList List;
    // IDs are positions in the list of one picture size, so the list must be made for the very
    // size of the picture rendered; its last ID is then Count() - 1.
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
  // The entry lies at 108.43 degrees and its caption reads 108.4. A given angle matches when it
  // rounds to the caption at one decimal: 108.36 and 108.44 both become 108.4, although 108.36 is
  // 0.07 degrees away from the tile.
  for (const char* Angle : {"108.4", "108.40", "108.44", "108.36"}) {
    SCOPED_TRACE(Angle);
    ASSERT_EQ(Run({"render", Path("pic.bmp"), "--angle", Angle, "-o", Path("by-angle.bmp")}).Status, 0);
    ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "2", "-o", Path("by-id.bmp")}).Status, 0);
    EXPECT_EQ(ReadFile(Path("by-angle.bmp")), ReadFile(Path("by-id.bmp")));
  }
  // 8.7 is the caption of ID 24, whose tile is 395 x 61; the width alone tells it from the tiles
  // near that angle that the list test names.
  const TRun Eight = Run({"render", Path("pic.bmp"), "--angle", "8.7", "-o", Path("eight.bmp")});
  EXPECT_EQ(Eight.Status, 0) << Eight.Err;
  EXPECT_EQ(Load(Path("eight.bmp")).Width(), 395);
}

// One refused command: Name labels the failure output, and Message is a fragment that has to
// appear somewhere in the error text, not the whole of it.
struct TBadRun {
  const char* Name;
  std::vector<std::string> Args;  // "@x" stands for the file x in the test folder
  // In this table, 2 means that the arguments themselves are refused, and a second line then
  // points to the help. 1 means a well-formed command that could not be carried out, which gets a
  // single line.
  int Status;
  const char* Message;
};

TEST_F(CommandLineTest, BadInputGivesOneClearLineAndLeavesTheOutputAlone) {
  TTestBmp(100, 60, 24).WriteTo(Path("pic.bmp"));
  // Lengths such as 24in need a resolution. This picture has none, so the case that uses it must
  // be told to give --dpi.
  TTestBmp(100, 60, NoResolutionLayout()).WriteTo(Path("plain.bmp"));
  WriteFile(Path("text.bmp"), "not a picture\n");
  // A folder that bears a picture's name can be neither read nor written as a file, whoever runs
  // the test; file permissions would not stop root.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("folder.bmp")));
  // The Mag and Lap limits follow from sin 2E = 2 × 60 × Lap / (100 × Mag) for the 100x60 picture.
  // Mag 4 gives 0.9 at Lap 3 but 1.2 at Lap 4, which no angle has, so Lap ends at 3. Mag 1 gives
  // 1.2 already at Lap 1, so Mag starts at 2. In the 80x80 case the 45 degree tile of Mag 2, Lap 1
  // measures 160 × cos 45 = 113.1, hence 113 as the smallest side that finds one.
  const TBadRun Cases[] = {
      {"no command", {}, 2, "missing command"},
      {"unknown command", {"draw"}, 2, "unknown command 'draw'"},
      {"list without picture", {"list"}, 2, "list takes"},
      {"empty size", {"list", "--size", "0x5"}, 2, "--size takes WxH"},
      {"malformed size", {"list", "--size", "100by60"}, 2, "--size takes WxH"},
      {"render without choice", {"render", "@pic.bmp", "-o", "@out.bmp"}, 2, "exactly one of"},
      {"render all without folder", {"render", "@pic.bmp", "--all"}, 2, "render --all needs -o FOLDER"},
      {"render with both",
       {"render", "@pic.bmp", "--id", "1", "--angle", "18.4", "-o", "@out.bmp"},
       2,
       "exactly one of"},
      {"negative id", {"render", "@pic.bmp", "--id", "-1", "-o", "@out.bmp"}, 2, "--id takes"},
      {"id without value", {"render", "@pic.bmp", "-o", "@out.bmp", "--id"}, 2, "render: option '--id' needs a value"},
      {"angle not a number", {"render", "@pic.bmp", "--angle", "north", "-o", "@out.bmp"}, 2, "--angle takes"},
      {"no output", {"render", "@pic.bmp", "--id", "0"}, 2, "render needs -o TILE"},
      {"unknown option", {"render", "@pic.bmp", "--id", "0", "-o", "@out.bmp", "--fast"}, 2, "unknown option '--fast'"},
      {"missing picture",
       {"render", "@gone.bmp", "--id", "0", "-o", "@out.bmp"},
       1,
       "gone.bmp: cannot open: no such file"},
      {"picture is a folder", {"list", "@folder.bmp"}, 1, "folder.bmp: cannot open"},
      {"invalid picture", {"render", "@text.bmp", "--id", "0", "-o", "@out.bmp"}, 1, "text.bmp: not a BMP file"},
      {"unknown id", {"render", "@pic.bmp", "--id", "500", "-o", "@out.bmp"}, 1, "pic.bmp: no entry with ID 500"},
      {"unknown angle",
       {"render", "@pic.bmp", "--angle", "17", "-o", "@out.bmp"},
       1,
       "pic.bmp: no entry at 17.0°; nearest: 18.4 (ID 0), 15.5 (ID 100); 'find --angle 17.0' searches every tile"},
      {"output folder missing",
       {"render", "@pic.bmp", "--id", "0", "-o", "@nowhere/out.bmp"},
       1,
       "out.bmp: cannot write"},
      {"output is a folder", {"render", "@pic.bmp", "--id", "0", "-o", "@folder.bmp"}, 1, "folder.bmp: cannot write"},
      {"mag out of range",
       {"render", "@pic.bmp", "--mag", "100", "--lap", "1", "--type", "1", "-o", "@out.bmp"},
       2,
       "--mag takes a whole number from 1 to 99"},
      {"type out of range",
       {"render", "@pic.bmp", "--mag", "2", "--lap", "1", "--type", "9", "-o", "@out.bmp"},
       2,
       "--type takes a whole number from 1 to 8"},
      {"lap below one",
       {"render", "@pic.bmp", "--mag", "2", "--lap", "0", "--type", "1", "-o", "@out.bmp"},
       2,
       "--lap takes a whole number of at least 1"},
      {"lap beyond d = 1",
       {"render", "@pic.bmp", "--mag", "4", "--lap", "4", "--type", "1", "-o", "@out.bmp"},
       2,
       "--lap 4 is out of range for --mag 4 with a 100x60 picture: --lap runs from 1 to 3"},
      {"mag without tiles",
       {"render", "@pic.bmp", "--mag", "1", "--lap", "1", "--type", "1", "-o", "@out.bmp"},
       2,
       "--mag 1 has no tile for a 100x60 picture: --mag runs from 2 to 99"},
      {"mag alone", {"render", "@pic.bmp", "--mag", "2", "-o", "@out.bmp"}, 2, "--mag, --lap and --type go together"},
      {"mag with id",
       {"render", "@pic.bmp", "--mag", "2", "--lap", "1", "--type", "1", "--id", "0", "-o", "@out.bmp"},
       2,
       "exactly one of"},
      {"seamless list", {"list", "--seamless", "@pic.bmp"}, 2, "--seamless applies to render only"},
      {"find without angle", {"find", "@pic.bmp"}, 2, "find needs --angle DEG"},
      {"find angle not finite", {"find", "@pic.bmp", "--angle", "inf"}, 2, "--angle takes a number of degrees"},
      {"find angle nan", {"find", "--size", "100x60", "--angle", "nan"}, 2, "--angle takes a number of degrees"},
      {"find max side zero", {"find", "@pic.bmp", "--angle", "3", "--max-side", "0"}, 2, "--max-side takes"},
      {"find count zero", {"find", "@pic.bmp", "--angle", "3", "--count", "0"}, 2, "--count takes"},
      {"find seamless", {"find", "@pic.bmp", "--angle", "3", "--seamless"}, 2, "unknown option '--seamless'"},
      {"find nothing fits",
       {"find", "--size", "80x80", "--angle", "45", "--max-side", "112"},
       1,
       "the smallest --max-side that finds one is 113"},
      {"list dpi zero", {"list", "--size", "100x60", "--dpi", "0"}, 2, "--dpi takes a number of pixels per inch"},
      {"find dpi not a number", {"find", "@pic.bmp", "--angle", "3", "--dpi", "x"}, 2, "--dpi takes"},
      {"render dpi negative", {"render", "@pic.bmp", "--id", "0", "--dpi", "-72", "-o", "@out.bmp"}, 2, "--dpi takes"},
      {"unknown unit", {"list", "@pic.bmp", "--units", "furlong"}, 2, "--units takes in or cm, not 'furlong'"},
      {"units in mm", {"find", "@pic.bmp", "--angle", "3", "--units", "mm"}, 2, "--units takes in or cm"},
      {"max side in feet", {"find", "@pic.bmp", "--angle", "3", "--max-side", "24ft"}, 2, "--max-side takes"},
      {"max side below zero", {"find", "@pic.bmp", "--angle", "3", "--max-side", "-2in"}, 2, "--max-side takes"},
      {"max side part pixels", {"find", "@pic.bmp", "--angle", "3", "--max-side", "3600.5"}, 2, "--max-side takes"},
      {"max side exponent", {"find", "@pic.bmp", "--angle", "3", "--max-side", "1e3mm"}, 2, "--max-side takes"},
      {"repeat zero", {"find", "@pic.bmp", "--angle", "3", "--repeat", "0in"}, 2, "--repeat takes"},
      {"repeat in feet", {"find", "@pic.bmp", "--angle", "3", "--repeat", "2ft"}, 2, "--repeat takes"},
      {"repeat half a pair", {"find", "@pic.bmp", "--angle", "3", "--repeat", "24inx"}, 2, "--repeat takes"},
      {"repeat three lengths", {"find", "@pic.bmp", "--angle", "3", "--repeat", "1inx2inx3in"}, 2, "--repeat takes"},
      {"repeat not finite", {"find", "@pic.bmp", "--angle", "3", "--repeat", "infin"}, 2, "--repeat takes"},
      {"max side length of a bare size",
       {"find", "--size", "100x60", "--angle", "3", "--max-side", "24in"},
       2,
       "--max-side 24in is a length on paper: it needs --dpi N"},
      {"repeat length of a picture without resolution",
       {"find", "@plain.bmp", "--angle", "3", "--repeat", "24in"},
       2,
       "--repeat 24in is a length on paper: it needs --dpi N"},
      {"max side under a pixel",
       {"find", "@pic.bmp", "--angle", "3", "--dpi", "1", "--max-side", "0.5in"},
       2,
       "--max-side 0.5in is less than a pixel"},
      {"repeat nothing goes into",
       {"find", "--size", "640x480", "--angle", "50", "--dpi", "150", "--repeat", "1in"},
       1,
       "goes a whole number of times into --repeat 1in (150 px)"},
      {"quality with png",
       {"render", "@pic.bmp", "--id", "0", "-o", "@out.png", "--quality", "80"},
       2,
       "--quality is for WebP and JPEG tiles; PNG keeps every pixel exact"},
      {"quality with bmp",
       {"render", "@pic.bmp", "--id", "0", "-o", "@out.bmp", "--quality", "80"},
       2,
       "--quality is for WebP and JPEG tiles; BMP keeps every pixel exact"},
      {"quality with tiff by format",
       {"render", "@pic.bmp", "--id", "0", "-o", "@out.webp", "--format", "tiff", "--quality", "80"},
       2,
       "TIFF keeps every pixel exact"},
      {"quality with all as bmp",
       {"render", "@pic.bmp", "--all", "-o", "@tiles", "--quality", "80"},
       2,
       "--quality is for WebP and JPEG tiles; BMP"},
      {"quality above 100",
       {"render", "@pic.bmp", "--id", "0", "-o", "@out.webp", "--quality", "101"},
       2,
       "--quality takes a whole number from 0 to 100, not '101'"},
      {"quality below 0",
       {"render", "@pic.bmp", "--id", "0", "-o", "@out.jpg", "--quality=-1"},
       2,
       "--quality takes a whole number from 0 to 100, not '-1'"},
      {"quality not a number",
       {"render", "@pic.bmp", "--id", "0", "-o", "@out.jpg", "--quality", "high"},
       2,
       "--quality takes a whole number from 0 to 100, not 'high'"},
      {"quality without value",
       {"render", "@pic.bmp", "--id", "0", "-o", "@out.jpg", "--quality"},
       2,
       "option '--quality' needs a value"},
      {"find quality", {"find", "@pic.bmp", "--angle", "3", "--quality", "80"}, 2, "unknown option '--quality'"},
      {"find format unknown",
       {"find", "@pic.bmp", "--angle", "3", "--format", "gif"},
       2,
       "--format takes png, tiff, bmp, webp or jpeg, not 'gif'"},
      {"find nothing fits webp",
       {"find", "--size", "8000x6000", "--angle", "30", "--format", "webp"},
       1,
       "find: no tile of a 8000x6000 picture that has both sides within 16384 px fits a WebP file"},
      {"gap negative", {"render", "@pic.bmp", "--id", "0", "--gap", "-1", "-o", "@out.bmp"}, 2, "--gap takes N or NxM"},
      {"gap beyond a side", {"list", "@pic.bmp", "--gap", "70000"}, 2, "--gap takes N or NxM"},
      {"gap below beyond a side", {"list", "@pic.bmp", "--gap", "0x65536"}, 2, "not '0x65536'"},
      {"gap half a pair", {"find", "@pic.bmp", "--angle", "3", "--gap", "3x"}, 2, "--gap takes N or NxM"},
      {"gap pair without its first", {"find", "@pic.bmp", "--angle", "3", "--gap", "x3"}, 2, "--gap takes"},
      {"gap of three sides", {"list", "--size", "100x60", "--gap", "1x2x3"}, 2, "--gap takes"},
      {"gap in a unit", {"list", "--size", "100x60", "--gap", "2mm"}, 2, "--gap takes"},
      {"gap without a value", {"list", "--size", "100x60", "--gap"}, 2, "list: option '--gap' needs a value"},
      {"gap colour of five digits",
       {"render", "@pic.bmp", "--id", "0", "--gap", "4", "--gap-colour", "#12345", "-o", "@out.bmp"},
       2,
       "--gap-colour takes #RRGGBB, #RRGGBBAA, white, black or transparent, not '#12345'"},
      {"gap colour of an unknown name",
       {"render", "@pic.bmp", "--id", "0", "--gap", "4", "--gap-colour", "mauve", "-o", "@out.bmp"},
       2,
       "--gap-colour takes #RRGGBB, #RRGGBBAA, white, black or transparent, not 'mauve'"},
      {"gap colour without its hash",
       {"list", "@pic.bmp", "--gap", "4", "--gap-colour", "336699"},
       2,
       "--gap-colour takes"},
      {"jpeg of a transparent gap",
       {"render", "@pic.bmp", "--id", "0", "--gap", "3", "-o", "@out.jpg"},
       1,
       "out.jpg: cannot write: JPEG holds no transparency"},
      {"jpeg of a gap named transparent",
       {"render", "@pic.bmp", "--id", "0", "--gap", "3", "--gap-colour", "transparent", "-o", "@out.jpg"},
       1,
       "JPEG holds no transparency"},
      {"gap colour not hexadecimal",
       {"find", "@pic.bmp", "--angle", "3", "--gap-colour", "#33669g"},
       2,
       "--gap-colour takes"},
  };
  for (const TBadRun& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Written afresh for each case, so that a case that damages the file fails by itself and does
    // not drag the later ones with it.
    WriteFile(Path("out.bmp"), "the old tile");
    std::vector<std::string> Args;
    // "@nowhere/out.bmp" becomes a path below the test folder whose parent does not exist.
    // Arguments without the mark, such as option names and numbers, pass unchanged.
    for (const std::string& Arg : Case.Args) Args.push_back(Arg.starts_with("@") ? Path(Arg.substr(1)) : Arg);
    const TRun R = Run(Args);
    EXPECT_EQ(R.Status, Case.Status);
    EXPECT_TRUE(R.Out.empty());
    EXPECT_NE(R.Err.find(Case.Message), std::string::npos) << R.Err;
    // Searching backwards from position 0 can match at the very start only, so this asks whether
    // the message begins with the program's name, without scanning the rest.
    EXPECT_EQ(R.Err.rfind("skewpave-cli: ", 0), 0u) << R.Err;
    if (Case.Status == 1) {
      EXPECT_EQ(Lines(R.Err).size(), 1u) << R.Err;
    } else {
      // The reason, then where to read how the command is used.
      ASSERT_EQ(Lines(R.Err).size(), 2u) << R.Err;
      // Index 1 exists thanks to the fatal size check before it. The quote is left open in the
      // text looked for, since more may follow the program's name.
      EXPECT_EQ(Lines(R.Err)[1].rfind("Try 'skewpave-cli", 0), 0u) << R.Err;
    }
    EXPECT_EQ(ReadFile(Path("out.bmp")), "the old tile");
  }
}

// find's rows: the nearest tiles of the whole family, with the ID of the
// listed ones; --json gives the same rows.
// Names reach the terminal escaped, whatever the message quotes them in.
TEST_F(CommandLineTest, NamesInMessagesStayOnOneLineAndInert) {
  // The name carries a line feed and the escape sequence that clears a terminal. Printed raw, it
  // would split the message in two and wipe the screen.
  const std::string Name = Path("a") + "\n\x1b[2J.png";
  WriteFile(Name, "not a picture\n");
  TTestBmp(23, 14, 24).WriteTo(Path("pic.bmp"));
  // Three ways for a name to get into a message: a file that exists but does not parse, a file
  // that is missing, and an output path that cannot be written. The second name holds the sequence
  // that sets a terminal's title, the third a carriage return.
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"list", Name}, std::vector<std::string>{"list", Path("none\x1b]0;title\a.png")},
        std::vector<std::string>{"render", Path("pic.bmp"), "--id", "0", "-o", Path("no/such\rfolder.bmp")}}) {
    const TRun R = Run(Args);
    EXPECT_EQ(R.Status, 1);
    // This count covers the line feed; the three searches below cover the other control
    // characters.
    EXPECT_EQ(Lines(R.Err).size(), 1u) << R.Err;
    EXPECT_EQ(R.Err.find('\x1b'), std::string::npos) << R.Err;
    EXPECT_EQ(R.Err.find('\r'), std::string::npos) << R.Err;
    EXPECT_EQ(R.Err.find('\a'), std::string::npos) << R.Err;
  }
  // Each control byte turns into four visible characters, a backslash, x and two hexadecimal
  // digits, while the printable "[2J" stays as it is. The whole text is compared so that nothing
  // else in the name may change.
  EXPECT_EQ(Run({"list", Name}).Err, "skewpave-cli: " + Path("a") + "\\x0a\\x1b[2J.png: not a PNG file\n");
}

TEST_F(CommandLineTest, FindRanksTheFamilyByAngleThenSize) {
  // --count 3 gives three rows below the header, hence four lines.
  const TRun Text = Run({"find", "--size", "640x480", "--angle", "40", "--max-side", "8192", "--count", "3"});
  ASSERT_EQ(Text.Status, 0) << Text.Err;
  const std::vector<std::string> L = Lines(Text.Out);
  ASSERT_EQ(L.size(), 4u);
  EXPECT_EQ(L[0], "angle\twidth\theight\tmag\tlap\ttype\tseam\terror\tid");
  // The error column is the distance from the angle asked for: 40 - 37.32 = 2.68 here and 45 - 40
  // = 5.00 in the third row. This tile is in the family but not in the list, so its id is "-"; the
  // 45 degree tile is listed as ID 16.
  EXPECT_EQ(L[1], "37.32\t7125\t604\t14\t9\t1\t1.93\t2.68\t-");
  EXPECT_EQ(L[3], "45.00\t1358\t679\t3\t2\t1\t0.56\t5.00\t16");

  // Mag 2, Lap 1 (ID 0) and Mag 4, Lap 2 share 18.43 degrees: the smaller
  // tile stands for the angle. Angles count modulo 360.
  TTestBmp(100, 60, NoResolutionLayout()).WriteTo(Path("pic.bmp"));
  // -341.6 + 360 = 18.4, and the tile at 18.43 is 0.03 away. The second row has to be a different
  // angle, 18.22, which shows that Mag 4, Lap 2 was not given a row of its own.
  const TRun Picture = Run({"find", Path("pic.bmp"), "--angle", "-341.6", "--count", "2"});
  ASSERT_EQ(Picture.Status, 0) << Picture.Err;
  ASSERT_EQ(Lines(Picture.Out).size(), 3u);
  EXPECT_EQ(Lines(Picture.Out)[1], "18.43\t190\t63\t2\t1\t1\t0.23\t0.03\t0");
  EXPECT_EQ(Lines(Picture.Out)[2].substr(0, 6), "18.22\t");

  // Same search as the first run, so the numbers checked below can be read off the text rows
  // above.
  const TRun Json = Run({"find", "--size", "640x480", "--angle", "40", "--max-side", "8192", "--count", "3", "--json"});
  ASSERT_EQ(Json.Status, 0) << Json.Err;
  const QJsonArray Rows = QJsonDocument::fromJson(QByteArray::fromStdString(Json.Out)).array();
  ASSERT_EQ(Rows.size(), 3);
  const QJsonObject First = Rows[0].toObject();
  EXPECT_EQ(First[QStringLiteral("angle")].toDouble(), 37.32);
  EXPECT_EQ(First[QStringLiteral("width")].toInt(), 7125);
  EXPECT_EQ(First[QStringLiteral("mag")].toInt(), 14);
  EXPECT_EQ(First[QStringLiteral("lap")].toInt(), 9);
  EXPECT_EQ(First[QStringLiteral("error")].toDouble(), 2.68);
  // Compared with a tolerance because JSON gives the seam with more digits than the two decimals
  // of the text; half a unit of the last decimal is the most the two can differ.
  EXPECT_NEAR(First[QStringLiteral("seam")].toDouble(), 1.93, 0.005);
  // An unlisted tile has a JSON null where the text has "-", so a reader never meets a string in a
  // numeric field.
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
  // Guards the choice of ID 40: were both maps to give the same tile here, the two comparisons
  // above would pass even if --seamless did nothing.
  EXPECT_FALSE(Seamless == Literal);

  // Mag 2, Lap 1, Type 3 of a 100x60 picture is the entry with ID 2, so asking by family numbers
  // and by ID must give the same file, byte for byte.
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--mag", "2", "--lap", "1", "--type", "3", "-o", Path("candidate.bmp")}).Status,
            0);
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "2", "-o", Path("entry.bmp")}).Status, 0);
  EXPECT_EQ(ReadFile(Path("candidate.bmp")), ReadFile(Path("entry.bmp")));

  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--mag", "4", "--lap", "2", "--type", "1", "--seamless", "-o",
                 Path("unlisted.bmp")})
                .Status,
            0);
  // Copying the entry brings the exact angle and Type 1 along. The angle holds for both because
  // Lap / Mag is 1/2 in each. Only the rounded sides and the two numbers differ: 400 × cos E =
  // 379.5 gives 379, and 400 × sin E / 2 = 63.2 gives 63.
  TTileType Unlisted = List[0].Type;  // 18.43 degrees, as Mag 2, Lap 1
  Unlisted.Width = 379;               // 400 cos E
  Unlisted.Height = 63;               // 400 sin E / 2
  Unlisted.Mag = 4;
  Unlisted.Lap = 2;
  TPixelBuffer Expected;
  RenderTileReference(Unlisted, Picture, Expected, TMapKind::Seamless);
  EXPECT_TRUE(Load(Path("unlisted.bmp")) == Expected);

  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--all", "--seamless", "-o", Path("all")}).Status, 0);
  // The same picture and ID as the single seamless render above, so --all has to pass --seamless
  // on to its tiles for this to match.
  EXPECT_TRUE(Load(Path("all/" + TCommandLine::TileFileName(List[40]))) == Seamless);
}

TEST_F(CommandLineTest, HelpShowsTheUsage) {
  // Help that was asked for counts as a result: it goes to the output stream with status 0, unlike
  // the usage hint after a refused command, which goes to the error stream with status 2.
  const TRun R = Run({"--help"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_NE(R.Out.find("skewpave-cli render PICTURE (--id N | --angle DEG) [--seamless] -o TILE"), std::string::npos);
  EXPECT_NE(R.Out.find("skewpave-cli find (PICTURE | - | --size WxH) --angle DEG"), std::string::npos);
  EXPECT_TRUE(R.Err.empty());
}

// The real program, with the file size limit standing in for a full disk:
// the write fails part way, the tool says why, and the existing file and
// its folder are as they were.
TEST_F(CommandLineTest, WriteFailingPartWayKeepsTheExistingFile) {
  TTestBmp(100, 60, 24).WriteTo(Path("pic.bmp"));
  // Larger than the 20000 byte limit set below, so that a file cut short or partly overwritten
  // could not be mistaken for the old one. The new tile does not fit either: 190 x 63 at 24 bits
  // takes 63 rows of 572 bytes and a header of 54, 36090 bytes.
  const std::string Old(100000, 'x');
  WriteFile(Path("out.bmp"), Old);

  QProcess Cli;
  // Runs in the child between fork and exec, so the limit binds the program and not the test.
  // Going over the limit normally kills a process with SIGXFSZ; with the signal ignored, which
  // survives exec, the write fails with EFBIG instead and the program lives to report it.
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
  // The reason is taken from strerror rather than spelled out, so the test follows the wording of
  // the C library it runs on.
  EXPECT_TRUE(Err.contains(QStringLiteral("out.bmp: cannot write: ") + QString::fromLocal8Bit(std::strerror(EFBIG))))
      << Err.toStdString();
  EXPECT_EQ(ReadFile(Path("out.bmp")), Old);
  // The two files are pic.bmp and out.bmp. Hidden files are counted too, since a leftover
  // temporary file may have a name that starts with a dot.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left behind";
}

TEST_F(CommandLineTest, WritesPngWhenTheNameSaysSo) {
  TTestBmp(23, 14, 24).WriteTo(Path("pic.bmp"));
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "5", "-o", Path("tile.bmp")}).Status, 0);
  // The upper-case extension checks that the format is chosen without regard to case.
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "5", "-o", Path("tile.PNG")}).Status, 0);
  // A PNG file starts with one byte that is not text, followed by the letters PNG, hence offset 1.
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
  // Neither tiles nor tiles/new exists yet, so the run has to make both levels.
  const TRun R = Run({"render", Path("pic.bmp"), "--all", "-o", Path("tiles/new")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_TRUE(R.Err.empty()) << "no progress line when not on a terminal";
  TTileTypeList List;
  List.MakeTileTypes(13, 9);
  const QStringList Files = QDir(Dir.filePath(QStringLiteral("tiles/new"))).entryList(QDir::Files);
  // One file for each entry also means that no two entries share a name; a clash would leave fewer
  // files than entries.
  EXPECT_EQ(Files.size(), List.Count());
  for (int Id : {0, 7, List.Count() - 1}) {
    const std::string Name = TCommandLine::TileFileName(List[Id]);
    TPixelBuffer Expected;
    RenderTileReference(List[Id].Type, Bmp.Expected(), Expected);
    EXPECT_TRUE(Load(Path("tiles/new/" + Name)) == Expected) << Name;
  }
  TTileTypeList Example;
  Example.MakeTileTypes(100, 60);
  // The angle is padded to three digits before the point, so sorting the names sorts the tiles by
  // angle: 8.7 becomes 008.7 and stands before 018.4. ID 7 lies at 341.6, which is 360 - 18.4.
  EXPECT_EQ(TCommandLine::TileFileName(Example[0]), "tile-018.4deg-190x63-id0.bmp");
  EXPECT_EQ(TCommandLine::TileFileName(Example[24]), "tile-008.7deg-395x61-id24.bmp");
  EXPECT_EQ(TCommandLine::TileFileName(Example[7]), "tile-341.6deg-190x63-id7.bmp");

  std::ostringstream Out, Err;
  // The second constructor argument turns progress on, as on a terminal; the fixture's Run leaves
  // it off. The carriage return in front of each message makes it overwrite the one before.
  ASSERT_EQ(TCommandLine("", true).Run({"render", Path("pic.bmp"), "--all", "-o", Path("tiles/again")}, Out, Err), 0);
  EXPECT_NE(Err.str().find("\rrendering 1 of " + std::to_string(List.Count()) + " "), std::string::npos)
      << "progress on a terminal";
  EXPECT_NE(Err.str().find("\rrendering " + std::to_string(List.Count()) + " of " + std::to_string(List.Count())),
            std::string::npos);
  // Counting starts at 1 and ends at the full count, so a 0 would mean that progress is reported
  // before a tile's number is raised.
  EXPECT_EQ(Err.str().find("\rrendering 0 of"), std::string::npos);

  // --all and --id are two answers to the same question, and --all without a folder has nowhere to
  // write; both are usage errors.
  EXPECT_EQ(Run({"render", Path("pic.bmp"), "--all", "--id", "3", "-o", Path("x")}).Status, 2);
  EXPECT_EQ(Run({"render", Path("pic.bmp"), "--all"}).Status, 2);
}

// WebP and JPEG by name: lossless WebP is the reference render pixel
// for pixel, JPEG near it at the quality given, smaller at a lower one.
TEST_F(CommandLineTest, WritesWebpAndJpegTiles) {
  const TTestBmp Bmp(100, 60, 24);
  Bmp.WriteTo(Path("pic.bmp"));
  TTileTypeList List;
  List.MakeTileTypes(100, 60);
  TPixelBuffer Expected;
  RenderTileReference(List[3].Type, Bmp.Expected(), Expected);
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "3", "-o", Path("t.WEBP")}).Status, 0);
  EXPECT_TRUE(Load(Path("t.WEBP")) == Expected);
  // Index 0 takes the size at quality 95 and index 1 the size at 20, chosen below by the first
  // digit of the quality. Both runs write the same file, so its size must be noted before the
  // second run replaces it.
  std::size_t Sizes[2] = {};
  for (const char* Quality : {"95", "20"}) {
    SCOPED_TRACE(Quality);
    const TRun R = Run({"render", Path("pic.bmp"), "--id", "3", "--quality", Quality, "-o", Path("t.jpeg")});
    ASSERT_EQ(R.Status, 0) << R.Err;
    Sizes[Quality[0] == '9' ? 0 : 1] = ReadFile(Path("t.jpeg")).size();
    const TPixelBuffer Jpeg = Load(Path("t.jpeg"));
    ASSERT_EQ(Jpeg.Width(), Expected.Width());
    ASSERT_EQ(Jpeg.Height(), Expected.Height());
  }
  EXPECT_LT(Sizes[1], Sizes[0]);
  // With --quality the WebP tile is no longer held to the exact pixels, so the check is limited to
  // the container: a WebP file begins with RIFF.
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "3", "--quality", "50", "-o", Path("lossy.webp")}).Status, 0);
  EXPECT_EQ(ReadFile(Path("lossy.webp")).substr(0, 4), "RIFF");

  // JPEG holds no transparency: refused, naming the formats that do.
  TTestBmp(40, 30, TBmpLayout{124, 32, 3, false, true}).WriteTo(Path("alpha.bmp"));
  const TRun Alpha = Run({"render", Path("alpha.bmp"), "--id", "0", "-o", Path("alpha.jpg")});
  EXPECT_EQ(Alpha.Status, 1);
  EXPECT_NE(Alpha.Err.find("alpha.jpg: cannot write: JPEG holds no transparency: save as PNG, TIFF or WebP to keep it"),
            std::string::npos)
      << Alpha.Err;
  EXPECT_EQ(Lines(Alpha.Err).size(), 1u);
  // Nothing may be left under the refused name, not even an empty file.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("alpha.jpg"))));
  // The picture's transparency concerns all its tiles, so --all has to stop with one line instead
  // of repeating the refusal for each tile.
  const TRun AlphaAll = Run({"render", Path("alpha.bmp"), "--all", "--format", "jpeg", "-o", Path("alpha")});
  EXPECT_EQ(AlphaAll.Status, 1);
  EXPECT_EQ(Lines(AlphaAll.Err).size(), 1u) << AlphaAll.Err;
  // A folder that was never made lists as empty too, so the check holds whether or not the run
  // created it before refusing.
  EXPECT_TRUE(QDir(Dir.filePath(QStringLiteral("alpha"))).entryList(QDir::Files).isEmpty());
}

// A tile too large for its format is refused in one line naming the
// limit and how to find the tiles that fit, before anything is written:
// the old file stays. find --format keeps to the tiles the format holds.
TEST_F(CommandLineTest, TilesTooLargeForTheirFormatAreRefusedBeforeAnythingIsWritten) {
  TTestBmp(400, 300, 24).WriteTo(Path("pic.bmp"));
  TTestBmp(1000, 700, 24).WriteTo(Path("wide.bmp"));
  // For 400x300 with Mag 57 and Lap 13, sin 2E = 2 × 300 × 13 / (400 × 57) = 0.342, so E is 10.0
  // degrees: the width is 22800 × cos E = 22453 and the height 22800 × sin E / 13 = 305. That is
  // past WebP's 16383 but within JPEG's 65500, so the JPEG case needs the larger picture and Mag
  // 97.
  const struct {
    const char* Picture;
    const char* Tile;  // --mag, --lap, --type
    const char* Output;
    const char* Message;
  } Cases[] = {
      {"pic.bmp", "57 13 1", "big.webp",
       "big.webp: cannot write: WebP holds at most 16383 pixels a side, and the tile is 22453 × 305: choose a smaller "
       "tile, or save it as PNG or TIFF ('find PICTURE --angle DEG --format webp' lists the tiles it holds)"},
      {"wide.bmp", "97 12 1", "big.jpg",
       "big.jpg: cannot write: JPEG holds at most 65500 pixels a side, and the tile is 96633 × 703: choose a smaller "
       "tile, or save it as PNG or TIFF ('find PICTURE --angle DEG --format jpeg' lists the tiles it holds)"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Output);
    WriteFile(Path(Case.Output), "the old tile");
    // Splits a string such as "57 13 1" at its spaces into the values of --mag, --lap and --type.
    std::istringstream Tile(Case.Tile);
    std::string Mag, Lap, Type;
    Tile >> Mag >> Lap >> Type;
    const TRun R =
        Run({"render", Path(Case.Picture), "--mag", Mag, "--lap", Lap, "--type", Type, "-o", Path(Case.Output)});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(Lines(R.Err).size(), 1u) << R.Err;
    EXPECT_NE(R.Err.find(Case.Message), std::string::npos) << R.Err;
    EXPECT_EQ(ReadFile(Path(Case.Output)), "the old tile");
  }

  // find --format: the tiles within the format's sides (and, for WebP,
  // its memory), whatever --max-side allows beyond them.
  const struct {
    // Both argument lists must print the same rows. The second has no format but a --max-side
    // equal to the smaller of the side asked for and the format's own: 60000 becomes 16383 for
    // WebP and 99000 becomes 65500 for JPEG, while PNG leaves 9000 as it is.
    std::vector<std::string> WithFormat, WithSide;
  } Finds[] = {
      {{"--size", "400x300", "--angle", "10", "--max-side", "60000", "--format", "webp"},
       {"--size", "400x300", "--angle", "10", "--max-side", "16383"}},
      {{"--size", "1000x700", "--angle", "5", "--max-side", "99000", "--format", "JPEG"},
       {"--size", "1000x700", "--angle", "5", "--max-side", "65500"}},
      {{"--size", "1000x700", "--angle", "5", "--max-side", "9000", "--format", "png"},
       {"--size", "1000x700", "--angle", "5", "--max-side", "9000"}},
  };
  for (const auto& Find : Finds) {
    SCOPED_TRACE(Find.WithFormat.back());
    // Twelve rows and the header make the 13 lines expected below, so equal outputs cannot be two
    // short or empty ones.
    std::vector<std::string> Formatted = {"find", "--count", "12"}, Sided = {"find", "--count", "12"};
    Formatted.insert(Formatted.end(), Find.WithFormat.begin(), Find.WithFormat.end());
    Sided.insert(Sided.end(), Find.WithSide.begin(), Find.WithSide.end());
    const TRun A = Run(Formatted), B = Run(Sided);
    ASSERT_EQ(A.Status, 0) << A.Err;
    EXPECT_EQ(Lines(A.Out).size(), 13u);
    EXPECT_EQ(A.Out, B.Out);
  }
  // For WebP, tiles whose encode would pass its memory are left out too:
  // those of an 8000 x 6000 picture within 16383 a side hold over 90
  // million pixels, and the nearest kept are smaller.
  const TRun Wide = Run({"find", "--size", "8000x6000", "--angle", "30", "--max-side", "16383", "--count", "4"});
  ASSERT_EQ(Wide.Status, 0) << Wide.Err;
  const std::vector<std::string> WideRows = Lines(Wide.Out);
  ASSERT_EQ(WideRows.size(), 5u);
  // Starts at 1 to pass over the header. A row of find begins with angle, width and height, and
  // the stream operator takes the tabs between them for white space.
  for (std::size_t I = 1; I < WideRows.size(); ++I) {
    const std::string& Row = WideRows[I];
    std::istringstream Fields(Row);
    double Angle = 0;
    long long W = 0, H = 0;
    Fields >> Angle >> W >> H;
    EXPECT_GT(W * H, 90000000LL) << Row;
  }
  // No --max-side here, so the format alone has to keep the rows within WebP's sides and memory.
  const TRun Kept = Run({"find", "--size", "3000x2000", "--angle", "30", "--format", "webp", "--count", "20"});
  ASSERT_EQ(Kept.Status, 0) << Kept.Err;
  const std::vector<std::string> KeptRows = Lines(Kept.Out);
  ASSERT_EQ(KeptRows.size(), 21u);
  for (std::size_t I = 1; I < KeptRows.size(); ++I) {
    std::istringstream Fields(KeptRows[I]);
    double Angle = 0;
    // The product needs 64 bits: at 40 bytes a pixel, 2 GiB less 16 MiB leaves room for 53267660
    // pixels, and a tile of 16383 x 16383 would come to more than 10 thousand million bytes, far
    // beyond an int.
    long long W = 0, H = 0;
    Fields >> Angle >> W >> H;
    EXPECT_LE(std::max(W, H), 16383) << KeptRows[I];
    // 40 bytes a pixel lossless and 16 MiB within 2 GiB.
    EXPECT_LE(W * H * 40 + (16LL << 20), 2LL << 30) << KeptRows[I];
  }
}

// render --all names every tile too large for the format, one line
// each, writes the others and says how many it left out.
TEST_F(CommandLineTest, AllLeavesOutTheTilesTheFormatCannotHold) {
  // One pixel wider than WebP allows. The row is as flat as a picture can be, which puts tiles on
  // both sides of the limit into the list; the two checks on Fit and TooLarge below make sure of
  // it.
  const TTestBmp Bmp(16384, 1, 24);
  Bmp.WriteTo(Path("line.bmp"));
  TTileTypeList List;
  List.MakeTileTypes(16384, 1);
  std::vector<std::string> Fit, TooLarge;
  for (const TTileTypeEntry& Entry : List.All())
    (std::max(Entry.Type.Width, Entry.Type.Height) <= 16383 ? Fit : TooLarge)
        .push_back(TCommandLine::TileFileName(Entry, TTileFormat::Webp));
  ASSERT_FALSE(Fit.empty());
  ASSERT_FALSE(TooLarge.empty());
  const TRun R = Run({"render", Path("line.bmp"), "--all", "--format", "webp", "-o", Path("tiles")});
  EXPECT_EQ(R.Status, 1);
  const std::vector<std::string> Said = Lines(R.Err);
  // One line for each tile left out and one summary line. The check is fatal because the loop
  // below indexes Said by the position in TooLarge, which also requires the lines to come in list
  // order.
  ASSERT_EQ(Said.size(), TooLarge.size() + 1) << R.Err;
  for (std::size_t I = 0; I < TooLarge.size(); ++I) {
    EXPECT_NE(Said[I].find(TooLarge[I] + ": cannot write: WebP holds at most 16383 pixels a side"), std::string::npos)
        << Said[I];
    // A tile that is named as left out must not exist in the folder either.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("tiles/" + TooLarge[I]))));
  }
  EXPECT_NE(
      Said.back().find(std::to_string(Fit.size()) + " of " + std::to_string(List.Count()) + " tiles were written; " +
                       std::to_string(TooLarge.size()) + " too large for WebP were left out"),
      std::string::npos)
      << Said.back();
  EXPECT_NE(Said.back().find("--format webp"), std::string::npos) << Said.back();
  const QStringList Files = QDir(Dir.filePath(QStringLiteral("tiles"))).entryList(QDir::Files);
  // Together with the missing names checked above, this count says that the folder holds the
  // fitting tiles and nothing else.
  EXPECT_EQ(static_cast<std::size_t>(Files.size()), Fit.size());
  for (const std::string& Name : {Fit.front(), Fit.back()})
    EXPECT_EQ(ReadFile(Path("tiles/" + Name)).substr(0, 4), "RIFF") << Name;
}

TEST_F(CommandLineTest, JsonListMatchesTheTabSeparatedList) {
  const TRun Json = Run({"list", "--json", "--size", "100x60"});
  ASSERT_EQ(Json.Status, 0) << Json.Err;
  QJsonParseError Error;
  // The parse error is checked first because a malformed text would otherwise turn into an empty
  // array and be reported as a wrong number of entries.
  const QJsonDocument Document = QJsonDocument::fromJson(QByteArray::fromStdString(Json.Out), &Error);
  ASSERT_EQ(Error.error, QJsonParseError::NoError) << Error.errorString().toStdString();
  const QJsonArray Entries = Document.array();
  const std::vector<std::string> Rows = Lines(Run({"list", "--size", "100x60"}).Out);
  ASSERT_EQ(static_cast<std::size_t>(Entries.size()) + 1, Rows.size());
  for (qsizetype I = 0; I < Entries.size(); ++I) {
    const QJsonObject E = Entries[I].toObject();
    // Rebuilds the text row from the JSON fields with the text's own rounding: one decimal for the
    // angle, two for the seam. JSON gives the seam as two numbers and the text as the larger, so
    // 0.191257 and 0.232952 become 0.23.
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
  // 63 × cos 18.4349 = 59.767048, and 60 less that is 0.232952: the JSON numbers carry six
  // decimals.
  EXPECT_EQ(First[QStringLiteral("seam_y")].toDouble(), 0.232952);
}

// Runs the real program with its standard output going to Fd.
TRun RunInto(int Fd, const QStringList& Args) {
  QProcess Cli;
  // QProcess sets up its own channels before it calls this in the child, so dup2 replaces the pipe
  // it made with Fd. The test's own standard output is not touched.
  Cli.setChildProcessModifier([Fd] { dup2(Fd, STDOUT_FILENO); });
  Cli.start(QStringLiteral(SKEWPAVE_CLI), Args);
  // -1 is no status that the program itself can exit with, since exit codes run from 0 to 255. A
  // hang, and below it a crash, can therefore not pass for an orderly failure with status 1.
  if (!Cli.waitForFinished(60000)) return {-1, "", "did not finish"};
  return {Cli.exitStatus() == QProcess::NormalExit ? Cli.exitCode() : -1, "", Cli.readAllStandardError().toStdString()};
}

TEST_F(CommandLineTest, DashWritesTheTileToStandardOutput) {
  TTestBmp(23, 14, 24).WriteTo(Path("pic.bmp"));
  ASSERT_EQ(Run({"render", Path("pic.bmp"), "--id", "5", "-o", Path("tile.bmp")}).Status, 0);
  QProcess Cli;
  // Started as a real process because "-" means the standard output itself. What comes out is
  // compared with the file that the same command writes under a name.
  Cli.start(QStringLiteral(SKEWPAVE_CLI), {QStringLiteral("render"), QString::fromStdString(Path("pic.bmp")),
                                           QStringLiteral("--id"), QStringLiteral("5"), QStringLiteral("-o"),
                                           QStringLiteral("-")});
  ASSERT_TRUE(Cli.waitForFinished(60000));
  EXPECT_EQ(Cli.exitCode(), 0) << Cli.readAllStandardError().toStdString();
  EXPECT_TRUE(Cli.readAllStandardOutput().toStdString() == ReadFile(Path("tile.bmp")));
  // The name is relative, so this looks in the working directory, where a "-" taken for a file
  // name would have ended up.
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
  // With the reading end closed before the program starts, its writes to the pipe fail with EPIPE
  // at once, without depending on timing.
  close(Pipe[0]);
  for (const QStringList& Args : {List, Render}) {
    SCOPED_TRACE(Args.first().toStdString() + " into a closed pipe");
    const TRun R = RunInto(Pipe[1], Args);
    // A program killed by SIGPIPE would come back from RunInto as -1, so status 1 shows that it
    // saw the failed write and reported it itself.
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(Lines(R.Err).size(), 1u) << R.Err;
    EXPECT_NE(R.Err.find(std::strerror(EPIPE)), std::string::npos) << R.Err;
  }
  // The writing end has to stay open until both commands have run, as each is given the same
  // descriptor.
  close(Pipe[1]);

  // The pipe checks have already run at this point; without root only the device half is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "a device node needs root";
  const std::string Full = Path("full");
  // Device 1, 7 is Linux's full device, on which every write fails with ENOSPC. A node of the
  // test's own in the temporary folder does not rely on /dev being populated.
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
  // Size of a 24-bit BMP: 54 bytes of headers, then rows rounded up to a multiple of 4. A tile of
  // 190 x 63 has 570 bytes of pixels in a row, stored as (570 + 3) / 4 × 4 = 572, so 54 + 572 × 63
  // = 36090 bytes. The long long factor carries the whole product in 64 bits.
  const auto BmpBytes = [&](int Id) { return 54 + (List[Id].Type.Width * 3LL + 3) / 4 * 4 * List[Id].Type.Height; };
  // A limit that the tile in the middle of the list just exceeds.
  const long long Limit = BmpBytes(List.Count() / 2) - 1;
  // Ends up both as the number of tiles that fit before the first that does not and as that tile's
  // ID. The loop needs no bound, because the middle tile is one byte over the limit and stops it
  // at the latest.
  int Fit = 0;
  while (BmpBytes(Fit) <= Limit) ++Fit;
  // Were the first tile already too large, nothing would be written and the test could not show
  // that earlier tiles survive.
  ASSERT_GT(Fit, 0);

  QProcess Cli;
  // Same device as in WriteFailingPartWayKeepsTheExistingFile: the signal is ignored so that the
  // program gets EFBIG. Limit is captured by value for use in the child.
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
  // If Fit were 3, IDs 0, 1 and 2 would be in the folder, ID 3 would be the tile named here, and
  // the message would count 3 tiles as written.
  EXPECT_NE(Err.find(TCommandLine::TileFileName(List[Fit]) + ": cannot write: " + std::strerror(EFBIG)),
            std::string::npos)
      << Err;
  EXPECT_NE(Err.find("(" + std::to_string(Fit) + " of " + std::to_string(List.Count()) + " tiles were written)"),
            std::string::npos)
      << Err;
  // Includes hidden files so that a temporary file with a leading dot would spoil the count.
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
  // Joined as plain bytes, because Path would send the name through QString, and the byte FF would
  // already be replaced before the tool saw it.
  const std::string Folder = Dir.path().toStdString() + "/";
  // EF BF BD is the UTF-8 form of the replacement character, which is what a lossy decoding makes
  // of the byte FF. A tool that decoded the output name that way would overwrite this very file.
  WriteFile(Folder + "v\xEF\xBF\xBD.bmp", "a bystander");
  const TRun R = Run({"render", Path("pic.bmp"), "--id", "0", "-o", Folder + "v\xFF.bmp"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  // The file under the exact bytes must be a BMP, and the next check shows that the bystander kept
  // its content.
  EXPECT_EQ(ReadFile(Folder + "v\xFF.bmp").substr(0, 2), "BM");
  EXPECT_EQ(ReadFile(Folder + "v\xEF\xBF\xBD.bmp"), "a bystander");
  unlink((Folder + "v\xFF.bmp").c_str());  // a name Qt's clean-up cannot spell
}

// Sizes on paper. A 100 x 60 PNG stored sideways: a pHYs of XPerMetre
// across and YPerMetre down as stored, and an EXIF orientation of 6 (a
// quarter turn clockwise), so that it loads 60 x 100 with its stored
// rows running down.
std::string SidewaysPng(std::uint32_t XPerMetre, std::uint32_t YPerMetre) {
  // Takes a plain 100 x 60 PNG and splices two chunks in behind its header. The arguments are the
  // resolutions as stored; after loading, across and down have changed places.
  const std::string Png = TestPng(100, 60);
  std::string Phys;
  Be32(Phys, XPerMetre), Be32(Phys, YPerMetre);
  // The start of a big-endian TIFF block, as EXIF uses it: the mark MM, the number 42, then the
  // offset 8 of the first directory. The length is given because the literal contains a zero byte,
  // at which a plain conversion to a string would stop.
  std::string Exif("MM\0\x2A", 4);
  Be32(Exif, 8);
  // Bytes in order: a count of one entry, tag 0112, type 3. After it come a value count of 1, the
  // value 6 as two bytes at the left of its four-byte field, and 0 for no further directory.
  Exif += std::string("\0\1\x01\x12\0\3", 6);  // one entry: Orientation, a SHORT
  Be32(Exif, 1);
  Exif += std::string("\0\6\0\0", 4);
  Be32(Exif, 0);
  // 33 bytes are the signature of 8 and the header chunk of 25: 4 for its length, 4 for its name,
  // 13 of data and 4 of checksum. pHYs has to stand before the image data, and its last byte, 1,
  // says that the unit is the metre.
  return Png.substr(0, 33) + PngChunk("pHYs", Phys + '\1') + PngChunk("eXIf", Exif) + Png.substr(33);
}

// As printf writes a number at two decimals.
std::string TwoPlaces(double Value) {
  // snprintf cuts the text at the buffer's end instead of running past it; the paper sizes and
  // angles formatted here need only a few characters.
  char Text[48];
  std::snprintf(Text, sizeof Text, "%.2f", Value);
  return Text;
}

// Empty fields between tabs are kept, so a column keeps its index whatever stands before it. An
// empty field at the very end would be dropped.
std::vector<std::string> Fields(const std::string& Row) {
  std::vector<std::string> Result;
  std::istringstream In(Row);
  for (std::string Field; std::getline(In, Field, '\t');) Result.push_back(Field);
  return Result;
}

// Whether some whole number of sides, one or more, comes within half a
// pixel of Length.
bool GoesInto(double Length, int Side) {
  // Looks one multiple past Length, since the nearest one may lie just above it. For 3600 and a
  // side of 626, five give 3130 and six give 3756, both more than half a pixel off, so the answer
  // is no; a side of 450 fits at eight. K starts at 1, so a side much larger than Length does not
  // count as fitting zero times. Side must be positive, or the loop would not end.
  for (double K = 1; K * Side <= Length + Side; ++K)
    if (std::fabs(Length - K * Side) <= 0.5) return true;
  return false;
}

// How far the nearest tile of a Width x Height picture's whole family
// that Keeps keeps lies from Degrees, every candidate tried.
double NearestOfFamily(int Width, int Height, double Degrees, const std::function<bool(const TTileType&)>& Keeps) {
  // A plain search with none of find's own ranking, so the two can check each other.
  const TTileFamily Family(Width, Height);
  // More than any real distance, which is at most 180 once folded; it is also the result when
  // Keeps accepts no tile.
  double Nearest = 360;
  // Covers Mag 1 to 99 and Types 1 to 8, the ranges that --mag and --type accept. Lap has no fixed
  // end: the inner loop stops at the first one that the family does not admit for this Mag.
  for (int Mag = 1; Mag <= 99; ++Mag)
    for (int Lap = 1; Family.Admits(Mag, Lap); ++Lap)
      for (int Type = 1; Type <= 8; ++Type) {
        const TTileType T = Family.Candidate(Mag, Lap, Type);
        if (!Keeps(T)) continue;
        // Angle is in radians, hence the conversion. The difference is folded to the shorter way
        // round the circle: 359 against 1 gives 358, and 360 - 358 = 2.
        const double Off = std::fmod(std::fabs(static_cast<double>(T.Angle * 180 / Pi) - Degrees), 360.0);
        Nearest = std::min(Nearest, std::min(Off, 360 - Off));
      }
  return Nearest;
}

// list's and find's rows end in the tile's width and height on paper, the
// width at the resolution across, the height at the one down: --dpi, or
// the picture's own (turned with the picture), in inches or centimetres;
// --json holds the same numbers.
TEST_F(CommandLineTest, RowsGiveTheTileSizeOnPaperAtTheResolution) {
  TBmpLayout Own;  // about 100 dpi across and 200 down
  Own.XPixelsPerMetre = 3937;
  Own.YPixelsPerMetre = 7874;
  TTestBmp(100, 60, Own).WriteTo(Path("own.bmp"));
  WriteFile(Path("sideways.png"), SidewaysPng(3937, 7874));
  // A resolution is stored per metre, and an inch is 0.0254 m: 3937 gives 99.9998 dpi and 7874
  // gives 199.9996. The products are kept unrounded so that the expected sizes rest on the same
  // values as the file.
  const double Across = 3937 * 0.0254, Down = 7874 * 0.0254;
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    // The resolution that the rows should use, not the one in the arguments. For the turned
    // picture the two change places, and --dpi replaces both of the picture's own.
    double XDpi, YDpi;
    bool Centimetres;
  } Cases[] = {
      {"list at --dpi", {"list", "--size", "100x60", "--dpi", "300"}, 300, 300, false},
      {"list in cm", {"list", "--size", "100x60", "--dpi", "150", "--units", "cm"}, 150, 150, true},
      {"list at a fraction", {"list", "--size", "60x100", "--units", "in", "--dpi", "72.5"}, 72.5, 72.5, false},
      {"list at the picture's own", {"list", "@own.bmp"}, Across, Down, false},
      {"--dpi over the picture's own", {"list", "@own.bmp", "--dpi", "300", "--units", "cm"}, 300, 300, true},
      {"a picture turned a quarter", {"list", "@sideways.png"}, Down, Across, false},
      {"find at --dpi", {"find", "--size", "640x480", "--angle", "40", "--dpi", "150"}, 150, 150, false},
      {"find in cm", {"find", "--size", "640x480", "--angle", "40", "--dpi", "254", "--units", "cm"}, 254, 254, true},
      {"find at the picture's own", {"find", "@sideways.png", "--angle", "20", "--units", "cm"}, Down, Across, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Args;
    for (const std::string& Arg : C.Args) Args.push_back(Arg.starts_with("@") ? Path(Arg.substr(1)) : Arg);
    const bool List = Args[0] == "list";
    // A row of list begins with id and angle, which puts the width at index 2; a row of find
    // begins with the angle alone, which puts it at index 1.
    const std::size_t WidthAt = List ? 2 : 1;  // the height follows it
    const std::string Columns = List ? "id\tangle\twidth\theight\tmag\tlap\ttype\tseam"
                                     : "angle\twidth\theight\tmag\tlap\ttype\tseam\terror\tid";
    const std::string Unit = C.Centimetres ? "cm" : "in";
    const double PerInch = C.Centimetres ? 2.54 : 1;
    const TRun Text = Run(Args);
    ASSERT_EQ(Text.Status, 0) << Text.Err;
    const std::vector<std::string> Rows = Lines(Text.Out);
    ASSERT_GT(Rows.size(), 1u);
    EXPECT_EQ(Rows[0], Columns + "\twidth_" + Unit + "\theight_" + Unit);
    Args.push_back("--json");
    const TRun Json = Run(Args);
    ASSERT_EQ(Json.Status, 0) << Json.Err;
    const QJsonArray Objects = QJsonDocument::fromJson(QByteArray::fromStdString(Json.Out)).array();
    ASSERT_EQ(static_cast<std::size_t>(Objects.size()) + 1, Rows.size());
    for (std::size_t I = 1; I < Rows.size(); ++I) {
      const std::vector<std::string> F = Fields(Rows[I]);
      ASSERT_EQ(F.size(), Fields(Columns).size() + 2) << Rows[I];
      const int Width = std::stoi(F[WidthAt]), Height = std::stoi(F[WidthAt + 1]);
      // Worked from the whole pixels in the row, not from the tile's exact size: 190 px at 150 dpi
      // is 1.2667 in, times 2.54 is 3.217, printed as 3.22 cm.
      const std::string WidthOnPaper = TwoPlaces(Width / C.XDpi * PerInch);
      const std::string HeightOnPaper = TwoPlaces(Height / C.YDpi * PerInch);
      EXPECT_EQ(F[F.size() - 2], WidthOnPaper) << Rows[I];
      EXPECT_EQ(F.back(), HeightOnPaper) << Rows[I];
      const QJsonObject O = Objects[static_cast<qsizetype>(I) - 1].toObject();
      EXPECT_EQ(O[QStringLiteral("width")].toInt(), Width);
      // JSON carries the rounded value, so it must equal the two-decimal text read back as a
      // number, without a tolerance.
      EXPECT_EQ(O[QString::fromStdString("width_" + Unit)].toDouble(), std::stod(WidthOnPaper)) << Rows[I];
      EXPECT_EQ(O[QString::fromStdString("height_" + Unit)].toDouble(), std::stod(HeightOnPaper)) << Rows[I];
    }
  }

  // A tile of the turned picture is written with the same resolution
  // across and down as its rows give: its PNG's pHYs has them swapped from
  // the picture's file.
  ASSERT_EQ(Run({"render", Path("sideways.png"), "--id", "0", "-o", Path("tile.png")}).Status, 0);
  const std::string Tile = ReadFile(Path("tile.png"));
  const std::size_t Phys = Tile.find("pHYs");
  ASSERT_NE(Phys, std::string::npos);
  // Reads four bytes, highest first. The cast matters where char is signed: a byte of 80
  // hexadecimal or more would turn negative and overwrite the bits gathered before it.
  const auto Be32At = [&Tile](std::size_t At) {
    std::uint32_t V = 0;
    for (std::size_t I = 0; I < 4; ++I) V = V << 8 | static_cast<unsigned char>(Tile[At + I]);
    return V;
  };
  // Phys points at the chunk's name, so its data starts 4 bytes on, with the value across first
  // and the one down 4 bytes after that.
  EXPECT_EQ(Be32At(Phys + 4), 7874u);
  EXPECT_EQ(Be32At(Phys + 8), 3937u);

  // Without a resolution there is nothing to add, --units or not.
  TTestBmp(100, 60, NoResolutionLayout()).WriteTo(Path("plain.bmp"));
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"list", "--size", "100x60", "--units", "cm"},
        std::vector<std::string>{"list", Path("plain.bmp")},
        std::vector<std::string>{"find", "--size", "640x480", "--angle", "40", "--units", "cm"}}) {
    const TRun Text = Run(Args);
    ASSERT_EQ(Text.Status, 0) << Text.Err;
    // The arguments mix list and find, so either header is accepted, but only without the two
    // paper columns at its end.
    EXPECT_TRUE(Lines(Text.Out)[0] == "id\tangle\twidth\theight\tmag\tlap\ttype\tseam" ||
                Lines(Text.Out)[0] == "angle\twidth\theight\tmag\tlap\ttype\tseam\terror\tid")
        << Lines(Text.Out)[0];
    std::vector<std::string> AsJson = Args;
    AsJson.push_back("--json");
    const TRun Json = Run(AsJson);
    ASSERT_EQ(Json.Status, 0) << Json.Err;
    EXPECT_EQ(Json.Out.find("width_"), std::string::npos);
  }
}

// A --max-side with a unit is the whole pixels within that length at the
// resolution: the length times the dots per inch, rounded down, where a
// product a rounding short of a whole number counts as that number.
TEST_F(CommandLineTest, MaxSideInUnitsIsPixelsAtTheResolution) {
  const std::vector<std::string> Find{"find", "--size", "640x480", "--angle", "53", "--count", "4"};
  const auto FindWith = [&Find](const std::vector<std::string>& More) {
    std::vector<std::string> Args = Find;
    Args.insert(Args.end(), More.begin(), More.end());
    return Run(Args);
  };
  // 61 cm at 150 dpi is 61 / 2.54 × 150 = 3602.4, so 3602. 60.96 cm is 24 in exactly and must give
  // the full 3600, and half an inch at 32.5 dpi is 16.25, so 16.
  const struct {
    const char* Length;
    const char* Dpi;
    int Pixels;
  } Cases[] = {{"24in", "150", 3600},      {"61cm", "150", 3602},  {"610mm", "150", 3602},
               {"60.96cm", "150", 3600},   {"64in", "200", 12800}, {"162.56cm", "200", 12800},
               {"1625.6mm", "200", 12800}, {"2.5in", "72", 180},   {"0.5in", "32.5", 16}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Length) + " at " + C.Dpi + " dpi");
    // Both runs get --dpi, though the second does not need it for its limit: it adds the paper
    // columns, without which the outputs could not be equal.
    const TRun ByLength = FindWith({"--dpi", C.Dpi, "--max-side", C.Length});
    const TRun ByPixels = FindWith({"--dpi", C.Dpi, "--max-side", std::to_string(C.Pixels)});
    // Status and error text are compared as well, so a limit too small for any tile has to end
    // both runs in the same way.
    EXPECT_EQ(ByLength.Status, ByPixels.Status);
    EXPECT_EQ(ByLength.Out, ByPixels.Out);
    EXPECT_EQ(ByLength.Err, ByPixels.Err);
    const std::vector<std::string> Rows = Lines(ByLength.Out);
    for (std::size_t I = 1; I < Rows.size(); ++I) {
      const std::vector<std::string> F = Fields(Rows[I]);
      EXPECT_LE(std::max(std::stoi(F[1]), std::stoi(F[2])), C.Pixels) << Rows[I];
    }
  }
  // 640 x 480 has a 600 x 12800 tile at 53.13 degrees, 64 in down at 200
  // dpi: the limit keeps it, a pixel less does not.
  const auto HasTallTile = [](const TRun& R) { return R.Out.find("\t600\t12800\t") != std::string::npos; };
  // 162.56 / 2.54 × 200 is 12800, but in floating point such a product can come out a hair lower.
  // Rounded down from there it would be 12799, and the next line shows that this limit loses the
  // tile.
  EXPECT_TRUE(HasTallTile(FindWith({"--dpi", "200", "--max-side", "162.56cm"})));
  EXPECT_FALSE(HasTallTile(FindWith({"--dpi", "200", "--max-side", "12799"})));

  // The picture's own resolution: 5906 pixels a metre is 150.01 dpi, and
  // 24 in of it 3600.3 pixels.
  TBmpLayout Own;
  // 5906 × 0.0254 × 24 = 3600.30, rounded down to 3600, so the run with that number of pixels must
  // print the same rows.
  Own.XPixelsPerMetre = Own.YPixelsPerMetre = 5906;
  TTestBmp(640, 480, Own).WriteTo(Path("own.bmp"));
  const TRun ByLength = Run({"find", Path("own.bmp"), "--angle", "53", "--max-side", "24in"});
  ASSERT_EQ(ByLength.Status, 0) << ByLength.Err;
  EXPECT_EQ(ByLength.Out, Run({"find", Path("own.bmp"), "--angle", "53", "--max-side", "3600"}).Out);

  // At 150.01 dpi across and 300.00 down (11811 a metre), 24 in is 3600
  // px for widths and 7199 (7199.99) for heights.
  TBmpLayout Uneven;
  Uneven.XPixelsPerMetre = 5906;
  // 11811 × 0.0254 × 24 = 7199.986 falls short by more than a rounding error, so it does not count
  // as 7200. Widths and heights are limited apart, each by the resolution along its own side.
  Uneven.YPixelsPerMetre = 11811;
  TTestBmp(640, 480, Uneven).WriteTo(Path("uneven.bmp"));
  for (const char* Angle : {"53", "84", "10"}) {
    SCOPED_TRACE(std::string("at ") + Angle);
    const TRun R = Run({"find", Path("uneven.bmp"), "--angle", Angle, "--max-side", "24in", "--count", "6"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    const std::vector<std::string> Rows = Lines(R.Out);
    ASSERT_GT(Rows.size(), 1u);
    for (std::size_t I = 1; I < Rows.size(); ++I) {
      const std::vector<std::string> F = Fields(Rows[I]);
      EXPECT_LE(std::stoi(F[1]), 3600) << Rows[I];
      EXPECT_LE(std::stoi(F[2]), 7199) << Rows[I];
    }
    // The row checks alone would pass if find dropped too many tiles. Comparing the first row's
    // error, column 7, with the best tile of a full search shows that none nearer was left out.
    const double Nearest = NearestOfFamily(640, 480, std::stod(Angle),
                                           [](const TTileType& T) { return T.Width <= 3600 && T.Height <= 7199; });
    EXPECT_EQ(Fields(Rows[1])[7], TwoPlaces(Nearest));
  }
}

// --repeat keeps the tiles whose width (and height, given two lengths)
// goes a whole number of times into the length at the resolution, within
// half a pixel, and ranks them as ever: the first row is the nearest such
// tile of the whole family.
TEST_F(CommandLineTest, RepeatKeepsTheTilesThatGoIntoTheLength) {
  TBmpLayout Own;
  Own.XPixelsPerMetre = Own.YPixelsPerMetre = 5906;  // 150.01 dpi
  TTestBmp(640, 480, Own).WriteTo(Path("own.bmp"));
  const struct {
    const char* Name;
    int W, H;  // the picture's size
    std::vector<std::string> Args;
    // 24 in at 150 dpi is 3600 px; at 254 dpi a centimetre is exactly 100 px, so 12 x 256 cm is
    // 1200 x 25600. The picture's own resolution gives 3600.30, which still admits what divides
    // 3600 within the half pixel.
    double Across, Down;  // pixels; 0: any height
  } Cases[] = {
      {"24 in at 150 dpi",
       640,
       480,
       {"--size", "640x480", "--dpi", "150", "--repeat", "24in", "--count", "8"},
       3600,
       0},
      {"24 in at the picture's own", 640, 480, {"@own.bmp", "--repeat", "24in", "--count", "8"}, 24 * 5906 * 0.0254, 0},
      {"both ways in cm", 640, 480, {"--size", "640x480", "--dpi", "254", "--repeat", "12cmx256cm"}, 1200, 25600},
      {"both ways in mm", 640, 480, {"--size", "640x480", "--dpi", "254", "--repeat", "120mmx2560mm"}, 1200, 25600},
      {"in pixels", 640, 480, {"--size", "640x480", "--repeat", "1200x25600"}, 1200, 25600},
      {"widths of a small picture", 90, 60, {"--size", "90x60", "--dpi", "100", "--repeat", "6in"}, 600, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Args{"find", "--angle", "50"};
    for (const std::string& Arg : C.Args) Args.push_back(Arg.starts_with("@") ? Path(Arg.substr(1)) : Arg);
    const TRun R = Run(Args);
    ASSERT_EQ(R.Status, 0) << R.Err;
    const std::vector<std::string> Rows = Lines(R.Out);
    ASSERT_GT(Rows.size(), 1u);
    for (std::size_t I = 1; I < Rows.size(); ++I) {
      const std::vector<std::string> F = Fields(Rows[I]);
      EXPECT_TRUE(GoesInto(C.Across, std::stoi(F[1]))) << Rows[I];
      if (C.Down > 0) {
        EXPECT_TRUE(GoesInto(C.Down, std::stoi(F[2]))) << Rows[I];
      }
    }
    // The nearest tile of the family that goes into the lengths.
    const double Nearest = NearestOfFamily(C.W, C.H, 50, [&C](const TTileType& T) {
      // Without --max-side, find stays within 16384 px a side, so the search has to do the same;
      // otherwise it could come up with a nearer but larger tile that find rightly leaves out.
      return T.Width <= 16384 && T.Height <= 16384 && GoesInto(C.Across, T.Width) &&
             (C.Down == 0 || GoesInto(C.Down, T.Height));
    });
    EXPECT_EQ(Fields(Rows[1])[7], TwoPlaces(Nearest));
  }

  // Without --repeat the nearest is 50.07 degrees, 626 px wide, which goes
  // into 3600 px nearly six times (3756): --repeat 24in leaves it out.
  const TRun Any = Run({"find", "--size", "640x480", "--dpi", "150", "--angle", "50", "--count", "1"});
  EXPECT_EQ(Fields(Lines(Any.Out)[1])[1], "626");
  EXPECT_EQ(Run({"find", "--size", "640x480", "--dpi", "150", "--angle", "50", "--repeat", "24in"}).Out.find("\t626\t"),
            std::string::npos);
}

// A gap of N x M around every copy is the picture padded to (W + N) x
// (H + M): list and find with --gap print exactly what they print for a
// bare size of the padded picture (the path the tests above pin down), as
// text and as JSON, whatever the gap's colour; a gap of 0 is no gap.
TEST_F(CommandLineTest, GapListsAndFindsThePaddedPicture) {
  TTestBmp(100, 60, NoResolutionLayout()).WriteTo(Path("plain.bmp"));
  // Padded states the size worked out by hand: 100x60 with a gap of 10x5 is 110x65, and a single 7
  // counts for both sides, 107x67. The case of 16383x16384 with 1x0 lands on 16384 × 16384 =
  // 268435456 pixels, exactly the limit, which is still allowed.
  const struct {
    const char* Name;
    std::vector<std::string> Gapped, Padded;
  } Cases[] = {
      {"list of a size", {"list", "--size", "100x60", "--gap", "10x5"}, {"list", "--size", "110x65"}},
      {"list, one side for both", {"list", "--size", "100x60", "--gap", "7"}, {"list", "--size", "107x67"}},
      {"list of a picture as JSON",
       {"list", "@plain.bmp", "--json", "--gap=10x5"},
       {"list", "--json", "--size", "110x65"}},
      {"list below only, coloured",
       {"list", "--size", "60x100", "--gap", "0x40", "--gap-colour", "#ff0000"},
       {"list", "--size", "60x140"}},
      {"list at a resolution",
       {"list", "--size", "100x60", "--gap", "3x1", "--dpi", "150"},
       {"list", "--size", "103x61", "--dpi", "150"}},
      {"list up to the pixel limit",
       {"list", "--size", "16383x16384", "--gap", "1x0"},
       {"list", "--size", "16384x16384"}},
      {"list without a gap", {"list", "--size", "100x60", "--gap", "0"}, {"list", "--size", "100x60"}},
      {"find of a size",
       {"find", "--size", "100x60", "--gap", "10x5", "--angle", "30"},
       {"find", "--size", "110x65", "--angle", "30"}},
      {"find of a picture as JSON",
       {"find", "@plain.bmp", "--gap", "3x9", "--angle", "12.5", "--count", "20", "--json", "--gap-colour", "white"},
       {"find", "--size", "103x69", "--angle", "12.5", "--count", "20", "--json"}},
      {"find within a side",
       {"find", "--size", "100x60", "--gap", "25", "--angle", "71", "--max-side", "900"},
       {"find", "--size", "125x85", "--angle", "71", "--max-side", "900"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<std::string> Gapped;
    for (const std::string& Arg : Case.Gapped) Gapped.push_back(Arg.starts_with("@") ? Path(Arg.substr(1)) : Arg);
    const TRun WithGap = Run(Gapped), Padded = Run(Case.Padded);
    ASSERT_EQ(WithGap.Status, 0) << WithGap.Err;
    ASSERT_EQ(Padded.Status, 0) << Padded.Err;
    EXPECT_EQ(WithGap.Err, "");
    // Makes sure that there are rows at all, so that the comparison below cannot pass on two empty
    // results.
    EXPECT_GT(Lines(Padded.Out).size(), 1u);
    EXPECT_EQ(WithGap.Out, Padded.Out);
  }
}

// The picture padded by hand: its Width x Height pixels, Pixel(X, Y), then
// Right columns and Below rows of Colour, in pixels as wide as Wide says.
TPixelBuffer PaddedByHand(int Width, int Height, int Right, int Below, bool Wide, std::uint64_t Colour,
                          const std::function<std::uint64_t(int, int)>& Pixel) {
  // The gap lies to the right and below, so the picture keeps its place at the top left. Colour
  // has to come in the pixel format that Wide selects, 64 bits or 32.
  TPixelBuffer Padded(Width + Right, Height + Below, Wide);
  for (int Y = 0; Y < Padded.Height(); ++Y)
    for (int X = 0; X < Padded.Width(); ++X) {
      // The bounds are tested before Pixel is called, so the callback is never asked for a point
      // outside the picture.
      const std::uint64_t Value = X < Width && Y < Height ? Pixel(X, Y) : Colour;
      if (Wide)
        Padded.SetWidePixel(X, Y, Value);
      else
        Padded.SetPixel(X, Y, static_cast<std::uint32_t>(Value));
    }
  return Padded;
}

// Tiles with a gap, written by the program and read back by netpbm, equal
// the reference render of the picture padded by hand in the test: a
// transparent gap (the default, and by name), a translucent and an
// opaque colour, on 8-bit pictures and on 16-bit ones (whose gap is each
// 8-bit value times 257), listed entries by ID, a tile of the family by
// --mag, --lap and --type, the seamless map, PNG and TIFF. The colours'
// 16-bit forms are worked out by hand.
TEST_F(CommandLineTest, TilesWithAGapEqualTheReferenceRenderOfThePaddedPicture) {
  const TTestBmp Bmp(23, 14, 24);
  Bmp.WriteTo(Path("pic.bmp"));
  const TPixelBuffer Eight = Bmp.Expected();
  WriteFile(Path("deep.png"), DeepPng(14, 11, 6));
  WriteFile(Path("deep-rgb.png"), DeepPng(13, 9, 2));
  const auto Deep = [](bool Alpha) {
    return [Alpha](int X, int Y) {
      // Packs four 16-bit samples with alpha highest, then the three colours, and FFFF for a
      // picture without alpha. The samples are widened before the shift; moving a 16-bit value by
      // 48 as an int would be undefined.
      return std::uint64_t{Alpha ? DeepSample(X, Y, 3) : std::uint16_t{0xFFFF}} << 48 |
             std::uint64_t{DeepSample(X, Y, 0)} << 32 | std::uint64_t{DeepSample(X, Y, 1)} << 16 | DeepSample(X, Y, 2);
    };
  };
  // The option writes alpha last and the pixel holds it first: #336699cc is CC336699 at 8 bits. At
  // 16 bits each byte is multiplied by 257, which repeats it: 33 becomes 3333, so the pixel is
  // CCCC333366669999. Alpha is true where the picture or the gap is not fully opaque, and the
  // extension in Tile selects PNG or TIFF.
  const struct TCase {
    const char* Name;
    const char* Picture;
    int Width, Height;
    bool Wide;
    std::function<std::uint64_t(int, int)> Pixel;
    std::vector<std::string> Gap;  // the options
    int Right, Below;
    std::uint64_t Colour;  // of the picture's width of pixel
    const char* Tile;
    bool Alpha;  // whether the tile file holds alpha
  } Cases[] = {
      {"8-bit, transparent by default",
       "pic.bmp",
       23,
       14,
       false,
       [&](int X, int Y) { return Eight.Pixel(X, Y); },
       {"--gap", "5x3"},
       5,
       3,
       0,
       "tile.png",
       true},
      {"8-bit, translucent",
       "pic.bmp",
       23,
       14,
       false,
       [&](int X, int Y) { return Eight.Pixel(X, Y); },
       {"--gap", "4", "--gap-colour", "#336699cc"},
       4,
       4,
       0xCC336699,
       "tile.png",
       true},
      {"8-bit, opaque, right only, TIFF",
       "pic.bmp",
       23,
       14,
       false,
       [&](int X, int Y) { return Eight.Pixel(X, Y); },
       {"--gap-colour", "#FFA07A", "--gap", "9x0"},
       9,
       0,
       0xFFFFA07A,
       "tile.tif",
       false},
      {"8-bit, white below only",
       "pic.bmp",
       23,
       14,
       false,
       [&](int X, int Y) { return Eight.Pixel(X, Y); },
       {"--gap", "0x30", "--gap-colour", "white"},
       0,
       30,
       0xFFFFFFFF,
       "tile.png",
       false},
      {"16-bit, translucent",
       "deep.png",
       14,
       11,
       true,
       Deep(true),
       {"--gap", "6x2", "--gap-colour", "#336699cc"},
       6,
       2,
       0xCCCC333366669999,
       "tile.png",
       true},
      {"16-bit opaque picture, transparent gap, TIFF",
       "deep-rgb.png",
       13,
       9,
       true,
       Deep(false),
       {"--gap", "3", "--gap-colour", "transparent"},
       3,
       3,
       0,
       "tile.tif",
       true},
      {"16-bit, black",
       "deep-rgb.png",
       13,
       9,
       true,
       Deep(false),
       {"--gap", "2x5", "--gap-colour", "black"},
       2,
       5,
       0xFFFF000000000000,
       "tile.png",
       false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPixelBuffer Padded =
        PaddedByHand(Case.Width, Case.Height, Case.Right, Case.Below, Case.Wide, Case.Colour, Case.Pixel);
    // IDs and family numbers refer to the padded size, not to the picture's, so list and family
    // are made from the buffer that includes the gap.
    TTileTypeList List;
    List.MakeTileTypes(Padded.Width(), Padded.Height());
    const TTileFamily Family(Padded.Width(), Padded.Height());
    // Pairs the options for one tile with the type and the map that the reference should use, so
    // the expected tile does not depend on how the tool reads those options.
    const struct {
      std::vector<std::string> Choice;
      TTileType Type;
      TMapKind Kind;
    } Choices[] = {
        {{"--id", "0"}, List[0].Type, TMapKind::Literal},
        {{"--id", "5"}, List[5].Type, TMapKind::Literal},
        {{"--id", List[List.Count() - 1].IdText}, List[List.Count() - 1].Type, TMapKind::Literal},
        {{"--id", "2", "--seamless"}, List[2].Type, TMapKind::Seamless},
        {{"--mag", "3", "--lap", "1", "--type", "6"}, Family.Candidate(3, 1, 6), TMapKind::Literal},
    };
    for (const auto& Choice : Choices) {
      SCOPED_TRACE(Choice.Choice[0] + " " + Choice.Choice[1]);
      std::vector<std::string> Args{"render", Path(Case.Picture), "-o", Path(Case.Tile)};
      Args.insert(Args.end(), Case.Gap.begin(), Case.Gap.end());
      Args.insert(Args.end(), Choice.Choice.begin(), Choice.Choice.end());
      const TRun R = Run(Args);
      ASSERT_EQ(R.Status, 0) << R.Err;
      TPixelBuffer Expected;
      RenderTileReference(Choice.Type, Padded, Expected, Choice.Kind);
      const std::optional<TReferencePicture> Read = ReadWithNetpbm(Path(Case.Tile), Case.Alpha);
      ASSERT_TRUE(Read) << "netpbm could not read " << Case.Tile;
      ASSERT_EQ(Read->Width, Expected.Width());
      ASSERT_EQ(Read->Height, Expected.Height());
      // A file that stored a 16-bit picture at 8 bits would still look right, so the depth is
      // checked before any sample.
      ASSERT_EQ(Read->MaxValue, Case.Wide ? 65535 : 255);
      int Wrong = 0, InGap = 0;
      for (int Y = 0; Y < Expected.Height(); ++Y)
        for (int X = 0; X < Expected.Width(); ++X) {
          const std::uint64_t Want = Case.Wide ? Expected.WidePixel(X, Y) : Expected.Pixel(X, Y);
          InGap += Want == Case.Colour;
          // Samples 0 to 2 are the colours and 3 is alpha. At 8 bits their shifts are 16, 8, 0 and
          // 24, at 16 bits 32, 16, 0 and 48, and the mask keeps one sample.
          const int Bits = Case.Wide ? 16 : 8;
          for (int S = 0; S < 4; ++S)
            Wrong += Read->Sample(X, Y, S) != (Want >> (S == 3 ? 3 * Bits : (2 - S) * Bits) & ((1u << Bits) - 1));
        }
      // Differences are counted and reported once for each tile, rather than one failure for each
      // sample.
      EXPECT_EQ(Wrong, 0);
      // The tile shows the gap, not only the picture.
      EXPECT_GT(InGap, 0);
    }
  }
}

// A gap that takes the picture beyond the size limits (65535 a side, 2^28
// pixels) is refused before anything is read or written: one line, the
// usage error's status.
TEST_F(CommandLineTest, AGapBeyondTheSizeLimitsIsRefusedInOneLine) {
  TTestBmp(100, 60, 24).WriteTo(Path("pic.bmp"));
  // Two separate limits. 100 + 65436 = 65536 is one over the side limit, as is 60 + 65476. 30100 x
  // 30060 passes on both sides but holds 904806000 pixels, and 16384 x 16385 is over the pixel
  // limit by a single row.
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {"render, a side",
       {"render", "@pic.bmp", "--id", "0", "--gap", "65436x0", "-o", "@out.bmp"},
       "--gap 65436x0: the 100x60 picture padded by it is too large: 65536 × 60 pixels, a side may be at most 65535"},
      {"render --all, the pixels",
       {"render", "@pic.bmp", "--all", "--gap", "30000", "-o", "@tiles"},
       "--gap 30000x30000: the 100x60 picture padded by it is too large: 30100 × 30060 pixels is over the limit of "
       "268435456 pixels"},
      {"list of a size, the pixels",
       {"list", "--size", "16384x16384", "--gap", "0x1"},
       "--gap 0x1: the 16384x16384 picture padded by it is too large: 16384 × 16385 pixels is over the limit"},
      {"find of a picture, a side",
       {"find", "@pic.bmp", "--angle", "3", "--gap", "0x65476"},
       "--gap 0x65476: the 100x60 picture padded by it is too large: 100 × 65536 pixels, a side may be at most"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFile(Path("out.bmp"), "the old tile");
    std::vector<std::string> Args;
    for (const std::string& Arg : Case.Args) Args.push_back(Arg.starts_with("@") ? Path(Arg.substr(1)) : Arg);
    const TRun R = Run(Args);
    // The status is that of a usage error, yet there is one line and no hint at the help, unlike
    // the refused arguments in BadInputGivesOneClearLineAndLeavesTheOutputAlone.
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err.rfind(std::string("skewpave-cli: ") + Case.Message, 0), 0u) << R.Err;
    EXPECT_EQ(Lines(R.Err).size(), 1u) << R.Err;
    EXPECT_EQ(ReadFile(Path("out.bmp")), "the old tile");
    // The folder for --all must not even be created, since the size is refused before any work
    // begins.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("tiles"))));
  }
}

// render --all with a gap writes the entries of the padded picture, named
// by their IDs in its list, and --max-seam and --max-pixels choose among
// them by the padded picture's seams and sizes.
TEST_F(CommandLineTest, AllWithAGapWritesThePaddedPicturesEntries) {
  const TTestBmp Bmp(13, 9, 24);
  Bmp.WriteTo(Path("pic.bmp"));
  TTileTypeList List;
  // 13 + 3 by 9 + 2: the list of the padded picture, whose IDs go into the file names.
  List.MakeTileTypes(16, 11);
  const TRun R = Run({"render", Path("pic.bmp"), "--all", "--gap", "3x2", "--gap-colour", "#102030", "--max-pixels",
                      "1500", "--max-seam", "0.4", "-o", Path("tiles"), "--format", "png"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  QStringList Wanted;
  // Repeats the choice by hand: both limits are inclusive, the pixels count the tile's area, and
  // the seam has to stay within 0.4 along both axes. TTileSeam gets the padded size, because the
  // seams depend on it.
  for (const TTileTypeEntry& Entry : List.All())
    if (static_cast<long long>(Entry.Type.Width) * Entry.Type.Height <= 1500 &&
        TTileSeam(Entry.Type, 16, 11).DriftX() <= 0.4L && TTileSeam(Entry.Type, 16, 11).DriftY() <= 0.4L)
      Wanted << QString::fromStdString(TCommandLine::TileFileName(Entry, TTileFormat::Png));
  // Were no entry to pass, an empty folder would satisfy the comparison below.
  ASSERT_FALSE(Wanted.isEmpty());
  QStringList Written = QDir(QString::fromStdString(Path("tiles"))).entryList(QDir::Files);
  // The list runs by ID and the folder listing by name, so both are sorted the same way before
  // they are compared.
  Wanted.sort();
  Written.sort();
  EXPECT_EQ(Written, Wanted);
}

// JPEG holds no alpha: a tile with a gap of a colour given is laid over
// that colour, so that its file is the one cjpeg makes, at the same
// quality and full colour resolution, of the reference render of the
// picture padded by hand with the colour made opaque; djpeg decodes both
// to the same pixels.
TEST_F(CommandLineTest, JpegTilesWithAGapAreLaidOverItsColour) {
  const std::string Djpeg = FindTool("djpeg"), Cjpeg = FindTool("cjpeg");
  // Without the two programs there is nothing to compare with, so the test fails rather than
  // passing unproved.
  ASSERT_FALSE(Djpeg.empty() || Cjpeg.empty()) << "djpeg and cjpeg are not installed";
  const TTestBmp Bmp(23, 14, 24);
  Bmp.WriteTo(Path("pic.bmp"));
  const TPixelBuffer Picture = Bmp.Expected();
  // The gap colour is made opaque here, FF in front, and serves both colours below: #20c06080
  // loses its translucency in a JPEG and must give the same tile as #20C060.
  const TPixelBuffer Padded = PaddedByHand(23, 14, 6, 4, false, 0xFF20C060,
                                           [&](int X, int Y) { return std::uint64_t{Picture.Pixel(X, Y)}; });
  TTileTypeList List;
  // 23 + 6 by 14 + 4, the size of the padded picture.
  List.MakeTileTypes(29, 18);
  for (const char* Colour : {"#20c06080", "#20C060"}) {
    SCOPED_TRACE(Colour);
    const TRun R = Run({"render", Path("pic.bmp"), "--gap", "6x4", "--gap-colour", Colour, "--id", "1", "--quality",
                        "90", "-o", Path("tile.jpg")});
    ASSERT_EQ(R.Status, 0) << R.Err;
    TPixelBuffer Expected;
    RenderTileReference(List[1].Type, Padded, Expected);
    // A binary PPM: width, height and the highest value as text, then three bytes a pixel in the
    // order red, green, blue. The shifts 16, 8 and 0 pick those and drop the alpha.
    std::string Ppm = "P6\n" + std::to_string(Expected.Width()) + " " + std::to_string(Expected.Height()) + "\n255\n";
    for (int Y = 0; Y < Expected.Height(); ++Y)
      for (int X = 0; X < Expected.Width(); ++X)
        for (const int Shift : {16, 8, 0}) Ppm += static_cast<char>(Expected.Pixel(X, Y) >> Shift & 0xFF);
    WriteFile(Path("expected.ppm"), Ppm);
    // The 1x1 sampling keeps the colour at full resolution; with cjpeg's usual subsampling the
    // decoded pixels would differ even at equal quality.
    ASSERT_TRUE(RunTool({Cjpeg, "-quality", "90", "-sample", "1x1", "-outfile", Path("cjpeg.jpg"),
                         Path("expected.ppm")}));
    // Both files are decoded by the same program and the pixels compared, so differences in the
    // JPEG headers, such as the resolution, do not matter.
    const std::optional<std::string> Ours = RunTool({Djpeg, "-pnm", Path("tile.jpg")});
    const std::optional<std::string> Theirs = RunTool({Djpeg, "-pnm", Path("cjpeg.jpg")});
    ASSERT_TRUE(Ours && Theirs);
    EXPECT_TRUE(*Ours == *Theirs) << "the pixels differ from cjpeg's";
  }
}

}  // namespace
