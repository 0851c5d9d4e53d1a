// What a picture's file says about its pixels, through the real program to
// its tiles: the colour profile and the resolution go into PNG, TIFF and
// BMP tiles as each can hold them, read back by libpng and libtiff; the
// orientation turns the picture before anything else.

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "geometry/RenderTile.h"
#include "geometry/TileFamily.h"
#include "geometry/TileTypeList.h"
#include "picture/PictureFile.h"
#include "tests/support/Bytes.h"
#include "tests/support/DeepPictures.h"
#include "tests/support/ReferenceTool.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"

namespace skewpave {
namespace {

struct TRun {
  int Status;
  std::string Out, Err;
};

TRun RunCli(const QStringList& Args) {
  QProcess Cli;
  Cli.start(QStringLiteral(SKEWPAVE_CLI), Args);
  EXPECT_TRUE(Cli.waitForFinished(120000));
  return {Cli.exitStatus() == QProcess::NormalExit ? Cli.exitCode() : -1, Cli.readAllStandardOutput().toStdString(),
          Cli.readAllStandardError().toStdString()};
}

// A profile that holds together, as libpng checks one: its size, version
// 2.1, a display profile of RGB to XYZ, the signature and D50 white; no
// tags, and bytes of its own after them that must come through unchanged.
std::string Profile() {
  std::string P;
  Be32(P, 132 + 64);
  P += std::string(4, '\0');
  Be32(P, 0x02100000);
  P += "mntrRGB XYZ ";
  P += std::string(12, '\0') + "acsp" + std::string(24, '\0');
  Be32(P, 0);  // rendering intent
  Be32(P, 0x0000F6D6), Be32(P, 0x00010000), Be32(P, 0x0000D32D);
  P += std::string(128 - P.size(), '\0');
  Be32(P, 0);
  for (int I = 0; I < 64; ++I) P += static_cast<char>(I * 7 + 1);
  return P;
}

// The test picture with chunks of its own after its header: an iCCP of
// Profile, a pHYs of PerMetre and an eXIf of Orientation, where given.
std::string PngWith(int Width, int Height, bool WithProfile, std::uint32_t PerMetre, int Orientation) {
  const std::string Png = TestPng(Width, Height);
  std::string Chunks;
  if (WithProfile) {
    const std::string P = Profile();
    uLongf Packed = compressBound(static_cast<uLong>(P.size()));
    std::string Deflated(Packed, '\0');
    compress(reinterpret_cast<Bytef*>(Deflated.data()), &Packed, reinterpret_cast<const Bytef*>(P.data()),
             static_cast<uLong>(P.size()));
    Deflated.resize(Packed);
    Chunks += PngChunk("iCCP", std::string("Wide\0\0", 6) + Deflated);
  }
  if (PerMetre) {
    std::string Phys;
    Be32(Phys, PerMetre), Be32(Phys, PerMetre);
    Chunks += PngChunk("pHYs", Phys + '\1');
  }
  if (Orientation) {
    std::string Exif("MM\0\x2A", 4);
    Be32(Exif, 8);
    Exif += std::string("\0\1", 2);
    Exif += std::string("\x01\x12\0\3", 4);
    Be32(Exif, 1);
    Exif += static_cast<char>(0), Exif += static_cast<char>(Orientation), Exif += std::string(2, '\0');
    Be32(Exif, 0);
    Chunks += PngChunk("eXIf", Exif);
  }
  return Png.substr(0, 33) + Chunks + Png.substr(33);
}

struct TPngFacts {
  std::string Profile;
  png_uint_32 PerMetre = 0;
  bool Srgb = false;
};

TPngFacts ReadPng(const std::string& Path) {
  TPngFacts Facts;
  std::FILE* File = std::fopen(Path.c_str(), "rb");
  if (!File) return Facts;
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  if (setjmp(png_jmpbuf(Png)) == 0) {
    png_init_io(Png, File);
    png_read_info(Png, Info);
    png_charp Name = nullptr;
    int Compression = 0;
    png_bytep Bytes = nullptr;
    png_uint_32 Length = 0;
    if (png_get_iCCP(Png, Info, &Name, &Compression, &Bytes, &Length))
      Facts.Profile.assign(reinterpret_cast<const char*>(Bytes), Length);
    png_uint_32 X = 0, Y = 0;
    int Unit = 0;
    if (png_get_pHYs(Png, Info, &X, &Y, &Unit) && Unit == PNG_RESOLUTION_METER && X == Y) Facts.PerMetre = X;
    int Intent = 0;
    Facts.Srgb = png_get_sRGB(Png, Info, &Intent) != 0;
  }
  png_destroy_read_struct(&Png, &Info, nullptr);
  std::fclose(File);
  return Facts;
}

TEST(CommandLineMetaTest, TilesKeepThePicturesProfileAndResolution) {
  QTemporaryDir Dir;
  const auto At = [&](const char* Name) { return Dir.filePath(QString::fromUtf8(Name)); };
  WriteFile(At("pic.png").toStdString(), PngWith(100, 60, true, 11811, 0));  // 300 dpi
  for (const char* Tile : {"t.png", "t.tif", "t.bmp"}) {
    const TRun R = RunCli({QStringLiteral("render"), At("pic.png"), QStringLiteral("--id"), QStringLiteral("0"),
                           QStringLiteral("-o"), At(Tile)});
    ASSERT_EQ(R.Status, 0) << Tile << R.Err;
  }
  const TPngFacts Png = ReadPng(At("t.png").toStdString());
  EXPECT_EQ(Png.Profile, Profile()) << "the profile, byte for byte";
  EXPECT_EQ(Png.PerMetre, 11811u);

  TIFF* Tif = TIFFOpen(At("t.tif").toStdString().c_str(), "r");
  ASSERT_NE(Tif, nullptr);
  std::uint32_t Length = 0;
  void* Bytes = nullptr;
  ASSERT_TRUE(TIFFGetField(Tif, TIFFTAG_ICCPROFILE, &Length, &Bytes));
  EXPECT_EQ(std::string(static_cast<const char*>(Bytes), Length), Profile());
  float X = 0;
  std::uint16_t Unit = 0, Orientation = 0;
  ASSERT_TRUE(TIFFGetField(Tif, TIFFTAG_XRESOLUTION, &X));
  ASSERT_TRUE(TIFFGetFieldDefaulted(Tif, TIFFTAG_RESOLUTIONUNIT, &Unit));
  EXPECT_EQ(Unit, RESUNIT_INCH);
  EXPECT_NEAR(X, 300.0, 0.01);
  EXPECT_FALSE(TIFFGetField(Tif, TIFFTAG_ORIENTATION, &Orientation)) << "a tile's pixels are as shown";
  TIFFClose(Tif);

  // BMP keeps the resolution: biXPelsPerMeter and biYPelsPerMeter.
  const std::string Bmp = ReadFile(At("t.bmp").toStdString());
  ASSERT_GE(Bmp.size(), 46u);
  std::uint32_t Xppm = 0, Yppm = 0;
  std::memcpy(&Xppm, Bmp.data() + 38, 4);
  std::memcpy(&Yppm, Bmp.data() + 42, 4);
  EXPECT_EQ(Xppm, 11811u);
  EXPECT_EQ(Yppm, 11811u);

  // --dpi sets another; a picture with neither gives a tile with neither.
  ASSERT_EQ(RunCli({QStringLiteral("render"), At("pic.png"), QStringLiteral("--id"), QStringLiteral("0"),
                    QStringLiteral("--dpi"), QStringLiteral("150"), QStringLiteral("-o"), At("d.png")})
                .Status,
            0);
  EXPECT_EQ(ReadPng(At("d.png").toStdString()).PerMetre, 5906u);
  WriteFile(At("plain.png").toStdString(), TestPng(100, 60));
  ASSERT_EQ(RunCli({QStringLiteral("render"), At("plain.png"), QStringLiteral("--id"), QStringLiteral("0"),
                    QStringLiteral("-o"), At("p.png")})
                .Status,
            0);
  const TPngFacts Plain = ReadPng(At("p.png").toStdString());
  EXPECT_TRUE(Plain.Profile.empty() && Plain.PerMetre == 0 && !Plain.Srgb) << "never an invented profile";
  for (const char* Bad : {"0", "-3", "abc", "1e9"}) {
    const TRun R = RunCli({QStringLiteral("render"), At("pic.png"), QStringLiteral("--id"), QStringLiteral("0"),
                           QStringLiteral("--dpi"), QString::fromUtf8(Bad), QStringLiteral("-o"), At("x.png")});
    EXPECT_EQ(R.Status, 2) << Bad;
    EXPECT_NE(R.Err.find("--dpi"), std::string::npos) << R.Err;
  }
}

// Turned a quarter clockwise by its EXIF orientation, a 100 x 60 picture
// is listed and tiled as the 60 x 100 picture it shows; with
// --ignore-orientation as stored.
TEST(CommandLineMetaTest, TheOrientationTurnsThePictureFirst) {
  QTemporaryDir Dir;
  const QString Name = Dir.filePath(QStringLiteral("turned.png"));
  WriteFile(Name.toStdString(), PngWith(100, 60, false, 0, 6));
  const auto Listed = [&](const QStringList& Args) { return RunCli(QStringList{QStringLiteral("list")} + Args).Out; };
  EXPECT_EQ(Listed({Name}), Listed({QStringLiteral("--size"), QStringLiteral("60x100")}));
  EXPECT_EQ(Listed({QStringLiteral("--ignore-orientation"), Name}),
            Listed({QStringLiteral("--size"), QStringLiteral("100x60")}));

  // Shown pixel (X, Y) of the turned picture is stored pixel (Y, 59 - X).
  TPixelBuffer Shown(60, 100);
  for (int Y = 0; Y < 100; ++Y)
    for (int X = 0; X < 60; ++X) Shown.SetPixel(X, Y, TestPngColour(Y, 59 - X, {}));
  TTileTypeList List;
  List.MakeTileTypes(60, 100);
  TPixelBuffer Expected;
  RenderTileReference(List[0].Type, Shown, Expected);
  const QString Tile = Dir.filePath(QStringLiteral("tile.png"));
  ASSERT_EQ(RunCli({QStringLiteral("render"), Name, QStringLiteral("--id"), QStringLiteral("0"), QStringLiteral("-o"), Tile})
                .Status,
            0);
  TPixelBuffer Got;
  QString Error;
  ASSERT_TRUE(TPictureFile::Load(Tile, Got, Error)) << Error.toStdString();
  EXPECT_TRUE(Got == Expected);
}

// The picture DeepPng and DeepTiff make, as a wide buffer; opaque unless
// Alpha.
TPixelBuffer DeepPicture(int Width, int Height, bool Alpha) {
  TPixelBuffer Picture(Width, Height, true);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      Picture.SetWidePixel(X, Y,
                           std::uint64_t{Alpha ? DeepSample(X, Y, 3) : std::uint16_t{0xFFFF}} << 48 |
                               std::uint64_t{DeepSample(X, Y, 0)} << 32 | std::uint64_t{DeepSample(X, Y, 1)} << 16 |
                               DeepSample(X, Y, 2));
  return Picture;
}

// Whether a tile file, as netpbm reads it, holds every 16-bit sample of
// Expected.
bool HoldsSixteenBits(const QString& Tile, const TPixelBuffer& Expected, bool Alpha) {
  const std::optional<TReferencePicture> Read = ReadWithNetpbm(Tile.toStdString(), Alpha);
  if (!Read || Read->MaxValue != 65535 || Read->Width != Expected.Width() || Read->Height != Expected.Height())
    return false;
  for (int Y = 0; Y < Read->Height; ++Y)
    for (int X = 0; X < Read->Width; ++X)
      for (int S = 0; S < 4; ++S)
        if (Read->Sample(X, Y, S) != (Expected.WidePixel(X, Y) >> (S == 3 ? 48 : 32 - 16 * S) & 0xFFFF)) return false;
  return true;
}

const std::string EightBitsWarning =
    "skewpave-cli: warning: BMP holds 8 bits a channel: the tile is written with 8 (PNG and TIFF keep 16)\n";

// A 16-bit PNG or TIFF picture, RGB or RGBA, gives 16-bit PNG and TIFF
// tiles of each of the eight variants whose every sample netpbm reads as
// the reference render of the picture's own 16-bit samples; without a
// word on standard error.
TEST(CommandLineMetaTest, SixteenBitPicturesGiveSixteenBitTiles) {
  QTemporaryDir Dir;
  const auto At = [&](const char* Name) { return Dir.filePath(QString::fromUtf8(Name)); };
  const struct {
    const char* Name;
    std::string Bytes;
    int Width, Height;
    bool Alpha;
  } Pictures[] = {{"rgb.png", DeepPng(13, 8, 2), 13, 8, false},
                  {"rgba.png", DeepPng(8, 13, 6), 8, 13, true},
                  {"rgb.tif", DeepTiff(11, 7, 3, false), 11, 7, false},
                  {"rgba.tif", DeepTiff(7, 11, 4, true), 7, 11, true}};
  for (const auto& Picture : Pictures) {
    SCOPED_TRACE(Picture.Name);
    WriteFile(At(Picture.Name).toStdString(), Picture.Bytes);
    const TPixelBuffer Shown = DeepPicture(Picture.Width, Picture.Height, Picture.Alpha);
    const TTileFamily Family(Picture.Width, Picture.Height);
    for (int TypeNo = 1; TypeNo <= 8; ++TypeNo) {
      SCOPED_TRACE("type " + std::to_string(TypeNo));
      TPixelBuffer Expected;
      RenderTileReference(Family.Candidate(2, 1, TypeNo), Shown, Expected);
      for (const char* Tile : {"tile.png", "tile.tif"}) {
        const TRun R = RunCli({QStringLiteral("render"), At(Picture.Name), QStringLiteral("--mag"), QStringLiteral("2"),
                               QStringLiteral("--lap"), QStringLiteral("1"), QStringLiteral("--type"),
                               QString::number(TypeNo), QStringLiteral("-o"), At(Tile)});
        ASSERT_EQ(R.Status, 0) << Tile << R.Err;
        EXPECT_EQ(R.Err, "") << Tile;
        EXPECT_TRUE(HoldsSixteenBits(At(Tile), Expected, Picture.Alpha)) << Tile;
      }
    }
  }
}

// BMP holds 8 bits a channel: the tile of a 16-bit picture has each
// channel rounded to the nearest 8-bit value, (v * 255 + 32767) / 65535,
// and the program says so in exactly one line, for one tile and for all
// of them; not with --quiet, and never for a picture of 8 bits.
TEST(CommandLineMetaTest, BmpTilesOfSixteenBitPicturesAreRoundedWithOneWarning) {
  QTemporaryDir Dir;
  const auto At = [&](const char* Name) { return Dir.filePath(QString::fromUtf8(Name)); };
  WriteFile(At("deep.png").toStdString(), DeepPng(12, 9, 6));
  const TPixelBuffer Deep = DeepPicture(12, 9, true);
  TPixelBuffer Rounded(12, 9);
  for (int Y = 0; Y < 9; ++Y)
    for (int X = 0; X < 12; ++X) {
      std::uint32_t Pixel = 0;
      for (int C = 0; C < 4; ++C)
        Pixel |= static_cast<std::uint32_t>(((Deep.WidePixel(X, Y) >> (16 * C) & 0xFFFF) * 255 + 32767) / 65535)
                 << (8 * C);
      Rounded.SetPixel(X, Y, Pixel);
    }
  TTileTypeList List;
  List.MakeTileTypes(12, 9);
  TPixelBuffer Expected;
  RenderTileReference(List[1].Type, Rounded, Expected);

  const TRun Loud = RunCli({QStringLiteral("render"), At("deep.png"), QStringLiteral("--id"), QStringLiteral("1"),
                            QStringLiteral("-o"), At("tile.bmp")});
  ASSERT_EQ(Loud.Status, 0) << Loud.Err;
  EXPECT_EQ(Loud.Err, EightBitsWarning);
  TPixelBuffer Got;
  QString Error;
  ASSERT_TRUE(TPictureFile::Load(At("tile.bmp"), Got, Error)) << Error.toStdString();
  EXPECT_TRUE(Got == Expected);

  const TRun Quiet = RunCli({QStringLiteral("render"), At("deep.png"), QStringLiteral("--id"), QStringLiteral("1"),
                             QStringLiteral("-q"), QStringLiteral("-o"), At("quiet.bmp")});
  ASSERT_EQ(Quiet.Status, 0) << Quiet.Err;
  EXPECT_EQ(Quiet.Err, "");
  EXPECT_EQ(ReadFile(At("quiet.bmp").toStdString()), ReadFile(At("tile.bmp").toStdString()));

  // Every tile of the picture into a folder: one line for all of them.
  const TRun All = RunCli({QStringLiteral("render"), At("deep.png"), QStringLiteral("--all"),
                           QStringLiteral("--format"), QStringLiteral("bmp"), QStringLiteral("-o"), At("tiles")});
  ASSERT_EQ(All.Status, 0) << All.Err;
  EXPECT_EQ(All.Err, EightBitsWarning);
  EXPECT_GT(QDir(At("tiles")).entryList(QDir::Files).size(), 1);

  WriteFile(At("plain.png").toStdString(), TestPng(12, 9));
  const TRun Plain = RunCli({QStringLiteral("render"), At("plain.png"), QStringLiteral("--id"), QStringLiteral("1"),
                             QStringLiteral("-o"), At("plain.bmp")});
  ASSERT_EQ(Plain.Status, 0) << Plain.Err;
  EXPECT_EQ(Plain.Err, "");

  // WebP and JPEG hold 8 bits too, and say so by their names.
  WriteFile(At("opaque.png").toStdString(), DeepPng(12, 9, 2));
  for (const auto& [Tile, Name] : {std::pair{"tile.webp", "WebP"}, std::pair{"tile.jpg", "JPEG"}}) {
    const TRun R = RunCli({QStringLiteral("render"), At("opaque.png"), QStringLiteral("--id"), QStringLiteral("1"),
                           QStringLiteral("-o"), At(Tile)});
    ASSERT_EQ(R.Status, 0) << Tile << R.Err;
    EXPECT_EQ(R.Err, "skewpave-cli: warning: " + std::string(Name) +
                         " holds 8 bits a channel: the tile is written with 8 (PNG and TIFF keep 16)\n");
  }
}

}  // namespace
}  // namespace skewpave
