/*
 * Saves and loads BMP files through TPictureFile in a temporary folder, and checks the size sums
 * that decide whether a tile fits in memory or in a BMP file. Pictures come from TTestBmp, which
 * gives both the bytes of a file and the pixels expected from it, so a load can be compared whole.
 * The failure tests also check what must stay as it was: the caller's picture after a failed load,
 * and the old file after a failed save.
 */
#include "picture/PictureFile.h"

#include <string>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "picture/TileBudget.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"

using namespace skewpave;

namespace {

// GoogleTest makes a new fixture object for each test, so each starts with an empty folder, which
// QTemporaryDir removes afterwards.
class PictureFileTest : public testing::Test {
 protected:
  // The same place as QPath gives, but as the std::string that the file helpers take; TPictureFile
  // is given the QString.
  std::string Path(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)).toStdString(); }
  QString QPath(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
  QTemporaryDir Dir;
};

TEST_F(PictureFileTest, LoadsEveryUncompressedBitDepth) {
  for (int Bpp : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(std::to_string(Bpp) + " bits per pixel");
    // BMP rows are padded to four bytes: 13 pixels take 2 bytes at 1 bit, padded to 4, and 39
    // bytes at 24 bits, padded to 40. At 32 bits the 52 bytes need no padding.
    const TTestBmp Bmp(13, 7, Bpp);  // odd width: rows end in padding
    Bmp.WriteTo(Path("depth.bmp"));
    TPixelBuffer Picture;
    QString Error;
    ASSERT_TRUE(TPictureFile::Load(QPath("depth.bmp"), Picture, Error)) << Error.toStdString();
    EXPECT_TRUE(Picture == Bmp.Expected());
  }
}

TEST_F(PictureFileTest, SavedTileReadsBackWithItsColours) {
  const TPixelBuffer Opaque = TTestBmp(9, 5, 24).Expected();
  QString Error;
  ASSERT_TRUE(TPictureFile::SaveBmp(Opaque, QPath("tile.bmp"), Error)) << Error.toStdString();
  TPixelBuffer Back;
  ASSERT_TRUE(TPictureFile::Load(QPath("tile.bmp"), Back, Error)) << Error.toStdString();
  EXPECT_TRUE(Back == Opaque);
  const std::string Bytes = ReadFile(Path("tile.bmp"));
  // Guards the reads below: byte 28 is the low byte of the header's bits-per-pixel field.
  ASSERT_GT(Bytes.size(), 30u);
  EXPECT_EQ(Bytes.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<int>(Bytes[28]), 24) << "a plain 24-bit BMP";

  // Colour values survive exactly even where a pixel was translucent;
  // the file has no alpha channel, so they come back opaque.
  const std::uint32_t Values[] = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x12345678, 0xFFFFFFFF, 0x7F7F7F7F};
  TPixelBuffer Translucent(3, 2);
  // Fills the rows in order: value 4 goes to column 4 % 3 = 1 of row 4 / 3 = 1.
  for (int I = 0; I < 6; ++I) Translucent.SetPixel(I % 3, I / 3, Values[I]);
  ASSERT_TRUE(TPictureFile::SaveBmp(Translucent, QPath("translucent.bmp"), Error)) << Error.toStdString();
  ASSERT_TRUE(TPictureFile::Load(QPath("translucent.bmp"), Back, Error)) << Error.toStdString();
  // 0x000000FF, fully transparent blue, must come back as 0xFF0000FF.
  for (int I = 0; I < 6; ++I) EXPECT_EQ(Back.Pixel(I % 3, I / 3), Values[I] | 0xFF000000u) << I;
}

struct TLoadFailure {
  const char* Name;
  const char* Content;  // nullptr: make no file; "/": make a folder
  const char* Reason;
};

