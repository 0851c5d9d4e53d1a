/*
 * Saves small tiles through TPictureFile::SaveTile, loads them back and compares pixels, for BMP
 * at 24 and 32 bits and for 16-bit PNG and TIFF; failed saves must name the reason and leave an
 * existing file alone. The last two tests touch no files: they check the size limits on both sides
 * of each boundary, where std::nullopt means the size is accepted and a string is the message
 * shown.
 */
#include "picture/PictureFile.h"

#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "output/TileLimits.h"
#include "decode/PictureLimits.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"

using namespace skewpave;

namespace {

// Each test gets a folder of its own, which the check for leftover files relies on. Path and QPath
// name the same file, one for the test's file helpers and one for the picture calls.
class PictureSaveTest : public testing::Test {
 protected:
  std::string Path(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)).toStdString(); }
  QString QPath(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
  QTemporaryDir Dir;
};

TEST_F(PictureSaveTest, SavedBmpTileReadsBackWithItsColours) {
  const TPixelBuffer Opaque = TTestBmp(9, 5, 24).Expected();
  QString Error;
  ASSERT_TRUE(TPictureFile::SaveTile(Opaque, QPath("tile.bmp"), Error)) << Error.toStdString();
  TPixelBuffer Back;
  ASSERT_TRUE(TPictureFile::Load(QPath("tile.bmp"), Back, Error)) << Error.toStdString();
  EXPECT_TRUE(Back == Opaque);
  const std::string Bytes = ReadFile(Path("tile.bmp"));
  // Guards the index below: byte 28 is the low byte of the BMP's bit count.
  ASSERT_GT(Bytes.size(), 30u);
  EXPECT_EQ(Bytes.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<int>(Bytes[28]), 24) << "a plain 24-bit BMP";

  // A translucent tile keeps its alpha in a 32-bit file, and its colour
  // values exactly, under a transparent pixel too.
  const std::uint32_t Values[] = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x12345678, 0xFFFFFFFF, 0x7F7F7F7F};
  TPixelBuffer Translucent(3, 2);
  for (int I = 0; I < 6; ++I) Translucent.SetPixel(I % 3, I / 3, Values[I]);
  ASSERT_TRUE(TPictureFile::SaveTile(Translucent, QPath("translucent.bmp"), Error)) << Error.toStdString();
  EXPECT_EQ(static_cast<int>(ReadFile(Path("translucent.bmp"))[28]), 32);
  ASSERT_TRUE(TPictureFile::Load(QPath("translucent.bmp"), Back, Error)) << Error.toStdString();
  for (int I = 0; I < 6; ++I) EXPECT_EQ(Back.Pixel(I % 3, I / 3), Values[I]) << I;
}

TEST_F(PictureSaveTest, FailedSaveNamesTheReasonAndKeepsTheOldFile) {
  const TPixelBuffer Tile = TTestBmp(4, 4, 24).Expected();
  QString Error;
  EXPECT_FALSE(TPictureFile::SaveTile(Tile, QPath("no/such/folder/tile.bmp"), Error));
  EXPECT_TRUE(Error.contains(QStringLiteral("tile.bmp"))) << Error.toStdString();

  // A folder already holds the target name, so the save cannot put a file there.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("taken.bmp")));
  EXPECT_FALSE(TPictureFile::SaveTile(Tile, QPath("taken.bmp"), Error));
  EXPECT_TRUE(Error.contains(QStringLiteral("taken.bmp"))) << Error.toStdString();

  WriteFile(Path("old.bmp"), "previous contents");
  // A default-constructed buffer has no pixels. It must be refused before old.bmp is opened for
  // writing, or the old contents would be gone.
  EXPECT_FALSE(TPictureFile::SaveTile(TPixelBuffer(), QPath("old.bmp"), Error));
  EXPECT_TRUE(Error.contains(QStringLiteral("no tile"))) << Error.toStdString();
  EXPECT_EQ(ReadFile(Path("old.bmp")), "previous contents");
  // The folder taken.bmp isn't listed because only files are asked for; QDir::Hidden brings in
  // names that start with a dot, too.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.bmp")})
      << "no temporary file left behind";
}

