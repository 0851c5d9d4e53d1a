// skewpave-cli as command-line image tools are used: option forms, each
// command's help, the output format told by the name or refused, what
// --all writes, quiet runs, JSON member order, interrupts; and the window
// program's arguments without a display.

#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "cli/CommandLine.h"
#include "geometry/TileTypeList.h"
#include "picture/PictureFile.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"
#include "tests/support/WaitFor.h"

using namespace skewpave;

namespace {

struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

class CommandLineOptionsTest : public testing::Test {
 protected:
  void SetUp() override { TTestBmp(100, 60, 24).WriteTo(Path("pic.bmp")); }

  std::string Path(const std::string& Name) const { return Dir.filePath(QString::fromStdString(Name)).toStdString(); }

  // Starts rendering every entry of big.bmp into Folder.
  bool StartRenderAll(QProcess& Cli, const QString& Folder) const {
    Cli.start(QStringLiteral(SKEWPAVE_CLI), {QStringLiteral("render"), QString::fromStdString(Path("big.bmp")),
                                             QStringLiteral("--all"), QStringLiteral("-o"), Folder});
    return Cli.waitForStarted();
  }

  // "@x" in Args, alone or after "--opt=" or "-o", stands for the file x
  // in the test folder.
  TRun Run(const std::vector<std::string>& Args, bool Terminal = false) const {
    std::vector<std::string> Given;
    for (const std::string& Arg : Args) {
      const std::size_t At = Arg.find('@');
      Given.push_back(At == std::string::npos ? Arg : Arg.substr(0, At) + Path(Arg.substr(At + 1)));
    }
    std::ostringstream Out, Err;
    const int Status = TCommandLine("", Terminal).Run(Given, Out, Err);
    return {Status, Out.str(), Err.str()};
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> Names;
    for (const QString& Name : QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name))
      Names.push_back(Name.toStdString());
    return Names;
  }

  QTemporaryDir Dir;
};

// The real program, its exit status (-1 if it did not end normally) and
// its output.
TRun RunProgram(const QString& Program, const QStringList& Args, const QProcessEnvironment& Environment = {}) {
  QProcess Process;
  if (!Environment.isEmpty()) Process.setProcessEnvironment(Environment);
  Process.start(Program, Args);
  if (!Process.waitForFinished(60000)) return {-1, "", "did not finish"};
  return {Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1,
          Process.readAllStandardOutput().toStdString(), Process.readAllStandardError().toStdString()};
}

}  // namespace

// Every way GNU tools take an option gives the same tile; "--" lets a
// picture whose name starts with a dash through.
TEST_F(CommandLineOptionsTest, OptionsTakeTheirValuesEitherWayAnywhere) {
  ASSERT_EQ(Run({"render", "@pic.bmp", "--id", "3", "-o", "@a.bmp"}).Status, 0);
  const std::string Expected = ReadFile(Path("a.bmp"));
  const std::vector<std::vector<std::string>> Forms = {
      {"render", "@pic.bmp", "--id=3", "--output=@b.bmp"},
      {"render", "--id", "3", "-o", "@b.bmp", "@pic.bmp"},
      {"render", "-o@b.bmp", "@pic.bmp", "--id=3"},
      {"render", "--output", "@b.bmp", "--id", "3", "--", "@pic.bmp"},
      {"-q", "render", "@pic.bmp", "--id=3", "--out", "@b.bmp"},  // an unambiguous prefix
  };
  for (const auto& Form : Forms) {
    std::remove(Path("b.bmp").c_str());
    const TRun R = Run(Form);
    EXPECT_EQ(R.Status, 0) << Form[1] << " " << R.Err;
    EXPECT_EQ(ReadFile(Path("b.bmp")), Expected) << Form[1];
  }
  QFile::copy(QString::fromStdString(Path("pic.bmp")), QString::fromStdString(Path("-dash.bmp")));
  const QString Before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Dir.path()));
  const TRun Dash = Run({"list", "--json", "--", "-dash.bmp"});
  const TRun Option = Run({"list", "-dash.bmp"});
  QDir::setCurrent(Before);
  EXPECT_EQ(Dash.Status, 0) << Dash.Err;
  EXPECT_EQ(Option.Status, 2) << "without --, the name is an option";
}

