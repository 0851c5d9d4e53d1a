#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "geometry/Sanitizers.h"
#include "decoder/DecoderProcess.h"
#include "picture/PictureFile.h"
#include "decode/PictureFormat.h"
#include "decode/PictureHeader.h"
#include "tests/support/Bytes.h"
#include "tests/support/DeepPictures.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"

using namespace skewpave;

namespace {

#if SKEWPAVE_ASAN
// The sanitizer catches the crash, reports it and aborts.
constexpr const char* CrashLine = "the decoder stopped on a damaged file (signal 6)";
#else
constexpr const char* CrashLine = "the decoder stopped on a damaged file (signal 11)";
#endif

using TEnd = TDecoderProcess::TEnd;
using TKind = TDecoderProtocol::TKind;

struct TProbeCase {
  const char* Action;
  TEnd End;
  TKind Kind;           // the probe's report, when it ended Reported
  long Value;           // its errno, or the system call that was refused
  const char* Line;     // what the program says, when it is not Reported
};

// Runs the probe once for each case, both with the filter built on
// entering and with it worked out beforehand: the probe enters the
// decoder's sandbox and tries one thing, and what the decoder needs is let
// through, everything else ends in its own failure and the line the
// programs show for it.
void ExpectEachCase(const std::vector<TProbeCase>& Cases) {
  const int Picture = open(SKEWPAVE_PROBE, O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Picture, 0);
  for (const bool Prepared : {false, true})
  for (const TProbeCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Action) + (Prepared ? ", prepared" : ""));
    // Short limits where they are what is tried; the others have room for
    // a slow (sanitizer) build.
    TDecoderProtocol::TLimits Limits;
    Limits.MemoryBytes = 256 << 20;
    Limits.CpuSeconds = std::string(Case.Action) == "cpu" ? 1 : 10;
    Limits.WallSeconds = std::string(Case.Action) == "wait" ? 2 : 30;
    const auto Outcome = TDecoderProcess::Run(
        SKEWPAVE_PROBE,
        {Case.Action, std::to_string(Limits.MemoryBytes), std::to_string(Limits.CpuSeconds), Prepared ? "prepared" : ""},
        Picture, -1, Limits);
    EXPECT_EQ(Outcome.End, Case.End) << TDecoderProcess::Describe(Outcome, Limits);
    if (Case.Kind != TKind::None) {
      EXPECT_EQ(Outcome.Report.Kind, Case.Kind);
      EXPECT_EQ(Outcome.Report.Value, Case.Value);
    }
    EXPECT_EQ(TDecoderProcess::Describe(Outcome, Limits), Case.Line ? Case.Line : "");
  }
  close(Picture);
}

TEST(DecoderSandboxTest, EachBreachEndsInItsOwnFailure) {
  ExpectEachCase({
      {"read", TEnd::Reported, TKind::Decoded, 0, nullptr},
      {"thread", TEnd::Reported, TKind::Decoded, 0, nullptr},
      {"open", TEnd::Reported, TKind::Refused, EACCES, nullptr},
      {"socket", TEnd::Forbidden, TKind::Forbidden, SYS_socket,
       "the decoder stopped on a damaged file: it tried a step its sandbox forbids (system call 41)"},
      {"exec", TEnd::Forbidden, TKind::Forbidden, SYS_execve,
       "the decoder stopped on a damaged file: it tried a step its sandbox forbids (system call 59)"},
      {"memory", TEnd::OutOfMemory, TKind::OutOfMemory, 0, "decoding needed more than 256 MB of memory"},
      {"cpu", TEnd::CpuTime, TKind::None, 0, "decoding took longer than 1 s"},
      {"wait", TEnd::WallClock, TKind::None, 0, "decoding took longer than 2 s"},
  });
}

// A fork and a crash, apart from the rest because ThreadSanitizer's
// runtime cannot take either inside the sandbox.
TEST(DecoderSandboxTest, AForkOrACrashEndsInItsOwnFailure) {
#if SKEWPAVE_TSAN
  GTEST_SKIP() << "ThreadSanitizer's runtime cannot fork or report a crash inside the sandbox: its fork holds its "
                  "own locks when the filter stops the call, so the process hangs in its exit, and its crash report "
                  "reads /proc, which the sandbox closes, and fails its own check";
#endif
  ExpectEachCase({
      {"fork", TEnd::Forbidden, TKind::Forbidden, SYS_clone,
       "the decoder stopped on a damaged file: it tried a step its sandbox forbids (system call 56)"},
      {"crash", TEnd::Crashed, TKind::None, 0, CrashLine},
  });
}