// A wide tile saved as PNG or TIFF loads back, its depth kept, as the
// very wide buffer it was; as BMP at 8 bits, each channel rounded.
TEST_F(PictureSaveTest, WideTilesSaveAndLoadBackAtSixteenBits) {
  TPixelBuffer Tile(5, 3, true);
  // Each step adds 0x0101, 0x0203, 0x0405 and 0x0607 to the four channels without a carry between
  // them, so pixel 1 is 0x020082028405183B. The two bytes of most samples differ, which exposes
  // swapped bytes or a lost low byte.
  for (int I = 0; I < 15; ++I)
    Tile.SetWidePixel(I % 5, I / 5, 0x00FF7FFF80001234u + static_cast<std::uint64_t>(I) * 0x0101020304050607u);
  TLoadOptions Deep;
  Deep.KeepDepth = true;
  for (const char* Name : {"wide.png", "wide.tif"}) {
    SCOPED_TRACE(Name);
    QString Error, Warning;
    ASSERT_TRUE(TPictureFile::SaveTile(Tile, QPath(Name), Error)) << Error.toStdString();
    TPixelBuffer Back;
    TPictureMeta Meta;
    ASSERT_TRUE(TPictureFile::Load(QFile::encodeName(QPath(Name)), Back, Error, Warning, Meta, Deep))
        << Error.toStdString();
    EXPECT_EQ(Meta.ChannelBits, 16);
    EXPECT_TRUE(Back == Tile);
  }
  QString Error;
  ASSERT_TRUE(TPictureFile::SaveTile(Tile, QPath("wide.bmp"), Error)) << Error.toStdString();
  TPixelBuffer Back;
  ASSERT_TRUE(TPictureFile::Load(QPath("wide.bmp"), Back, Error)) << Error.toStdString();
  // Rounding is (v * 255 + 32767) / 65535 for each channel: 0x00FF gives 97792 / 65535 = 1, 0x7FFF
  // gives 0x7F, 0x8000 gives 0x80 and 0x1234 gives 0x12.
  ASSERT_FALSE(Back.Wide());
  // The first pixel: alpha 0x00FF, red 0x7FFF, green 0x8000, blue 0x1234.
  EXPECT_EQ(Back.Pixel(0, 0), 0x017F8012u);
}

// A single pixel takes 3 bytes padded to 4, so 54 + 4 = 58. At a width of 42294 a row of 126882
// bytes is padded to 126884.
TEST(TileLimits, BmpFileSizesAreComputedWithoutOverflow) {
  // 24-bit rows padded to four bytes after a 54-byte header.
  EXPECT_EQ(TTileLimits::BmpFileBytes(1, 1), 58u);
  EXPECT_EQ(TTileLimits::BmpFileBytes(42294, 4540), 54u + 126884u * 4540u);
  // The file's size must fit its 32-bit field: 37837 x 37837 takes
  // 4294953598 bytes, one more column and row 4295218462.
  EXPECT_EQ(TTileLimits::BmpFileBytes(37837, 37837), 4294953598u);
  EXPECT_EQ(TTileLimits::BmpTileProblem(37837, 37837), std::nullopt);
  EXPECT_EQ(TTileLimits::BmpTileProblem(37838, 37838),
            "a tile of 37838 × 37838 pixels is too large for a BMP file (at most 4294967295 bytes); "
            "save it as PNG (a name ending in .png) instead");
}

// The pixel cap is 16384 × 16384 = 268435456, and one more row goes over it. The side cap is
// separate: 1 × 65536 is refused although it has few pixels.
TEST(PictureLimits, SizesAtAndPastEachCap) {
  // 2^28 pixels: the largest phone photos (16320 × 12240) fit.
  EXPECT_EQ(TPictureLimits::PictureProblem(16384, 16384), std::nullopt);
  EXPECT_EQ(TPictureLimits::PictureProblem(16320, 12240), std::nullopt);
  EXPECT_EQ(TPictureLimits::PictureProblem(65535, 4096), std::nullopt);
  EXPECT_EQ(TPictureLimits::PictureProblem(65535, 1), std::nullopt);
  EXPECT_EQ(TPictureLimits::PictureProblem(16384, 16385),
            "too large: 16384 × 16385 pixels is over the limit of 268435456 pixels");
  // Work beside the pixels, at and past its cap.
  EXPECT_EQ(TPictureLimits::DecodeProblem(16384, 16384, 512ull << 20), std::nullopt);
  // One byte over the cap is reported as 513 MB, so the amount is rounded up; rounding down would
  // print 512 MB as over a limit of 512 MB.
  EXPECT_EQ(TPictureLimits::DecodeProblem(16384, 16384, (512ull << 20) + 1),
            "too large: decoding this picture of 16384 × 16384 pixels takes 513 MB beside its pixels, over the limit "
            "of 512 MB");
  EXPECT_EQ(TPictureLimits::PictureProblem(1, 65536), "too large: 1 × 65536 pixels, a side may be at most 65535 pixels");
  // This check allows far longer sides than PictureProblem, and its message has a plain x where
  // the others have ×.
  EXPECT_EQ(TPictureLimits::ListableProblem(21691754, 1), std::nullopt);
  EXPECT_EQ(TPictureLimits::ListableProblem(3, 21691755),
            "too large: 3 x 21691755 pixels, a side may be at most 21691754");
}

}  // namespace