// Each command's --help prints its own usage to standard output; an
// unknown option, a missing value or a value given to a flag is named.
TEST_F(CommandLineOptionsTest, HelpAndBadOptionsAreNamed) {
  const struct {
    std::vector<std::string> Args;
    const char* Usage;
  } Helps[] = {{{"list", "--help"}, "Usage: skewpave-cli list"},
               {{"render", "-h"}, "Usage: skewpave-cli render"},
               {{"find", "--angle", "x", "--help"}, "Usage: skewpave-cli find"},
               {{"-h"}, "skewpave-cli COMMAND --help"}};
  for (const auto& H : Helps) {
    const TRun R = Run(H.Args);
    EXPECT_EQ(R.Status, 0) << H.Usage;
    EXPECT_EQ(R.Out.rfind(H.Usage, 0) == 0 || R.Out.find(H.Usage) != std::string::npos, true) << R.Out;
    EXPECT_TRUE(R.Err.empty()) << R.Err;
  }
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Bad[] = {
      {{"list", "--jsn", "@pic.bmp"}, "skewpave-cli: list: unknown option '--jsn'"},
      {{"list", "-x", "@pic.bmp"}, "skewpave-cli: list: unknown option '-x'"},
      {{"render", "@pic.bmp", "-o"}, "skewpave-cli: render: option '-o' needs a value"},
      {{"render", "@pic.bmp", "--id"}, "skewpave-cli: render: option '--id' needs a value"},
      {{"find", "@pic.bmp", "--angle=3", "--json=yes"}, "skewpave-cli: find: option '--json' takes no value"},
      {{"render", "@pic.bmp", "--m=2", "-o", "@t.bmp"}, "skewpave-cli: render: unknown option '--m'"},  // ambiguous
      {{"--bogus"}, "skewpave-cli: unknown option '--bogus'"},
  };
  for (const auto& B : Bad) {
    const TRun R = Run(B.Args);
    EXPECT_EQ(R.Status, 2) << B.Message;
    EXPECT_EQ(R.Err.rfind(B.Message, 0), 0u) << R.Err;
    EXPECT_TRUE(R.Out.empty());
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"pic.bmp"});
}

