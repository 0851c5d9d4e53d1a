/*
 * Feeds picture files built in memory to TPictureFile::Load and TPictureFile::Decode and checks
 * the pixels, the error text and the metadata that come back. Most tests take bytes from a picture
 * builder, patch or cut them, write them to a temporary folder and load them by name; the device
 * test decodes from a QBuffer instead. Expected pixels come from the builder or are computed here
 * independently of the decoder. Refused loads must also leave the caller's buffer untouched. The
 * device test swaps Qt's process-wide message handler and counts in a global, so it has to reset
 * the one and restore the other around each decode.
 */
#include <string>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "picture/PictureFile.h"
#include "tests/support/DeepPictures.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"

using namespace skewpave;

namespace {

// Labels a layout for SCOPED_TRACE, so that a failure inside the loop tells which entry it belongs
// to. {40, 8, 0, true} becomes "header 40, 8 bpp, compression 0, top-down".
std::string Describe(const TBmpLayout& L) {
  return "header " + std::to_string(L.HeaderSize) + ", " + std::to_string(L.BitsPerPixel) + " bpp, compression " +
         std::to_string(L.Compression) + (L.TopDown ? ", top-down" : "") + (L.Alpha ? ", alpha" : "");
}

// googletest builds a new fixture for each TEST_F, so each test starts with an empty folder, which
// QTemporaryDir removes when the fixture is destroyed. Within one test the files stay, and later
// cases find what earlier ones wrote.
class PictureLoadTest : public testing::Test {
 protected:
  QString QPath(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
  std::string Path(const char* Name) const { return QPath(Name).toStdString(); }

  // Uses the same name on each call, so a second Load replaces the file of the first. The .bmp
  // ending matters: the loader chooses the format by extension and refuses names whose extension
  // it doesn't know.
  bool Load(const std::string& Bytes, TPixelBuffer& Picture, QString& Error) {
    WriteFile(Path("picture.bmp"), Bytes);
    return TPictureFile::Load(QPath("picture.bmp"), Picture, Error);
  }

  QTemporaryDir Dir;
};

// The entries give header size, bits per pixel, compression, top-down and alpha, in that order;
// what is left out takes the default of TBmpLayout. A layout the decoder learns to read needs an
// entry here to be covered.
TEST_F(PictureLoadTest, ReadsEveryLayoutTheDecoderKnows) {
  const TBmpLayout Layouts[] = {
      {40, 1}, {40, 4}, {40, 8}, {40, 16}, {40, 24}, {40, 32},
      {40, 4, 2}, {40, 8, 1}, {40, 16, 3}, {40, 32, 3},
      {12, 1}, {12, 4}, {12, 8}, {12, 24},
      {64, 8}, {64, 24},
      {108, 24}, {108, 8}, {108, 32, 3, false, true}, {124, 24}, {124, 4, 2}, {124, 32, 3, false, true},
      {40, 24, 0, true}, {40, 8, 0, true}, {124, 32, 3, true, true},
  };
  for (const TBmpLayout& Layout : Layouts) {
    SCOPED_TRACE(Describe(Layout));
    // The width of 13 makes row padding matter at depths below 32 bits: at 24 bits a row holds 39
    // bytes and is padded to 40, at 8 bits 13 become 16, at 1 bit 2 become 4.
    const TTestBmp Bmp(13, 7, Layout);
    TPixelBuffer Picture;
    QString Error;
    const bool Loaded = Load(Bmp.Bytes(), Picture, Error);
    // EXPECT rather than ASSERT: a refused layout is reported and the loop goes on to the next,
    // while the pixel comparison is skipped because there is no picture to compare.
    EXPECT_TRUE(Loaded) << Error.toStdString();
    if (Loaded) {
      EXPECT_TRUE(Bmp.Matches(Picture));
    }
  }
}

// Writes V in BMP's little-endian order, lowest byte first: 300 (0x12C) becomes 2C 01 00 00. It
// overwrites and never extends the string, so At + 3 must lie inside it.
void Poke32(std::string& Bytes, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) Bytes[At + static_cast<std::size_t>(I)] = static_cast<char>(V >> (8 * I) & 0xFF);
}
// For two-byte fields; bits of V above the low 16 are dropped. Planes (26) and bit count (28) are
// neighbours, so Poke32 on the first would overwrite the second as well.
void Poke16(std::string& Bytes, std::size_t At, std::uint32_t V) {
  Bytes[At] = static_cast<char>(V & 0xFF);
  Bytes[At + 1] = static_cast<char>(V >> 8 & 0xFF);
}

// Offsets in a file with a 40-byte header.
constexpr std::size_t DataOffsetAt = 10, HeaderSizeAt = 14, WidthAt = 18, HeightAt = 22, PlanesAt = 26,
                      BitCountAt = 28, CompressionAt = 30, ColoursUsedAt = 46, AfterHeader = 54;

// How a refused file is made: not at all, as a folder, or from Bytes.
enum class TMade { Missing, Folder, Bytes };

// One refused load. Bytes is written only when Made is TMade::Bytes; for the other two kinds it
// stays empty and unused. Reason is UTF-8, since some messages hold the × sign.
struct TRefused {
  const char* Case;
  const char* FileName;
  TMade Made;
  std::string Bytes;
  const char* Reason;  // the refusal expected after "FILE: "
};

// Takes the string by value, so the shared base picture stays intact for the other cases. Change
// is a plain function pointer, which only a lambda without captures converts to; offsets used
// inside must therefore be constants.
std::string With(std::string Bytes, void (*Change)(std::string&)) {
  Change(Bytes);
  return Bytes;
}

// Every way a load is refused, for any format: the message names the file
// first and then the reason, and the caller's picture is left as it was.
TEST_F(PictureLoadTest, RefusesWhatItCannotReadWithTheFileAndTheReason) {
  // The whole file is 54 + 280 = 334 bytes, and the truncation and offset cases below count on
  // that number.
  const std::string Rgb = TTestBmp(13, 7, 24).Bytes();  // rows of 40 bytes, 280 in all
  const std::string Indexed = TTestBmp(13, 7, 8).Bytes();
  // With compression 3 the colour masks follow the 40-byte header directly, so AfterHeader is the
  // first mask and AfterHeader + 4 the second.
  const std::string Fields = TTestBmp(13, 7, TBmpLayout{40, 32, 3}).Bytes();
  // The length is given because the text holds zero bytes, at which the constructor without a
  // length would stop.
  const std::string Png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const TMade Bytes = TMade::Bytes;
  const char* const Bmp = "picture.bmp";

  // The numbers in the reasons follow from the edits. Keeping 30 bytes leaves 30 - 14 = 16 of the
  // 40-byte picture header; a data offset of 300 leaves 334 - 300 = 34 of 280 pixel bytes. A
  // height of 0x80000000 is the most negative 32-bit value, whose magnitude 2147483648 doesn't fit
  // a signed 32-bit integer, so the message also shows that the decoder negates it without
  // overflow.
  const TRefused Cases[] = {
      {"missing file", "missing.bmp", TMade::Missing, "", "cannot open: no such file"},
      {"folder", "folder.bmp", TMade::Folder, "", "cannot open: it is a folder"},
      {"unknown extension", "notes.xyz", Bytes, "hello", "not a picture file: no picture format is known"},
      {"no extension", "noextension", Bytes, "BM", "not a picture file: no picture format is known"},
      {"empty file", Bmp, Bytes, "", "the file is empty"},
      {"text file", Bmp, Bytes, "Dear reader, this is not a picture.\n", "not a BMP file"},
      {"PNG named .bmp", Bmp, Bytes, Png, "holds a PNG picture, not a BMP picture"},
      {"truncated file header", Bmp, Bytes, Rgb.substr(0, 12), "truncated: the file header has 12 of 18 bytes"},
      {"truncated picture header", Bmp, Bytes, Rgb.substr(0, 30), "truncated: the picture header has 16 of 40 bytes"},
      {"truncated pixels", Bmp, Bytes, Rgb.substr(0, Rgb.size() - 10), "truncated: the pixel data has 270 of 280 bytes"},
      {"truncated palette", Bmp, Bytes, Indexed.substr(0, AfterHeader + 100), "truncated: the palette has 100 of 1024 bytes"},
      {"header size 0", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, HeaderSizeAt, 0); }), "unsupported BMP header size 0"},
      {"header size 60", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, HeaderSizeAt, 60); }), "unsupported BMP header size 60"},
      {"header size huge", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, HeaderSizeAt, 0xFFFFFFFF); }), "unsupported BMP header size 4294967295"},
      {"zero width", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, WidthAt, 0); }), "the picture is empty (0 × 7 pixels)"},
      {"zero height", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, HeightAt, 0); }), "the picture is empty (13 × 0 pixels)"},
      {"negative width", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, WidthAt, static_cast<std::uint32_t>(-13)); }), "damaged header: negative width -13"},
      {"overflowing size", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, WidthAt, 0x7FFFFFFF); Poke32(B, HeightAt, 0x7FFFFFFF); }),
       "too large: 2147483647 × 2147483647 pixels is over the limit of 268435456 pixels"},
      {"most negative height", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, HeightAt, 0x80000000); }),
       "too large: 13 × 2147483648 pixels"},
      {"too long a side", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, WidthAt, 70000); Poke32(B, HeightAt, 1); }),
       "too large: 70000 × 1 pixels, a side may be at most 65535 pixels"},
      {"30000 x 30000", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, WidthAt, 30000); Poke32(B, HeightAt, 30000); }),
       "too large: 30000 × 30000 pixels"},
      {"two planes", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke16(B, PlanesAt, 2); }), "damaged header: 2 colour planes"},
      {"bit depth 0", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke16(B, BitCountAt, 0); }), "unsupported bit depth 0"},
      {"bit depth 7", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke16(B, BitCountAt, 7); }), "unsupported bit depth 7"},
      {"bit depth 64", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke16(B, BitCountAt, 64); }), "unsupported bit depth 64"},
      {"JPEG inside", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, CompressionAt, 4); }), "unsupported compression 4 with 24 bits per pixel"},
      {"RLE8 at 24 bits", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, CompressionAt, 1); }), "unsupported compression 1 with 24 bits per pixel"},
      {"zero colour mask", Bmp, Bytes, With(Fields, [](std::string& B) { Poke32(B, AfterHeader + 4, 0); }), "damaged header: a colour mask is zero"},
      {"full colour mask", Bmp, Bytes, With(Fields, [](std::string& B) { Poke32(B, AfterHeader, 0xFFFFFFFF); }), "damaged header: a colour mask covers the whole pixel"},
      {"oversized palette", Bmp, Bytes, With(Indexed, [](std::string& B) { Poke32(B, ColoursUsedAt, 300); }), "damaged header: a palette of 300 colours for 8 bits per pixel"},
      {"huge palette", Bmp, Bytes, With(Indexed, [](std::string& B) { Poke32(B, ColoursUsedAt, 0x80000000); }), "damaged header: a palette of 2147483648 colours"},
      {"offset past the end", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, DataOffsetAt, 100000); }),
       "damaged header: the pixel data would start at byte 100000, past the end of the file (334 bytes)"},
      {"offset near the end", Bmp, Bytes, With(Rgb, [](std::string& B) { Poke32(B, DataOffsetAt, 300); }), "truncated: the pixel data has 34 of 280 bytes"},
  };
  for (const TRefused& Case : Cases) {
    SCOPED_TRACE(Case.Case);
    const QString Name = QPath(Case.FileName);
    // A Missing case creates nothing, so no other case may use its file name: the folder is shared
    // by the whole table.
    if (Case.Made == TMade::Folder) {
      ASSERT_TRUE(QDir().mkpath(Name));
    }
    if (Case.Made == TMade::Bytes) WriteFile(Name.toStdString(), Case.Bytes);
    // Before and Picture are built separately with equal contents, so a write into Picture cannot
    // show up in Before too.
    const TPixelBuffer Before = TTestBmp(2, 2, 24).Expected();
    TPixelBuffer Picture = TTestBmp(2, 2, 24).Expected();
    QString Error;
    EXPECT_FALSE(TPictureFile::Load(Name, Picture, Error));
    // Messages show the path with the platform's own separators, while QPath builds it with
    // forward slashes; without the conversion the prefix would not match on Windows.
    EXPECT_TRUE(Error.startsWith(QDir::toNativeSeparators(Name) + QStringLiteral(": "))) << Error.toStdString();
    // Only a part of the message is compared, so a Reason may stop early, as "too large: 13 ×
    // 2147483648 pixels" does.
    EXPECT_TRUE(Error.contains(QString::fromUtf8(Case.Reason))) << Error.toStdString();
    EXPECT_TRUE(Picture == Before) << "a failed load leaves the caller's picture alone";
  }
}