// Errors are searched for the file name and a part of the reason, so the rest of the wording may
// change without breaking this test.
TEST_F(PictureFileTest, RefusesWhatItCannotReadAndNamesFileAndReason) {
  const TLoadFailure Cases[] = {
      {"missing.bmp", nullptr, "no such file"},
      {"folder.bmp", "/", "folder"},
      {"notes.xyz", "hello", "no picture format"},
      {"noextension", "BM", "no picture format"},
      {"text.bmp", "just some text, not a picture\n", "not a BMP file"},
      {"empty.bmp", "", "not a BMP file"},
      {"truncated.bmp", "BM\x36", "truncated: the file header has 3 of 18 bytes"},
  };
  for (const TLoadFailure& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The null check comes first because a std::string cannot be made from a null pointer. Empty
    // content is not null, so empty.bmp is written with 0 bytes.
    if (Case.Content && std::string(Case.Content) == "/")
      ASSERT_TRUE(QDir(Dir.path()).mkdir(QString::fromUtf8(Case.Name)));
    else if (Case.Content)
      WriteFile(Path(Case.Name), Case.Content);
    // Starts at 2 × 2, so that a width still 2 after the load shows that the picture was not
    // replaced.
    TPixelBuffer Picture = TTestBmp(2, 2, 24).Expected();
    QString Error;
    EXPECT_FALSE(TPictureFile::Load(QPath(Case.Name), Picture, Error));
    EXPECT_TRUE(Error.contains(QString::fromUtf8(Case.Name))) << Error.toStdString();
    EXPECT_TRUE(Error.contains(QString::fromUtf8(Case.Reason))) << Error.toStdString();
    EXPECT_EQ(Picture.Width(), 2) << "a failed load leaves the caller's picture alone";
  }
}

TEST_F(PictureFileTest, FailedSaveNamesTheReasonAndKeepsTheOldFile) {
  const TPixelBuffer Tile = TTestBmp(4, 4, 24).Expected();
  QString Error;
  EXPECT_FALSE(TPictureFile::SaveBmp(Tile, QPath("no/such/folder/tile.bmp"), Error));
  EXPECT_TRUE(Error.contains(QStringLiteral("tile.bmp"))) << Error.toStdString();

  // A folder already has the name the tile should get, so the file cannot be put there.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("taken.bmp")));
  EXPECT_FALSE(TPictureFile::SaveBmp(Tile, QPath("taken.bmp"), Error));
  EXPECT_TRUE(Error.contains(QStringLiteral("taken.bmp"))) << Error.toStdString();

  WriteFile(Path("old.bmp"), "previous contents");
  // A default-made buffer holds no pixels. The save must refuse it without touching the file that
  // already has the name.
  EXPECT_FALSE(TPictureFile::SaveBmp(TPixelBuffer(), QPath("old.bmp"), Error));
  EXPECT_TRUE(Error.contains(QStringLiteral("no tile"))) << Error.toStdString();
  EXPECT_EQ(ReadFile(Path("old.bmp")), "previous contents");
  // QDir::Hidden makes a leftover with a leading dot show up too, while QDir::Files leaves out the
  // folder taken.bmp made above.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.bmp")})
      << "no temporary file left behind";
}

}  // namespace

namespace {

TEST(TileLimits, MemoryAndFileSizesAreComputedWithoutOverflow) {
  EXPECT_EQ(TTileBudget::TileBytes(42294, 4540), 768059040u);
  // Four bytes a pixel: 4 × (2^31 - 1)^2 = 2^64 - 2^34 + 4, which still just fits an unsigned
  // 64-bit number.
  EXPECT_EQ(TTileBudget::TileBytes(2147483647, 2147483647), 18446744056529682436u);
  // 100 × 100 × 4 = 40000 bytes: a tile that needs exactly what is available is accepted, and an
  // empty string means no objection.
  EXPECT_TRUE(TTileBudget::Check(100, 100, 40000).isEmpty());
  // 768059040 bytes are 732.5 MB and the message says 733: the need is rounded up.
  EXPECT_EQ(TTileBudget::Check(42294, 4540, 500u * 1024 * 1024),
            QStringLiteral("not enough memory: the tile of 42294 × 4540 pixels needs 733 MB, and 500 MB are available"));
  EXPECT_FALSE(TTileBudget::Check(2147483647, 2147483647, 1ull << 40).isEmpty());
  EXPECT_GT(TTileBudget::AvailableMemory(), 0u);

  // 24-bit rows padded to four bytes after a 54-byte header.
  EXPECT_EQ(TPictureFile::BmpFileBytes(1, 1), 58u);
  // 42294 × 3 = 126882 bytes a row, padded to 126884.
  EXPECT_EQ(TPictureFile::BmpFileBytes(42294, 4540), 54u + 126884u * 4540u);
  EXPECT_LE(TPictureFile::BmpFileBytes(42294, 4540), TPictureFile::MaxBmpFileBytes);
  // 30000 × 90000 + 54 = 2,700,000,054 bytes must be over the limit, while the 576,053,414 bytes
  // of the tile above must be within it.
  EXPECT_GT(TPictureFile::BmpFileBytes(30000, 30000), TPictureFile::MaxBmpFileBytes);
}

}  // namespace