// The name's extension decides the format, --format overrides it, and any
// other extension is refused before anything is written.
TEST_F(CommandLineOptionsTest, TheNameOrFormatDecidesTheFormat) {
  const struct {
    std::vector<std::string> Args;
    const char* File;
    const char* Magic;  // the file's first bytes, or "" when refused
  } Cases[] = {
      {{"-o", "@t.jpg"}, "t.jpg", "\xFF\xD8\xFF"},
      {{"-o", "@t.JPEG"}, "t.JPEG", "\xFF\xD8\xFF"},
      {{"-o", "@t.webp"}, "t.webp", "RIFF"},
      {{"-o", "@t.png", "--format", "webp"}, "t.png", "RIFF"},
      {{"-o", "@t.png", "--format", "JPEG"}, "t.png", "\xFF\xD8\xFF"},
      {{"-o", "@t.gif"}, "t.gif", ""},
      {{"-o", "@t.jpe"}, "t.jpe", ""},
      {{"-o", "@t.jpg", "--format", "png"}, "t.jpg", "\x89PNG"},
      {{"-o", "@t.png", "--format=bmp"}, "t.png", "BM"},
      {{"-o", "@t.PNG"}, "t.PNG", "\x89PNG"},
      {{"-o", "@t.Bmp"}, "t.Bmp", "BM"},
      {{"-o", "@t.tif"}, "t.tif", "II*"},
      {{"-o", "@t.TIFF"}, "t.TIFF", "II*"},
      {{"-o", "@t.png", "--format", "tiff"}, "t.png", "II*"},
      {{"-o", "@tile"}, "tile", "BM"},
      {{"-o", "@t.bmp", "--format", "gif"}, "t.bmp", ""},
  };
  for (const auto& C : Cases) {
    std::vector<std::string> Args = {"render", "@pic.bmp", "--id", "0"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const TRun R = Run(Args);
    const std::string Magic = C.Magic;
    if (Magic.empty()) {
      EXPECT_EQ(R.Status, 2) << C.File;
      EXPECT_NE(R.Err.find(std::string(C.Args.size() > 2 ? "--format takes png, tiff, bmp, webp or jpeg"
                                                         : "written as PNG (.png), TIFF (.tif, .tiff), BMP (.bmp), "
                                                           "WebP (.webp) or JPEG (.jpg, .jpeg)")),
                std::string::npos)
          << R.Err;
      EXPECT_TRUE(ReadFile(Path(C.File)).empty()) << C.File << " must not be written";
    } else {
      EXPECT_EQ(R.Status, 0) << C.File << R.Err;
      EXPECT_EQ(ReadFile(Path(C.File)).substr(0, Magic.size()), Magic) << C.File;
    }
  }
  // Standard output takes --format too.
  const TRun Png = RunProgram(QStringLiteral(SKEWPAVE_CLI), {QStringLiteral("render"), QString::fromStdString(Path("pic.bmp")),
                                                            QStringLiteral("--id=0"), QStringLiteral("--format=png"),
                                                            QStringLiteral("-o"), QStringLiteral("-")});
  EXPECT_EQ(Png.Status, 0) << Png.Err;
  EXPECT_EQ(Png.Out.substr(0, 4), "\x89PNG");
}

// --all: PNG tiles with --format png, the entries --max-seam and
// --max-pixels let through (of 100 x 60, only the eight 36.9 degree
// variants have no seam), no standard output, progress from 1 of N to N
// of N.
TEST_F(CommandLineOptionsTest, AllChoosesItsFormatAndEntries) {
  TTileTypeList List;
  List.MakeTileTypes(100, 60);
  const TRun Exact = Run({"render", "@pic.bmp", "--all", "--max-seam", "0.05", "--format", "png", "-o", "@exact"}, true);
  ASSERT_EQ(Exact.Status, 0) << Exact.Err;
  const QStringList Written = QDir(Dir.filePath(QStringLiteral("exact"))).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(Written.size(), 8);
  for (const QString& Name : Written) {
    EXPECT_TRUE(Name.contains(QStringLiteral("-400x75-")) || Name.contains(QStringLiteral("-75x400-"))) << Name.toStdString();
    EXPECT_TRUE(Name.endsWith(QStringLiteral(".png")));
  }
  EXPECT_NE(Exact.Err.find("rendering 1 of 8 "), std::string::npos) << Exact.Err;
  EXPECT_NE(Exact.Err.find("rendering 8 of 8 "), std::string::npos);

  long long Small = 0;
  for (const TTileTypeEntry& E : List.All()) Small += static_cast<long long>(E.Type.Width) * E.Type.Height <= 20000;
  ASSERT_EQ(Run({"render", "@pic.bmp", "--all", "--max-pixels=20000", "-o", "@small"}).Status, 0);
  EXPECT_EQ(QDir(Dir.filePath(QStringLiteral("small"))).entryList(QDir::Files).size(), Small);

  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Bad[] = {
      {{"render", "@pic.bmp", "--all", "-o", "-"}, "not to standard output"},
      {{"render", "@pic.bmp", "--id", "0", "--max-seam", "1", "-o", "@t.bmp"}, "choose among the tiles of --all"},
      {{"render", "@pic.bmp", "--all", "--max-seam", "-1", "-o", "@x"}, "--max-seam takes"},
      {{"render", "@pic.bmp", "--all", "--max-pixels", "0", "-o", "@x"}, "--max-pixels takes"},
  };
  for (const auto& B : Bad) {
    const TRun R = Run(B.Args);
    EXPECT_EQ(R.Status, 2) << B.Message;
    EXPECT_NE(R.Err.find(B.Message), std::string::npos) << R.Err;
  }
  EXPECT_FALSE(QDir(Dir.filePath(QStringLiteral("-"))).exists());
  EXPECT_FALSE(QDir(Dir.filePath(QStringLiteral("x"))).exists());
}

// -q silences warnings and progress but not errors.
TEST_F(CommandLineOptionsTest, QuietKeepsOnlyErrors) {
  const std::string Jpeg = TestJpeg(64, 48);
  WriteFile(Path("cut.jpg"), Jpeg.substr(0, Jpeg.size() / 2));
  const TRun Loud = Run({"list", "@cut.jpg"});
  ASSERT_EQ(Loud.Status, 0) << Loud.Err;
  EXPECT_NE(Loud.Err.find("warning"), std::string::npos) << "the fixture must load with a warning";
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"list", "-q", "@cut.jpg"}, {"-q", "list", "@cut.jpg"}, {"list", "--quiet", "@cut.jpg"}}) {
    const TRun R = Run(Args);
    EXPECT_EQ(R.Status, 0);
    EXPECT_TRUE(R.Err.empty()) << R.Err;
    EXPECT_EQ(R.Out, Loud.Out);
  }
  EXPECT_TRUE(Run({"render", "@pic.bmp", "--all", "-q", "-o", "@q"}, true).Err.empty());
  const TRun Error = Run({"render", "-q", "@gone.bmp", "--id", "0", "-o", "@t.bmp"});
  EXPECT_EQ(Error.Status, 1);
  EXPECT_NE(Error.Err.find("gone.bmp"), std::string::npos);
}

