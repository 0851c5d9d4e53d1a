#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "geometry/RenderTile.h"
#include "geometry/Sanitizers.h"
#include "geometry/TileTypeList.h"
#include "picture/PictureFile.h"
#include "tests/support/DeepPictures.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"

namespace {

// Status is the exit code, or -1 when the program did not end normally, so a crash cannot pass for
// an expected status.
struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

// The real program, with Input on its standard input through a pipe.
TRun RunCli(const QStringList& Args, const std::string& Input) {
  QProcess Cli;
  Cli.start(QStringLiteral(SKEWPAVE_CLI), Args);
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(Cli.waitForStarted(60000));
  Cli.write(QByteArray::fromStdString(Input));
  // The end of input the program sees comes from this; a program that reads to the end would
  // otherwise wait until the timeout. Qt closes the channel only once the data written above has
  // gone out.
  Cli.closeWriteChannel();
  EXPECT_TRUE(Cli.waitForFinished(120000));
  return {Cli.exitStatus() == QProcess::NormalExit ? Cli.exitCode() : -1, Cli.readAllStandardOutput().toStdString(),
          Cli.readAllStandardError().toStdString()};
}

// Counts line ends, so a last line without one is not counted.
std::size_t LineCount(const std::string& Text) {
  std::size_t Lines = 0;
  for (char C : Text) Lines += C == '\n';
  return Lines;
}

// "-" reads the picture from standard input, its format decided by its
// content: every accepted format lists the same entries as the file does.
TEST(CommandLineInputTest, DashReadsThePictureFromStandardInput) {
  QTemporaryDir Dir;
  const std::string Gif = skewpave::TestGif(100, 60);
  const std::string Named = Dir.filePath(QStringLiteral("pic.gif")).toStdString();
  skewpave::WriteFile(Named, Gif);
  // --dpi gives every format the same sizes on paper, whatever resolution
  // its file gives or lacks.
  const TRun FromFile = RunCli(
      {QStringLiteral("list"), QString::fromStdString(Named), QStringLiteral("--dpi"), QStringLiteral("100")}, "");
  ASSERT_EQ(FromFile.Status, 0) << FromFile.Err;
  for (const std::string& Picture : {Gif, skewpave::TestPng(100, 60), skewpave::TestTiff(100, 60, 3, 8),
                                     skewpave::TestJpeg(100, 60), skewpave::TestWebp(100, 60, false),
                                     skewpave::TTestBmp(100, 60, 24).Bytes()}) {
    const TRun R =
        RunCli({QStringLiteral("list"), QStringLiteral("-"), QStringLiteral("--dpi"), QStringLiteral("100")}, Picture);
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Out, FromFile.Out);
  }
  const QString TileName = Dir.filePath(QStringLiteral("tile.bmp"));
  const TRun Rendered = RunCli({QStringLiteral("render"), QStringLiteral("-"), QStringLiteral("--id"),
                                QStringLiteral("0"), QStringLiteral("-o"), TileName},
                               skewpave::TestPng(100, 60));
  ASSERT_EQ(Rendered.Status, 0) << Rendered.Err;
  // The tile of entry 0 of the PNG's own colours, alpha and all, which
  // the BMP file keeps (32 bits a pixel).
  skewpave::TPixelBuffer Picture(100, 60);
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 100; ++X) Picture.SetPixel(X, Y, skewpave::TestPngColour(X, Y, {}));
  skewpave::TTileTypeList List;
  List.MakeTileTypes(100, 60);
  skewpave::TPixelBuffer Expected;
  skewpave::RenderTileReference(List[0].Type, Picture, Expected);
  skewpave::TPixelBuffer Tile;
  QString Error;
  ASSERT_TRUE(skewpave::TPictureFile::Load(TileName, Tile, Error)) << Error.toStdString();
  EXPECT_TRUE(Tile == Expected);
}

// The program with its standard input on the open descriptor In, as a
// shell's "<" gives it (the offset is shared): what it prints.
std::string RunOnDescriptor(const std::vector<std::string>& Args, int In) {
  int Out[2];
  if (pipe(Out) != 0) return {};
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, In, 0);
  posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
  posix_spawn_file_actions_addclose(&Actions, Out[0]);
  std::vector<std::string> Words{SKEWPAVE_CLI};
  Words.insert(Words.end(), Args.begin(), Args.end());
  std::vector<char*> Argv;
  for (std::string& Word : Words) Argv.push_back(Word.data());
  Argv.push_back(nullptr);
  pid_t Pid = -1;
  const int Spawned = posix_spawn(&Pid, SKEWPAVE_CLI, &Actions, nullptr, Argv.data(), nullptr);
  posix_spawn_file_actions_destroy(&Actions);
  close(Out[1]);
  std::string Printed;
  char Buffer[4096];
  for (ssize_t Got; Spawned == 0 && (Got = read(Out[0], Buffer, sizeof Buffer)) > 0;)
    Printed.append(Buffer, static_cast<std::size_t>(Got));
  close(Out[0]);
  int Status = 0;
  if (Spawned == 0) waitpid(Pid, &Status, 0);
  return Printed;
}