// libwebp asks for tables for every one of the file's 65,536 groups of
// codes at once, over the memory cap, and gives up with a failure of its
// own when refused: the load says what ran out, not that the file is
// damaged.
TEST(DecoderSandboxTest, ADecoderRefusedMemoryReportsItsBudget) {
  QTemporaryDir Dir;
  const QString Name = Dir.filePath(QStringLiteral("groups.webp"));
  WriteFile(Name.toStdString(), WebpManyCodeGroups());
  TPixelBuffer Picture;
  QString Error, Warning;
  EXPECT_FALSE(TPictureFile::Load(QFile::encodeName(Name), Picture, Error, Warning));
  // Its budget follows its header: its pixels, the work counted for them
  // and the process's own share, far below the 1 GB a fixed cap gave.
  const QRegularExpressionMatch Said =
      QRegularExpression(QStringLiteral(": decoding needed more than (\\d+) MB of memory$")).match(Error);
  ASSERT_TRUE(Said.hasMatch()) << Error.toStdString();
  EXPECT_LT(Said.captured(1).toInt(), 300);
}

// A process ended from outside (another program, the system short of
// memory), one that could not place its descriptors and a server that
// went away are not the file's fault, and are not called a damaged file.
TEST(DecoderSandboxTest, EndsThatAreNotTheFilesSaySo) {
  const TDecoderProtocol::TLimits Limits;
  struct TCase {
    int Signal, ExitStatus;
    const char* Problem;
    const char* Line;
  } Cases[] = {
      {SIGKILL, 0, "", "the decoder was ended from outside before it finished (SIGKILL, signal 9)"},
      {SIGTERM, 0, "", "the decoder was ended from outside before it finished (SIGTERM, signal 15)"},
      {SIGSEGV, 0, "", "the decoder stopped on a damaged file (signal 11)"},
      {0, TDecoderProtocol::NoDescriptorsExit, "", "cannot start the decoder: the system gave it no more open files"},
      {0, -1, "the decoder server stopped before the picture was decoded",
       "the decoder server stopped before the picture was decoded"},
  };
  for (const TCase& Case : Cases) {
    TDecoderProcess::TOutcome Outcome;
    Outcome.End = TDecoderProcess::TEnd::Crashed;
    Outcome.Signal = Case.Signal;
    Outcome.ExitStatus = Case.ExitStatus;
    Outcome.Problem = Case.Problem;
    EXPECT_EQ(TDecoderProcess::Describe(Outcome, Limits), Case.Line);
  }
}

TEST(DecoderSandboxTest, AMissingDecoderIsOneLine) {
  const int Picture = open(SKEWPAVE_PROBE, O_RDONLY | O_CLOEXEC);
  const TDecoderProtocol::TLimits Limits;
  const auto Outcome = TDecoderProcess::Run("/nonexistent/skewpave-decoder", {}, Picture, -1, Limits);
  close(Picture);
  EXPECT_EQ(TDecoderProcess::Describe(Outcome, Limits),
            "cannot start the decoder: /nonexistent/skewpave-decoder: No such file or directory");
}