// Runs replaces the pixel data of a valid file, and Indices holds 6 * 4 = 24 entries. The data
// starts with the bottom row, so its first run shows up in the last six indices.
struct TOddRuns {
  const char* Name;
  std::string Runs;  // run-length data of an 8-bit 6 x 4 picture, bottom row first
  // Expected palette indices, top row first; -1 where the data says
  // nothing.
  std::vector<int> Indices;
};

// Run-length data that is damaged, but whose damage has one reading: what
// the runs describe is drawn, clipped to the picture; every pixel they do
// not reach is transparent black (0), and a move past the picture's top
// ends it. The same file always gives the same picture.
TEST_F(PictureLoadTest, DecodesDamagedRunsTheSameWayEveryTime) {
  using namespace std::string_literals;
  constexpr int N = -1;
  // The literals carry the s suffix so that zero bytes count as data. In the first case 06 05
  // fills the bottom row with index 5, 00 00 ends that row, 02 07 draws two pixels of index 7 in
  // the row above, and then the data stops. In the absolute case eight indices are given for a row
  // of six, so 7 and 8 are dropped. In the delta case 00 02 50 50 moves 80 right and 80 up, out of
  // the picture, so the run after it draws nothing.
  const TOddRuns Cases[] = {
      {"stream ends early", "\x06\x05\0\0\x02\x07"s, {N, N, N, N, N, N, N, N, N, N, N, N, 7, 7, N, N, N, N, 5, 5, 5, 5, 5, 5}},
      {"run longer than the row", "\xFF\x03\0\0\0\1"s, {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, 3, 3, 3, 3, 3, 3}},
      {"delta past the corner", "\x01\x09\0\x02\x50\x50\x01\x04\0\1"s, {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, 9, N, N, N, N, N}},
      {"absolute run past the row", "\0\x08\x01\x02\x03\x04\x05\x06\x07\x08\0\1"s, {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, 1, 2, 3, 4, 5, 6}},
      {"no end of picture", "\x06\x02\0\0\x06\x02"s, {N, N, N, N, N, N, N, N, N, N, N, N, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
  };
  std::string Header = TTestBmp(6, 4, TBmpLayout{40, 8, 1}).Bytes();
  // The palette's 256 entries of four bytes end at 54 + 1024 = 1078. Cutting there drops the runs
  // the builder wrote and keeps a valid header and palette for each case's own.
  const std::size_t DataAt = AfterHeader + 256 * 4;
  Header.resize(DataAt);
  std::vector<std::uint32_t> Palette;
  for (int I = 0; I < 256; ++I) {
    const auto* P = reinterpret_cast<const unsigned char*>(Header.data() + AfterHeader + 4 * I);
    // Palette entries are stored blue, green, red, unused; pixels are 0xAARRGGBB. Reading through
    // unsigned char keeps bytes of 0x80 and up from being sign-extended into the other channels.
    Palette.push_back(0xFF000000u | static_cast<std::uint32_t>(P[2]) << 16 | static_cast<std::uint32_t>(P[1]) << 8 | P[0]);
  }
  for (const TOddRuns& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string File = Header + Case.Runs;
    // Both loads start from empty buffers, so a pixel the decoder left unset could differ between
    // them.
    TPixelBuffer First, Second;
    QString Error;
    ASSERT_TRUE(Load(File, First, Error)) << Error.toStdString();
    ASSERT_TRUE(Load(File, Second, Error)) << Error.toStdString();
    EXPECT_TRUE(First == Second);
    ASSERT_EQ(First.Width(), 6);
    ASSERT_EQ(First.Height(), 4);
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 6; ++X) {
        const int Index = Case.Indices[static_cast<std::size_t>(Y * 6 + X)];
        // An unreached pixel must be 0, alpha included, whereas a drawn one is opaque; a palette
        // entry that is black would still differ from a gap.
        EXPECT_EQ(First.Pixel(X, Y), Index < 0 ? 0u : Palette[static_cast<std::size_t>(Index)]) << "pixel " << X << "," << Y;
      }
  }
}

// Which black the decoder gives such pixels (with or without alpha) is its
// own choice; it must be black, and the same on every load.
TEST_F(PictureLoadTest, IndicesBeyondAShortPaletteReadAsBlack) {
  using namespace std::string_literals;
  // A file built by hand: 14 bytes of file header, 40 of picture header, two palette entries of 4
  // bytes, then one row of four one-byte pixels, which needs no padding. Offsets into Info are 14
  // less than those in the file, so the colour count at 46 is written at 32.
  std::string File = "BM"s + std::string(12, '\0');
  std::string Info(40, '\0');
  Poke32(Info, 0, 40);
  Poke32(Info, 4, 4);
  Poke32(Info, 8, 1);
  Poke16(Info, 12, 1);
  Poke16(Info, 14, 8);
  Poke32(Info, 32, 2);  // two palette entries
  File += Info + "\x10\x20\x30\0\x40\x50\x60\0"s + "\x00\x01\x02\xC8"s;
  // The size can be filled in only once all parts are joined: 14 + 40 + 8 + 4 = 66. The pixel data
  // starts at byte 62.
  Poke32(File, 2, static_cast<std::uint32_t>(File.size()));
  Poke32(File, 10, 14 + 40 + 8);
  TPixelBuffer Picture, Again;
  QString Error;
  ASSERT_TRUE(Load(File, Picture, Error)) << Error.toStdString();
  ASSERT_TRUE(Load(File, Again, Error)) << Error.toStdString();
  EXPECT_TRUE(Picture == Again);
  EXPECT_EQ(Picture.Pixel(0, 0), 0xFF302010u);
  EXPECT_EQ(Picture.Pixel(1, 0), 0xFF605040u);
  // Pixels 2 and 3 hold indices 2 and 200, both past the two entries. The mask leaves alpha out of
  // the check; the next line demands that both come out alike.
  EXPECT_EQ(Picture.Pixel(2, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(Picture.Pixel(3, 0), Picture.Pixel(2, 0));
}

}  // namespace

namespace {

// Name holds raw bytes that need not be valid UTF-8; Shown is the escaped form, without the
// folder. Picture decides both what is written to the file and which outcome is expected.
struct TNameCase {
  const char* Case;
  std::string Name;   // the file's name, as bytes
  const char* Shown;  // how messages show it
  bool Picture;       // a BMP picture, else text that is no picture
};

// The pixel a DeepPng or DeepTiff of Channels samples a pixel holds, at 16
// bits a channel: grey spread to the colour channels, no alpha 0xFFFF.
std::uint64_t DeepPixel(int X, int Y, int Channels) {
  // Pixels are packed as alpha, red, green, blue from the highest 16 bits down. For grey, sample 0
  // goes to all three colours; alpha is sample 3 even in a two-channel file, where it is stored
  // second.
  const bool Grey = Channels <= 2;
  const std::uint64_t R = DeepSample(X, Y, 0), G = DeepSample(X, Y, Grey ? 0 : 1), B = DeepSample(X, Y, Grey ? 0 : 2);
  const std::uint64_t A = Channels == 2 || Channels == 4 ? DeepSample(X, Y, 3) : 0xFFFF;
  return A << 48 | R << 32 | G << 16 | B;
}

// A 16-bit PNG or TIFF loads as 32-bit pixels unless the caller keeps its
// depth, and then as a wide picture of the file's samples, all 16 bits,
// whose every channel rounded to 8 bits ((v * 255 + 32767) / 65535) is
// the 32-bit load's; the meta tells the file's depth either way. Other
// pictures are 32-bit whatever is asked.
TEST_F(PictureLoadTest, SixteenBitPicturesLoadWideOnlyWhenTheirDepthIsKept) {
  struct TCase {
    const char* Name;
    const char* FileName;
    std::string Bytes;
    int Channels;  // of a 16-bit file; 0 for the others
  } Cases[] = {
      {"PNG RGBA 16", "a.png", DeepPng(37, 23, 6), 4},
      {"PNG grey and alpha 16", "a.png", DeepPng(37, 23, 4), 2},
      {"PNG RGB 16", "a.png", DeepPng(37, 23, 2), 3},
      {"TIFF RGBA 16", "a.tif", DeepTiff(37, 23, 4, false), 4},
      {"TIFF grey 16, big-endian", "a.tif", DeepTiff(37, 23, 1, true), 1},
      {"TIFF RGB 16, big-endian", "a.tif", DeepTiff(37, 23, 3, true), 3},
      {"PNG RGBA 8", "a.png", TestPng(37, 23), 0},
      {"TIFF float", "a.tif", TestTiff(37, 23, 3, 32, true), 0},
      {"BMP", "a.bmp", TTestBmp(37, 23, 24).Bytes(), 0},
  };
  // Rounds one channel from 16 to 8 bits and ignores the bits above it, so callers can pass a
  // shifted pixel as it is. 0x7FFF gives 8388352 / 65535 = 127, 0x8000 gives 8388607 / 65535 =
  // 128, and 0xFFFF gives 255.
  const auto Eight = [](std::uint64_t V) { return static_cast<std::uint32_t>(((V & 0xFFFF) * 255 + 32767) / 65535); };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const bool Sixteen = Case.Channels > 0;
    WriteFile(Path(Case.FileName), Case.Bytes);
    const QByteArray Name = QFile::encodeName(QPath(Case.FileName));
    TPixelBuffer Narrow, Kept;
    TPictureMeta NarrowMeta, KeptMeta;
    QString Error, Warning;
    ASSERT_TRUE(TPictureFile::Load(Name, Narrow, Error, Warning, NarrowMeta)) << Error.toStdString();
    TLoadOptions Deep;
    Deep.KeepDepth = true;
    ASSERT_TRUE(TPictureFile::Load(Name, Kept, Error, Warning, KeptMeta, Deep)) << Error.toStdString();
    EXPECT_FALSE(Narrow.Wide()) << "32-bit pixels unless asked for";
    EXPECT_EQ(Kept.Wide(), Sixteen);
    // The file's depth is expected even though Narrow itself has 8-bit channels. The float TIFF
    // counts as one of the others and reports 8.
    EXPECT_EQ(NarrowMeta.ChannelBits, Sixteen ? 16 : 8);
    EXPECT_EQ(KeptMeta.ChannelBits, NarrowMeta.ChannelBits);
    ASSERT_EQ(Kept.Width(), Narrow.Width());
    ASSERT_EQ(Kept.Height(), Narrow.Height());
    if (!Sixteen) {
      EXPECT_TRUE(Kept == Narrow);
      continue;
    }
    // Mismatches are counted and checked once after the loop; an EXPECT on each of the 851 pixels
    // could flood the log when a channel is wrong.
    int Wrong = 0, Rounded = 0;
    for (int Y = 0; Y < Kept.Height(); ++Y)
      for (int X = 0; X < Kept.Width(); ++X) {
        const std::uint64_t P = DeepPixel(X, Y, Case.Channels);
        Wrong += Kept.WidePixel(X, Y) != P;
        Rounded += (Eight(P >> 48) << 24 | Eight(P >> 32) << 16 | Eight(P >> 16) << 8 | Eight(P)) != Narrow.Pixel(X, Y);
      }
    EXPECT_EQ(Wrong, 0) << "wide pixels unlike the file's samples";
    EXPECT_EQ(Rounded, 0) << "32-bit pixels unlike the file's samples rounded to 8 bits";
  }
}

// A file is opened by the bytes of its name, UTF-8 or not, and a message
// shows the name on one line with nothing a terminal would act on.
namespace {
// A global because qInstallMessageHandler takes a plain function, which cannot carry a counter of
// its own.
int QtMessages = 0;
void CountMessage(QtMsgType, const QMessageLogContext&, const QString&) { ++QtMessages; }
}  // namespace

// A decoder asks for whatever a damaged file says, past its end too; read
// from a device (the fuzzers' way in), nothing of that reaches Qt's
// warnings, which would print.
TEST(PictureDeviceTest, ReadsPastTheEndSayNothing) {
  using namespace skewpave;
  // The first string is given its length because it holds zero bytes. The others are pictures of
  // four formats cut off after a fixed number of bytes.
  const std::string Files[] = {
    // A directory whose strip lies past the end of the file (a fuzzer's find).
    std::string(
        "\x49\x49\x2a\x00\x08\x00\x00\x00\x0b\x00\x00\x01\x04\x00\x01\x00\x00\x00\x09\x00\x00\x00\x01\x01\x04\x00\x01\x00\x00\x00\x07\x00"
        "\x00\x00\x02\x01\x03\x00\x01\x00\x00\x00\x08\x00\x00\x00\x03\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x06\x01\x03\x00\x01\x00"
        "\x00\x00\x01\x00\x00\x00\x11\x01\x04\x00\x01\x00\x00\x00\x92\x00\x00\x00\x15\x01\x03\x00\x01\x00\x00\x00\x01\x00\x9f\xc4\xe9\x0e"
        "\x33\x16\x3b\x60\x85\xaa\xcf\xf4\x19\x3e\x21\x46\x6b\x90\xb5\xda\xff\x24\x49\x2c\x51\x76\x9b\xc0\xe5\x0a\x2f\x54\x37\x5c\x81\xa6"
        "\xcb\xf0\x15\x3a\x5f\x42\x67\x8c\xb1\xd6\xfb\x20\x45\x6a"
        , 142),
    TestTiff(13, 7, 3, 8).substr(0, 200),
    TestPng(40, 30).substr(0, 120),
    TestJpeg(64, 48).substr(0, 400),
    TestWebp(40, 30, true).substr(0, 60),
  };
  for (const std::string& File : Files) {
    QByteArray Bytes = QByteArray::fromStdString(File);
    // QBuffer works on the array it is given by pointer, so Bytes has to outlive Device and is
    // declared before it.
    QBuffer Device(&Bytes);
    ASSERT_TRUE(Device.open(QIODevice::ReadOnly));
    TPixelBuffer Picture;
    QString Reason, Warning;
    QtMessages = 0;
    // The handler applies to the whole process, so it is in place only for the one Decode call and
    // is put back before any check can leave the loop. The result of Decode is ignored: these
    // files may fail or not, as long as Qt stays silent.
    const QtMessageHandler Before = qInstallMessageHandler(CountMessage);
    TPictureFile::Decode(Device, nullptr, Picture, Reason, Warning);
    qInstallMessageHandler(Before);
    EXPECT_EQ(QtMessages, 0) << Reason.toStdString();
  }
}

TEST(PictureNamesTest, OpenedByTheirBytesAndShownEscaped) {
  // Bytes that aren't valid UTF-8, control characters and direction overrides are expected as
  // \xNN, byte by byte, while ordinary text such as the Japanese name passes unchanged. The C1
  // literal is split in two because "31" right after \x9b would be read as more hex digits.
  const TNameCase Cases[] = {
      {"Latin-1 name", "caf\xe9.bmp", "caf\\xe9.bmp", true},
      {"Latin-1 name, not a picture", "caf\xe9.png", "caf\\xe9.png", false},
      {"newline", "line\nbreak.png", "line\\x0abreak.png", false},
      {"clear-screen sequence", "\x1b[2J\x1b[Hclear.png", "\\x1b[2J\\x1b[Hclear.png", false},
      {"C1 control in UTF-8", "a\xc2\x9b" "31mred.png", "a\\xc2\\x9b31mred.png", false},
      {"right-to-left override", "evil\xe2\x80\xaegnp.png", "evil\\xe2\\x80\\xaegnp.png", false},
      {"Japanese", "\xe5\xa3\x81\xe7\xb4\x99.bmp", "\xe5\xa3\x81\xe7\xb4\x99.bmp", true},
      {"overlong slash", "a\xc0\xaf.png", "a\\xc0\\xaf.png", false},
  };
  QTemporaryDir Dir;
  // Paths are joined as bytes: a QString could not carry a name like caf\xe9 unchanged. The file
  // system has to accept such names for this test to run.
  const std::string Folder = QFile::encodeName(Dir.path()).toStdString() + "/";
  const TTestBmp Bmp(13, 7, 24);
  for (const TNameCase& Case : Cases) {
    SCOPED_TRACE(Case.Case);
    WriteFile(Folder + Case.Name, Case.Picture ? Bmp.Bytes() : std::string("not a picture\n"));
    TPixelBuffer Picture;
    QString Error, Warning;
    const bool Loaded = TPictureFile::Load(QByteArray::fromStdString(Folder + Case.Name), Picture, Error, Warning);
    EXPECT_EQ(Loaded, Case.Picture) << Error.toStdString();
    if (Case.Picture) {
      EXPECT_TRUE(Bmp.Matches(Picture));
    } else {
      // The message is compared whole, with the folder as it is, so the temporary path itself must
      // contain nothing that would be escaped.
      EXPECT_EQ(Error.toStdString(), Folder + Case.Shown + ": not a PNG file");
    }
  }
}

}  // namespace