// A regular file on standard input is read from where its descriptor
// stands: a script that has read one picture of a file hands the next on.
TEST(CommandLineInputTest, StandardInputIsReadFromWhereItStands) {
  QTemporaryDir Dir;
  const std::string Both = Dir.filePath(QStringLiteral("both")).toStdString();
  const std::string First = skewpave::TestPng(30, 20), Second = skewpave::TestPng(100, 60);
  for (const std::string& Picture : {Second, skewpave::TestJpeg(100, 60), skewpave::TTestBmp(100, 60, 24).Bytes()}) {
    skewpave::WriteFile(Both, First + Picture);
    const int In = open(Both.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(In, 0);
    ASSERT_EQ(lseek(In, static_cast<off_t>(First.size()), SEEK_SET), static_cast<off_t>(First.size()));
    const std::string Listed = RunOnDescriptor({"list", "-", "--dpi", "100"}, In);
    close(In);
    EXPECT_EQ(Listed, RunCli({QStringLiteral("list"), QStringLiteral("--size"), QStringLiteral("100x60"),
                              QStringLiteral("--dpi"), QStringLiteral("100")},
                             "")
                          .Out);
  }
}

// However few descriptors the program may open, running out of them is
// said as such, in one line, and never blamed on the picture.
TEST(CommandLineInputTest, RunningOutOfDescriptorsIsNeverCalledDamage) {
#if SKEWPAVE_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own: without them it reports faults that are not "
                  "there (UBSan's type checks cannot read the program's type information)";
#endif
  const QString Prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
  ASSERT_FALSE(Prlimit.isEmpty()) << "prlimit (util-linux) is needed";
  QTemporaryDir Dir;
  const QString Name = Dir.filePath(QStringLiteral("pic.png"));
  skewpave::WriteFile(Name.toStdString(), skewpave::TestPng(100, 60));
  int Listed = 0;
  for (int Most = 6; Most <= 24; ++Most) {
    QProcess Cli;
    Cli.start(Prlimit, {QStringLiteral("--nofile=%1").arg(Most), QStringLiteral(SKEWPAVE_CLI), QStringLiteral("list"), Name});
    ASSERT_TRUE(Cli.waitForFinished(120000));
    const std::string Err = Cli.readAllStandardError().toStdString();
    if (Cli.exitCode() == 0) {
      ++Listed;
      continue;
    }
    EXPECT_EQ(Cli.exitCode(), 1) << Most << ": " << Err;
    EXPECT_EQ(LineCount(Err), 1u) << Most << ": " << Err;
    EXPECT_EQ(Err.find("damaged"), std::string::npos) << Most << ": " << Err;
  }
  EXPECT_GT(Listed, 0) << "with enough descriptors the picture lists";
}

// Failures print exactly one line and status 1; a picture that loads with
// damage the decoder reads through prints one warning line and lists.
TEST(CommandLineInputTest, OneLineForEveryFailureAndAtMostOneWarning) {
  struct TCase {
    const char* Name;
    QStringList Args;
    std::string Input;
    int Status;
    std::string Err;  // the whole of standard error
  };
  std::string CutJpeg = skewpave::TestJpeg(100, 60);
  CutJpeg.resize(CutJpeg.size() * 3 / 4);
  const std::vector<TCase> Cases = {
      {"text on standard input", {QStringLiteral("list"), QStringLiteral("-")}, "hello\n", 1,
       "skewpave-cli: standard input: not a picture: the content is of no picture format that is read\n"},
      {"nothing on standard input", {QStringLiteral("list"), QStringLiteral("-")}, "", 1,
       "skewpave-cli: standard input: the file is empty\n"},
      {"XPM on standard input", {QStringLiteral("list"), QStringLiteral("-")}, "/* XPM */\n", 1,
       "skewpave-cli: standard input: unsupported format: XPM pictures are not read, as their size cannot be checked "
       "before they are decoded\n"},
      {"bomb on standard input", {QStringLiteral("list"), QStringLiteral("-")}, skewpave::PngHeaderOnly(60000, 60000), 1,
       "skewpave-cli: standard input: too large: 60000 × 60000 pixels is over the limit of 268435456 pixels\n"},
      {"truncated JPEG", {QStringLiteral("list"), QStringLiteral("-")}, CutJpeg, 0,
       "skewpave-cli: warning: standard input: truncated: the picture data ends early; what it lacks shows grey or "
       "blurred\n"},
      {"a side over the cap", {QStringLiteral("list"), QStringLiteral("--size"), QStringLiteral("1x21691754")}, "", 1,
       "skewpave-cli: 1x21691754: too large: 1 × 21691754 pixels, a side may be at most 65535 pixels\n"},
      {"pixels over the cap", {QStringLiteral("list"), QStringLiteral("--size"), QStringLiteral("16385x16384")}, "", 1,
       "skewpave-cli: 16385x16384: too large: 16385 × 16384 pixels is over the limit of 268435456 pixels\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TRun R = RunCli(Case.Args, Case.Input);
    EXPECT_EQ(R.Status, Case.Status);
    EXPECT_EQ(R.Err, Case.Err);
    EXPECT_LE(LineCount(R.Err), 1u);
    if (Case.Status == 0) {
      EXPECT_NE(R.Out.find("id\tangle"), std::string::npos);
    }
  }
  const TRun AtCap = RunCli({QStringLiteral("list"), QStringLiteral("--size"), QStringLiteral("65535x1")}, "");
  EXPECT_EQ(AtCap.Status, 0) << AtCap.Err;
}

// Loads standard input, whose descriptor is In for the while, as the
// command line's "-" does.
bool LoadFromDescriptor(int In, skewpave::TPixelBuffer& Picture, skewpave::TPictureMeta& Meta, bool KeepDepth) {
  const int Saved = dup(0);
  if (Saved < 0 || dup2(In, 0) < 0) return false;
  QString Error, Warning;
  skewpave::TLoadOptions Options;
  Options.KeepDepth = KeepDepth;
  const bool Loaded = skewpave::TPictureFile::LoadStandardInput(Picture, Error, Warning, Meta, Options);
  EXPECT_TRUE(Loaded) << Error.toStdString();
  dup2(Saved, 0);
  close(Saved);
  return Loaded;
}

// A 16-bit picture on standard input, a regular file given with '<' or a
// pipe, loads as the same file named does, at 16 bits a channel or at 8.
TEST(CommandLineInputTest, SixteenBitPicturesOnStandardInputLoadAsTheirFiles) {
  QTemporaryDir Dir;
  const struct {
    const char* Name;
    std::string Bytes;
  } Cases[] = {{"pic.png", skewpave::DeepPng(300, 200, 6)}, {"pic.tif", skewpave::DeepTiff(300, 200, 3, true)}};
  for (const auto& Case : Cases)
    for (const bool KeepDepth : {false, true}) {
      SCOPED_TRACE(std::string(Case.Name) + (KeepDepth ? ", depth kept" : ""));
      const std::string Path = Dir.filePath(QString::fromUtf8(Case.Name)).toStdString();
      skewpave::WriteFile(Path, Case.Bytes);
      skewpave::TPixelBuffer Named;
      skewpave::TPictureMeta NamedMeta;
      QString Error, Warning;
      skewpave::TLoadOptions Options;
      Options.KeepDepth = KeepDepth;
      ASSERT_TRUE(
          skewpave::TPictureFile::Load(QByteArray::fromStdString(Path), Named, Error, Warning, NamedMeta, Options))
          << Error.toStdString();
      EXPECT_EQ(Named.Wide(), KeepDepth);

      const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(File, 0);
      skewpave::TPixelBuffer FromFile;
      skewpave::TPictureMeta FileMeta;
      EXPECT_TRUE(LoadFromDescriptor(File, FromFile, FileMeta, KeepDepth));
      close(File);
      EXPECT_TRUE(FromFile == Named);
      EXPECT_TRUE(FileMeta == NamedMeta);

      int Pipe[2];
      ASSERT_EQ(pipe(Pipe), 0);
      std::thread Writer([&] {
        for (std::size_t At = 0; At < Case.Bytes.size();) {
          const ssize_t Put = write(Pipe[1], Case.Bytes.data() + At, Case.Bytes.size() - At);
          if (Put <= 0) break;
          At += static_cast<std::size_t>(Put);
        }
        close(Pipe[1]);
      });
      skewpave::TPixelBuffer FromPipe;
      skewpave::TPictureMeta PipeMeta;
      // A load that stops reading early ends the writer rather than leaving
      // it waiting on a full pipe.
      const auto Before = signal(SIGPIPE, SIG_IGN);
      EXPECT_TRUE(LoadFromDescriptor(Pipe[0], FromPipe, PipeMeta, KeepDepth));
      close(Pipe[0]);
      Writer.join();
      signal(SIGPIPE, Before);
      EXPECT_TRUE(FromPipe == Named);
      EXPECT_TRUE(PipeMeta == NamedMeta);
    }
}

}  // namespace