// list --json: members in the columns' order, id first, the angle also in
// full precision.
TEST_F(CommandLineOptionsTest, JsonMembersFollowTheColumns) {
  const TRun R = Run({"list", "--json", "--size", "100x60"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  const std::vector<std::string> Order = {"\"id\"", "\"angle\"", "\"angle_degrees\"", "\"width\"", "\"height\"",
                                          "\"mag\"", "\"lap\"",   "\"type\"",          "\"seam\"",  "\"seam_x\"",
                                          "\"seam_y\""};
  const std::string First = R.Out.substr(0, R.Out.find('}'));
  std::size_t At = 0;
  for (const std::string& Key : Order) {
    const std::size_t Next = First.find(Key + ":", At);
    ASSERT_NE(Next, std::string::npos) << Key << " missing or out of order in " << First;
    At = Next;
  }
  const QJsonArray Entries = QJsonDocument::fromJson(QByteArray::fromStdString(R.Out)).array();
  ASSERT_EQ(Entries.size(), 132);
  const QJsonObject E = Entries[0].toObject();
  EXPECT_EQ(E[QStringLiteral("angle")].toDouble(), 18.4);
  // The 100 x 60 entry 0 turns by half of arcsin 0.6: 18.43494882...
  EXPECT_NEAR(E[QStringLiteral("angle_degrees")].toDouble(), 18.434948822922010, 1e-12);
  EXPECT_EQ(E[QStringLiteral("seam")].toDouble(), std::max(E[QStringLiteral("seam_x")].toDouble(),
                                                           E[QStringLiteral("seam_y")].toDouble()));

  // The sizes on paper come last, as their columns do, in list and find.
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"list", "--json", "--size", "100x60", "--dpi", "300"},
        std::vector<std::string>{"find", "--json", "--size", "100x60", "--angle", "20", "--dpi", "300", "--units",
                                 "cm"}}) {
    const TRun Sized = Run(Args);
    ASSERT_EQ(Sized.Status, 0) << Sized.Err;
    const std::string Unit = Args[0] == "list" ? "in" : "cm";
    const std::string Row = Sized.Out.substr(0, Sized.Out.find('}'));
    const std::size_t Last = Row.find(Args[0] == "list" ? "\"seam_y\":" : "\"id\":");
    const std::size_t Width = Row.find("\"width_" + Unit + "\":"), Height = Row.find("\"height_" + Unit + "\":");
    ASSERT_NE(Width, std::string::npos) << Row;
    ASSERT_NE(Height, std::string::npos) << Row;
    EXPECT_LT(Last, Width) << Row;
    EXPECT_LT(Width, Height) << Row;
    EXPECT_EQ(Row.find(',', Height), std::string::npos) << Row;
  }
}