// A request goes to the process as words and comes back whole; words
// that are not a request's, a width of pixel no picture has among them,
// give nothing, so that the process never decodes into pixels of a width
// the program does not hold.
TEST(DecoderProtocolTest, RequestWordsComeBackWholeAndOthersAreRefused) {
  TDecoderProtocol::TRequest Request;
  Request.Format = "PNG";
  Request.Width = 70000;
  Request.Height = 3;
  Request.BytesPerPixel = 8;
  Request.Limits.MemoryBytes = 5000000000ull;
  Request.Limits.CpuSeconds = 7;
  Request.Transport = TDecoderProtocol::TTransport::Stream;
  Request.Offset = 123456789012ull;
  Request.KeepStored = true;
  Request.WorkBytes = 42;
  const auto Back = TDecoderProtocol::TRequest::Parse(Request.Words());
  ASSERT_TRUE(Back);
  EXPECT_EQ(Back->Format, "PNG");
  EXPECT_EQ(Back->Width, 70000);
  EXPECT_EQ(Back->Height, 3);
  EXPECT_EQ(Back->BytesPerPixel, 8);
  EXPECT_EQ(Back->Limits.MemoryBytes, 5000000000ull);
  EXPECT_EQ(Back->Limits.CpuSeconds, 7);
  EXPECT_EQ(Back->Transport, TDecoderProtocol::TTransport::Stream);
  EXPECT_EQ(Back->Offset, 123456789012ull);
  EXPECT_TRUE(Back->KeepStored);
  EXPECT_EQ(Back->WorkBytes, 42u);

  struct TBad {
    const char* Case;
    std::size_t Word;
    const char* Value;
  } Bad[] = {
      {"6 bytes a pixel", 3, "6"},
      {"no bytes a pixel", 3, "0"},
      {"bytes a pixel not a number", 3, "8x"},
      {"another transport", 6, "mail"},
      {"neither stored nor shown", 8, "both"},
      {"a width not a number", 1, "wide"},
  };
  for (const TBad& Case : Bad) {
    SCOPED_TRACE(Case.Case);
    std::vector<std::string> Words = Request.Words();
    Words[Case.Word] = Case.Value;
    EXPECT_FALSE(TDecoderProtocol::TRequest::Parse(Words));
  }
  std::vector<std::string> Short = Request.Words();
  Short.pop_back();
  EXPECT_FALSE(TDecoderProtocol::TRequest::Parse(Short)) << "a word short";
}

struct TFormatCase {
  const char* Case;
  const char* FileName;
  std::function<std::string()> Bytes;
};

class DecoderTransportTest : public testing::TestWithParam<TDecoderProcess::TTransport> {
 protected:
  void SetUp() override { TDecoderProcess::SetTransport(GetParam()); }
  void TearDown() override { TDecoderProcess::SetTransport(std::nullopt); }
};

INSTANTIATE_TEST_SUITE_P(EachWay, DecoderTransportTest,
                         testing::Values(TDecoderProcess::TTransport::Shared, TDecoderProcess::TTransport::Stream),
                         [](const testing::TestParamInfo<TDecoderProcess::TTransport>& Info) {
                           return Info.param == TDecoderProcess::TTransport::Shared ? "Shared" : "Stream";
                         });

// A JPEG with an EXIF block that turns it a quarter clockwise, and an ICC
// profile of its own (a header and an empty tag table), spliced in after
// its start marker.
std::string TurnedJpegWithProfile(int Width, int Height) {
  const std::string Jpeg = TestJpeg(Width, Height);
  std::string Exif = std::string("Exif\0\0II*\0", 10);
  Le32(Exif, 8);
  Le16(Exif, 1);
  Le16(Exif, 0x0112), Le16(Exif, 3), Le32(Exif, 1), Le16(Exif, 6), Le16(Exif, 0);
  Le32(Exif, 0);
  std::string Profile;
  Be32(Profile, 132);
  Profile += std::string(32, '\0') + "acsp" + std::string(88, '\0');
  Be32(Profile, 0);
  const std::string Icc = std::string("ICC_PROFILE\0\x01\x01", 14) + Profile;
  const auto Segment = [](unsigned char Marker, const std::string& Body) {
    std::string S{'\xFF', static_cast<char>(Marker)};
    const std::size_t Length = Body.size() + 2;
    S += static_cast<char>(Length >> 8);
    S += static_cast<char>(Length & 0xFF);
    return S + Body;
  };
  return Jpeg.substr(0, 2) + Segment(0xE1, Exif) + Segment(0xE2, Icc) + Jpeg.substr(2);
}