// SIGINT, SIGTERM and SIGHUP while --all writes: the tile being written
// takes its temporary file with it, the file of a tile not yet reached
// keeps its old bytes, and the status is the shell's for the signal.
TEST_F(CommandLineOptionsTest, InterruptLeavesNothingHalfWritten) {
  TTestBmp(640, 480, 24).WriteTo(Path("big.bmp"));
  TTileTypeList List;
  List.MakeTileTypes(640, 480);
  for (int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(Signal);
    const QString Folder = Dir.filePath(QStringLiteral("all-%1").arg(Signal));
    ASSERT_TRUE(QDir().mkpath(Folder));
    const std::string Last = Folder.toStdString() + "/" + TCommandLine::TileFileName(List[List.Count() - 1]);
    WriteFile(Last, "the old tile");
    QProcess Cli;
    ASSERT_TRUE(StartRenderAll(Cli, Folder));
    // Wait until the program has a file of the folder open: a write is
    // under way, whether or not its file has a name yet.
    const std::string Pid = std::to_string(Cli.processId());
    ASSERT_TRUE(WaitFor([&] { return HoldsFileIn(Pid, Folder.toStdString()); }));
    kill(static_cast<pid_t>(Cli.processId()), Signal);
    ASSERT_TRUE(Cli.waitForFinished(60000));
    EXPECT_EQ(Cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Cli.exitCode(), 128 + Signal);
    EXPECT_TRUE(QDir(Folder).entryList({QStringLiteral(".skewpave-*")}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(ReadFile(Last), "the old tile");
  }
}

// Killed outright in the middle of a write, the program leaves nothing in
// the folder for good: the file it writes has no name until it is whole,
// and the name it then has for a moment, should the kill fall there, is
// removed by the next write into that folder. Each round kills at a later
// write of the --all run.
TEST_F(CommandLineOptionsTest, KilledWriteLeavesNothingBehind) {
  TTestBmp(640, 480, 24).WriteTo(Path("big.bmp"));
  const QString Folder = Dir.filePath(QStringLiteral("killed"));
  ASSERT_TRUE(QDir().mkpath(Folder));
  WriteFile(Folder.toStdString() + "/kept.bmp", "the old tile");
  const auto Hidden = [&] {
    return QDir(Folder).entryList({QStringLiteral(".skewpave-*")}, QDir::Files | QDir::Hidden);
  };
  for (int Round = 1; Round <= 3; ++Round) {
    SCOPED_TRACE(Round);
    QProcess Cli;
    ASSERT_TRUE(StartRenderAll(Cli, Folder));
    const std::string Pid = std::to_string(Cli.processId());
    int Seen = 0;
    bool Was = false;
    ASSERT_TRUE(WaitFor([&] {
      const bool Now = HoldsFileIn(Pid, Folder.toStdString());
      Seen += Now && !Was;
      Was = Now;
      return Seen == Round && Now;
    }));
    kill(static_cast<pid_t>(Cli.processId()), SIGKILL);
    ASSERT_TRUE(Cli.waitForFinished(60000));
    EXPECT_EQ(Cli.exitStatus(), QProcess::CrashExit);
    for (const QString& Left : Hidden())
      EXPECT_TRUE(Left.startsWith(QStringLiteral(".skewpave-%1-").arg(Cli.processId()))) << Left.toStdString();
    EXPECT_EQ(ReadFile(Folder.toStdString() + "/kept.bmp"), "the old tile");
  }
  const TRun Next = RunProgram(QStringLiteral(SKEWPAVE_CLI),
                               {QStringLiteral("render"), QString::fromStdString(Path("big.bmp")), QStringLiteral("--id"),
                                QStringLiteral("0"), QStringLiteral("-o"), Folder + QStringLiteral("/next.bmp")});
  EXPECT_EQ(Next.Status, 0) << Next.Err;
  EXPECT_EQ(Hidden(), QStringList());
}

// The window program reads its arguments before it needs a display.
TEST(WindowProgramArguments, WorkWithoutADisplay) {
  QProcessEnvironment NoDisplay = QProcessEnvironment::systemEnvironment();
  for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) NoDisplay.remove(QString::fromLatin1(Name));
  const QString App = QStringLiteral(SKEWPAVE_APP);
  const TRun Help = RunProgram(App, {QStringLiteral("--help")}, NoDisplay);
  EXPECT_EQ(Help.Status, 0);
  EXPECT_NE(Help.Out.find("[PICTURE]"), std::string::npos) << Help.Out;
  const TRun Version = RunProgram(App, {QStringLiteral("-v")}, NoDisplay);
  EXPECT_EQ(Version.Status, 0);
  EXPECT_EQ(Version.Out.rfind("Skewpave ", 0), 0u) << Version.Out;
  for (const QStringList& Bad : {QStringList{QStringLiteral("--bogus")}, QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}}) {
    const TRun R = RunProgram(App, Bad, NoDisplay);
    EXPECT_EQ(R.Status, 2) << Bad.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(R.Err.rfind("skewpave: ", 0), 0u) << R.Err;
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
  }
  const TRun NoWindow = RunProgram(App, {QStringLiteral("photo.png")}, NoDisplay);
  EXPECT_EQ(NoWindow.Status, 1);
  EXPECT_NE(NoWindow.Err.find("no display"), std::string::npos) << NoWindow.Err;
}