// Decoding through the decoder process gives exactly the pixels of the
// same decode in this process, format by format, damage included, however
// the pixels come back, and 16-bit pictures kept at 16 bits a channel as
// well as rounded to 8. The larger pictures are more than the pixel pipe
// holds: a whole picture in several pieces, and one converted in bands.
TEST_P(DecoderTransportTest, GivesThePixelsOfADecodeHere) {
  const TFormatCase Cases[] = {
      {"BMP", "a.bmp", [] { return TTestBmp(13, 7, 24).Bytes(); }},
      {"PNG RGBA", "a.png", [] { return TestPng(130, 70, {}); }},
      {"PNG 16-bit grey, interlaced", "a.png", [] { return TestPng(13, 7, {16, 0, true}); }},
      {"PNG palette", "a.png", [] { return TestPng(13, 7, {4, 3}); }},
      {"JPEG", "a.jpg", [] { return TestJpeg(640, 480); }},
      {"JPEG progressive", "a.jpg", [] { return TestJpeg(64, 48, true); }},
      {"JPEG grey", "a.jpg", [] { return TestGreyJpeg(64, 48); }},
      {"JPEG cut short", "a.jpg", [] { const std::string J = TestJpeg(64, 48); return J.substr(0, J.size() * 3 / 4); }},
      {"JPEG large, cut short", "a.jpg", [] { const std::string J = TestJpeg(1500, 1100); return J.substr(0, J.size() / 2); }},
      {"PNG grey, converted in bands", "a.png", [] { return TestPng(2100, 2100, {8, 0}); }},
      {"GIF", "a.gif", [] { return TestGif(13, 7); }},
      {"TIFF", "a.tif", [] { return TestTiff(13, 7, 3, 8); }},
      {"TIFF float", "a.tif", [] { return TestTiff(13, 7, 4, 32, true); }},
      {"WebP lossless", "a.webp", [] { return TestWebp(13, 7, true); }},
      {"WebP lossy", "a.webp", [] { return TestWebp(130, 70, false); }},
      {"JPEG turned, with a profile", "a.jpg", [] { return TurnedJpegWithProfile(64, 40); }},
      {"JPEG large, turned", "a.jpg", [] { return TurnedJpegWithProfile(1500, 1100); }},
      {"PNG 16-bit RGBA, large, in bands", "a.png", [] { return DeepPng(700, 500, 6); }},
      {"PNG 16-bit grey and alpha, large, turned", "a.png", [] { return DeepPng(700, 500, 4, 6); }},
      {"PNG 16-bit RGB, mirrored", "a.png", [] { return DeepPng(13, 7, 2, 2); }},
      {"TIFF 16-bit RGBA, big-endian, large", "a.tif", [] { return DeepTiff(600, 400, 4, true); }},
      {"TIFF 16-bit grey", "a.tif", [] { return DeepTiff(13, 7, 1, false); }},
      {"PNG interlaced, large, turned", "a.png",
       [] { return PngWithOrientation(TestPng(700, 500, {8, 6, true}), 6); }},
  };
  QTemporaryDir Dir;
  for (const TFormatCase& Case : Cases)
  for (const bool KeepDepth : {false, true}) {
    SCOPED_TRACE(std::string(Case.Case) + (KeepDepth ? ", depth kept" : ""));
    const bool Sixteen = std::string(Case.Case).find("16-bit") != std::string::npos;
    const QString Name = Dir.filePath(QString::fromUtf8(Case.FileName));
    WriteFile(Name.toStdString(), Case.Bytes());
    TPixelBuffer Apart, Here;
    TPictureMeta ApartMeta, HereMeta;
    QString Error, Warning, Reason, HereWarning;
    TLoadOptions Options;
    Options.KeepDepth = KeepDepth;
    ASSERT_TRUE(TPictureFile::Load(QFile::encodeName(Name), Apart, Error, Warning, ApartMeta, Options))
        << Error.toStdString();
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    ASSERT_TRUE(TPictureFile::Decode(File, nullptr, Here, Reason, HereWarning, HereMeta, Options))
        << Reason.toStdString();
    EXPECT_EQ(Apart.Wide(), Sixteen && KeepDepth);
    EXPECT_EQ(Here.Wide(), Apart.Wide());
    EXPECT_TRUE(Apart == Here);
    EXPECT_EQ(Warning.isEmpty(), HereWarning.isEmpty());
    EXPECT_TRUE(ApartMeta == HereMeta) << "what the file says about its pixels comes back too";
    if (Sixteen) {
      EXPECT_EQ(ApartMeta.ChannelBits, 16);
    }
    if (std::string(Case.Case).find("turned") != std::string::npos) {
      EXPECT_EQ(ApartMeta.Applied, 6);
      EXPECT_LT(Apart.Width(), Apart.Height()) << "a landscape picture turned a quarter is shown upright";
      if (std::string(Case.Case).find("profile") != std::string::npos) {
        EXPECT_EQ(ApartMeta.Profile.size(), 132u);
      }
    }
  }
}

// Every orientation comes back laid out as the decode here lays it out,
// however the pixels come (streamed, the program turns the stored rows as
// they arrive), 32-bit and wide, in rows that come in bands and in a
// picture decoded whole.
TEST_P(DecoderTransportTest, EveryOrientationIsLaidOutAsHere) {
  QTemporaryDir Dir;
  const QString Name = Dir.filePath(QStringLiteral("a.png"));
  for (int Orientation = 1; Orientation <= 8; ++Orientation)
    for (const bool Interlaced : {false, true})
      for (const bool KeepDepth : {false, true}) {
        SCOPED_TRACE(testing::Message() << "orientation " << Orientation << (Interlaced ? ", interlaced" : "")
                                        << (KeepDepth ? ", depth kept" : ""));
        // Rows of 16-bit samples in bands; rows of 8-bit ones interlaced, 300
        // rows and more than the pixel pipe holds.
        WriteFile(Name.toStdString(), Interlaced ? PngWithOrientation(TestPng(310, 300, {8, 6, true}), Orientation)
                                                 : DeepPng(310, 300, 6, Orientation));
        TLoadOptions Options;
        Options.KeepDepth = KeepDepth;
        TPixelBuffer Apart, Here;
        TPictureMeta ApartMeta, HereMeta;
        QString Error, Warning;
        ASSERT_TRUE(TPictureFile::Load(QFile::encodeName(Name), Apart, Error, Warning, ApartMeta, Options))
            << Error.toStdString();
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        ASSERT_TRUE(TPictureFile::Decode(File, nullptr, Here, Error, Warning, HereMeta, Options))
            << Error.toStdString();
        EXPECT_EQ(ApartMeta.Applied, Orientation);
        EXPECT_EQ(Apart.Width(), Orientation >= 5 ? 300 : 310);
        EXPECT_TRUE(Apart == Here);
        // As stored where the caller keeps the stored pixels.
        TLoadOptions Stored = Options;
        Stored.KeepStored = true;
        TPixelBuffer AsStored;
        ASSERT_TRUE(TPictureFile::Load(QFile::encodeName(Name), AsStored, Error, Warning, ApartMeta, Stored));
        EXPECT_EQ(ApartMeta.Applied, 1);
        EXPECT_EQ(AsStored.Width(), 310);
      }
}

// The program takes pixels only of the width it asked for: a decoder
// that hands back 32-bit pixels where 64-bit ones were asked for (a JPEG
// decoder asked for 8 bytes a pixel) leaves the picture unmade, however
// they come back, and a width of pixel no buffer has is never asked for.
TEST_P(DecoderTransportTest, PixelsOfAnotherWidthThanAskedForAreNotTaken) {
  QTemporaryDir Dir;
  const std::string Path = Dir.filePath(QStringLiteral("a.jpg")).toStdString();
  WriteFile(Path, TestJpeg(64, 48));
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Fd, 0);
  for (const int Bytes : {8, 6}) {
    SCOPED_TRACE(Bytes);
    TDecoderProtocol::TRequest Request;
    Request.Format = "JPEG";
    Request.Width = 64;
    Request.Height = 48;
    Request.BytesPerPixel = Bytes;
    Request.Limits.MemoryBytes = 64u * 48u * 8u + TDecoderProtocol::ProcessBytes;
    TPixelBuffer Picture;
    const TDecoderProcess::TDecoded Done = TDecoderProcess::DecodePicture(Fd, Request, 0, Picture);
    EXPECT_TRUE(Picture.IsEmpty()) << "no picture of pixels it did not ask for";
    if (Bytes == 8) {
      ASSERT_TRUE(Done.Reported) << Done.Problem;
      EXPECT_EQ(Done.Report.PixelBytes, 4u) << "the decoder says what it handed back";
      EXPECT_FALSE(Done.Whole);
    } else {
      EXPECT_FALSE(Done.Reported);
      EXPECT_FALSE(Done.Problem.empty());
    }
  }
  close(Fd);
}

}  // namespace
