#include "output/TileSaver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "geometry/RenderTile.h"
#include "geometry/TileFamily.h"
#include "geometry/TileTypeList.h"
#include "output/BmpEncoder.h"
#include "output/OutputFile.h"
#include "output/PngEncoder.h"
#include "output/TileWriter.h"
#include "picture/ImageView.h"
#include "picture/PictureFile.h"
#include "tests/support/PatternPicture.h"
#include "tests/support/ReferenceTool.h"
#include "tests/support/SavedEntries.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaitFor.h"

using namespace skewpave;

namespace {

// Forces alpha to 255 and leaves the colour bits alone, with no blending, which is what a file
// without alpha is expected to read back as.
TPixelBuffer Opaque(TPixelBuffer Pixels) {
  for (int Y = 0; Y < Pixels.Height(); ++Y)
    for (int X = 0; X < Pixels.Width(); ++X) Pixels.SetPixel(X, Y, Pixels.Pixel(X, Y) | 0xFF000000u);
  return Pixels;
}

class TileSaveTest : public testing::Test {
 protected:
  // The name passes through QString as UTF-8, so bytes that are not valid UTF-8 do not survive;
  // such names have to be joined to the folder by hand.
  std::string Path(const std::string& Name) const { return Dir.filePath(QString::fromStdString(Name)).toStdString(); }

  // Takes a full path. A failed load is recorded with EXPECT because ASSERT cannot be used in a
  // function that returns a value; the caller then goes on with whatever Picture holds.
  static TPixelBuffer Load(const std::string& Name) {
    TPixelBuffer Picture;
    QString Error;
    EXPECT_TRUE(TPictureFile::Load(QString::fromStdString(Name), Picture, Error)) << Error.toStdString();
    return Picture;
  }

  QTemporaryDir Dir;
};

struct TRenderedCase {
  const char* Name;
  int Width, Height;  // of the picture
  bool Alpha;
  const char* Ending;
  bool KeepsAlpha;  // whether the file holds the pixels' alpha
};

// Rendered straight into the file, every entry of each picture reads back
// as the reference render, alpha and all, in either format.
TEST_F(TileSaveTest, RenderedTilesReadBackAsTheReferenceRender) {
  const TRenderedCase Cases[] = {
      {"landscape BMP", 23, 14, false, ".bmp", false}, {"portrait BMP", 14, 23, false, ".bmp", false},
      {"alpha BMP", 9, 5, true, ".bmp", true},         {"landscape PNG", 23, 14, false, ".png", true},
      {"portrait PNG", 14, 23, false, ".png", true},   {"alpha PNG", 9, 5, true, ".PNG", true},
      {"one pixel BMP", 1, 1, false, ".bmp", false},   {"one pixel PNG", 1, 1, true, ".png", true},
  };
  for (const TRenderedCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Name = Path(std::string("tile") + Case.Ending);
    ForEverySavedEntry(Case.Width, Case.Height, Case.Alpha, Name, [&](const TTileTypeEntry&, TPixelBuffer& Expected) {
      if (!Case.KeepsAlpha) Expected = Opaque(std::move(Expected));
      ASSERT_TRUE(Load(Name) == Expected);
    });
  }
}

// Tiles that take several bands (a band holds about a million pixels),
// with widths that leave BMP rows padded, and a tile of one pixel.
TEST_F(TileSaveTest, TilesInMemoryReadBackWhole) {
  const struct {
    int Width, Height;
    bool Alpha;
  } Sizes[] = {{3001, 1000, false}, {3001, 1000, true}, {400, 5000, false}, {1, 1, false}, {1, 1, true}, {6, 3, true}};
  for (const auto& Size : Sizes) {
    SCOPED_TRACE(std::to_string(Size.Width) + " x " + std::to_string(Size.Height) + (Size.Alpha ? " alpha" : ""));
    const TPixelBuffer Tile = PatternPicture(Size.Width, Size.Height, Size.Alpha);
    const struct {
      const char* Name;
      bool KeepsAlpha;
    } Files[] = {{"tile.bmp", true}, {"tile.png", true}};
    for (const auto& File : Files) {
      SCOPED_TRACE(File.Name);
      ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path(File.Name)), std::nullopt);
      TPixelBuffer Expected = PatternPicture(Size.Width, Size.Height, Size.Alpha);
      if (!File.KeepsAlpha) Expected = Opaque(std::move(Expected));
      EXPECT_TRUE(Load(Path(File.Name)) == Expected);
    }
  }
}

// A 16-bit PNG or TIFF file as netpbm reads it, as a wide buffer; empty
// where it could not be read at 16 bits.
TPixelBuffer ReadWideWithNetpbm(const std::string& Path, bool Alpha) {
  const std::optional<TReferencePicture> Read = ReadWithNetpbm(Path, Alpha);
  if (!Read || Read->MaxValue != 65535) {
    ADD_FAILURE() << Path << ": netpbm did not read it at 16 bits";
    return {};
  }
  TPixelBuffer Pixels(Read->Width, Read->Height, true);
  for (int Y = 0; Y < Read->Height; ++Y)
    for (int X = 0; X < Read->Width; ++X)
      Pixels.SetWidePixel(X, Y,
                          std::uint64_t{Read->Sample(X, Y, 3)} << 48 | std::uint64_t{Read->Sample(X, Y, 0)} << 32 |
                              std::uint64_t{Read->Sample(X, Y, 1)} << 16 | Read->Sample(X, Y, 2));
  return Pixels;
}

// A wide tile in memory, saved as PNG or TIFF, keeps all 16 bits of every
// channel as netpbm reads them (its alpha where it has one, the file RGB
// where not), in tiles of several bands and in one of a pixel; the
// clipboard's PNG of it too.
TEST_F(TileSaveTest, WideTilesKeepSixteenBitsInPngAndTiff) {
  const struct {
    int Width, Height;
    bool Alpha;
  } Sizes[] = {{1501, 900, false}, {1501, 900, true}, {1, 1, true}, {6, 3, false}};
  for (const auto& Size : Sizes) {
    SCOPED_TRACE(std::to_string(Size.Width) + " x " + std::to_string(Size.Height) + (Size.Alpha ? " alpha" : ""));
    const TPixelBuffer Tile = WidePatternPicture(Size.Width, Size.Height, Size.Alpha);
    EXPECT_EQ(TTileSaver::HasAlpha(Tile), Size.Alpha);
    for (const char* Name : {"tile.png", "tile.tif"}) {
      SCOPED_TRACE(Name);
      ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path(Name)), std::nullopt);
      EXPECT_TRUE(ReadWideWithNetpbm(Path(Name), Size.Alpha) == Tile);
    }
    WriteFile(Path("copied.png"), TTileSaver::PngBytes(Tile));
    EXPECT_TRUE(ReadWideWithNetpbm(Path("copied.png"), Size.Alpha) == Tile);

    // libtiff's own RGBA reading (tiff2rgba, without alpha, which it would
    // premultiply) of the opaque tile: each sample rounded to 8 bits.
    if (Size.Alpha) continue;
    const std::string Tool = FindTool("tiff2rgba");
    ASSERT_FALSE(Tool.empty()) << "tiff2rgba (libtiff) is not installed";
    ASSERT_TRUE(RunTool({Tool, "-n", Path("tile.tif"), Path("rgba.tif")}));
    const std::optional<TReferencePicture> Eight = ReadWithNetpbm(Path("rgba.tif"), false);
    ASSERT_TRUE(Eight && Eight->MaxValue == 255 && Eight->Width == Size.Width && Eight->Height == Size.Height);
    int Wrong = 0;
    for (int Y = 0; Y < Size.Height; ++Y)
      for (int X = 0; X < Size.Width; ++X)
        for (int S = 0; S < 3; ++S)
          Wrong += Eight->Sample(X, Y, S) != ((Tile.WidePixel(X, Y) >> (32 - 16 * S) & 0xFFFF) * 255 + 32767) / 65535;
    EXPECT_EQ(Wrong, 0);
  }
}

// A wide picture's tiles rendered straight into 16-bit files: for each of
// the eight variants of a few Mag and Lap pairs, with either map, every
// sample of the file as netpbm reads it is the reference render's, in
// pictures wider and taller than they are high and wide, opaque and not.
TEST_F(TileSaveTest, WideRenderedTilesAreTheReferenceRenderAtSixteenBits) {
  const struct {
    int Width, Height;
    bool Alpha;
  } Pictures[] = {{23, 14, false}, {14, 23, true}, {9, 5, true}};
  for (const auto& Size : Pictures) {
    SCOPED_TRACE(std::to_string(Size.Width) + " x " + std::to_string(Size.Height) + (Size.Alpha ? " alpha" : ""));
    const TPixelBuffer Picture = WidePatternPicture(Size.Width, Size.Height, Size.Alpha);
    const TTileFamily Family(Size.Width, Size.Height);
    int Pairs = 0;
    for (int Mag = 1; Mag < MaxMag && Pairs < 2; ++Mag)
      for (int Lap = 1; Lap <= Family.MaxLap(Mag) && Pairs < 2; Lap += 2, ++Pairs)
        for (int TypeNo = 1; TypeNo <= 8; ++TypeNo)
          for (const TMapKind Kind : {TMapKind::Literal, TMapKind::Seamless}) {
            const TTileType Type = Family.Candidate(Mag, Lap, TypeNo);
            SCOPED_TRACE("mag " + std::to_string(Mag) + " lap " + std::to_string(Lap) + " type " +
                         std::to_string(TypeNo) + (Kind == TMapKind::Seamless ? " seamless" : ""));
            TPixelBuffer Expected;
            RenderTileReference(Type, Picture, Expected, Kind);
            ASSERT_TRUE(Expected.Wide());
            for (const char* Name : {"tile.png", "tile.tif"}) {
              ASSERT_EQ(TTileSaver::SaveRendered(Type, Picture, Path(Name), {}, Kind), std::nullopt) << Name;
              EXPECT_TRUE(ReadWideWithNetpbm(Path(Name), Size.Alpha) == Expected) << Name;
            }
          }
    EXPECT_EQ(Pairs, 2);
  }
}

// 16-bit values and the 8-bit ones (v * 255 + 32767) / 65535 gives,
// worked out by hand: among them values where taking the high byte, or
// rounding v / 257 half up, gives another.
constexpr std::pair<std::uint16_t, std::uint8_t> Rounded[] = {
    {0x0000, 0},   {0x0080, 0},   {0x00FF, 1},   {0x01FF, 2},   {0x7FFF, 127},
    {0x8000, 128}, {0xFF7E, 254}, {0xFF7F, 255}, {0xFFFF, 255}, {0x3A5C, 58}};
constexpr std::size_t RoundedCount = std::size(Rounded);

// A wide tile whose channels take each value of Rounded, the channels of
// a pixel each a different one; opaque unless Alpha.
TPixelBuffer RoundingTile(bool Alpha) {
  TPixelBuffer Tile(static_cast<int>(RoundedCount), 3, true);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < Tile.Width(); ++X) {
      std::uint64_t Pixel = 0;
      for (int C = 0; C < 4; ++C) {
        const std::size_t I = static_cast<std::size_t>(X + Y + 3 * C) % RoundedCount;
        Pixel |= std::uint64_t{C == 3 && !Alpha ? std::uint16_t{0xFFFF} : Rounded[I].first} << (16 * C);
      }
      Tile.SetWidePixel(X, Y, Pixel);
    }
  return Tile;
}

// The same, as the 8-bit values of Rounded.
TPixelBuffer RoundedTile(bool Alpha) {
  TPixelBuffer Tile(static_cast<int>(RoundedCount), 3);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < Tile.Width(); ++X) {
      std::uint32_t Pixel = 0;
      for (int C = 0; C < 4; ++C) {
        const std::size_t I = static_cast<std::size_t>(X + Y + 3 * C) % RoundedCount;
        Pixel |= std::uint32_t{C == 3 && !Alpha ? std::uint8_t{0xFF} : Rounded[I].second} << (8 * C);
      }
      Tile.SetPixel(X, Y, Pixel);
    }
  return Tile;
}

// BMP holds 8 bits a channel: a wide tile's channels are each rounded to
// the nearest, alpha too; the same tile at 8 bits gives the same file,
// rendered from a picture or written from memory. So do WebP and JPEG.
TEST_F(TileSaveTest, WideTilesAreRoundedToEightBitsInBmp) {
  EXPECT_TRUE(TTileSaver::KeepsSixteenBits(TTileFormat::Png));
  EXPECT_TRUE(TTileSaver::KeepsSixteenBits(TTileFormat::Tiff));
  EXPECT_FALSE(TTileSaver::KeepsSixteenBits(TTileFormat::Bmp));
  for (const bool Alpha : {false, true}) {
    SCOPED_TRACE(Alpha ? "alpha" : "opaque");
    ASSERT_EQ(TTileSaver::SaveBuffer(RoundingTile(Alpha), Path("wide.bmp")), std::nullopt);
    ASSERT_EQ(TTileSaver::SaveBuffer(RoundedTile(Alpha), Path("narrow.bmp")), std::nullopt);
    EXPECT_TRUE(Load(Path("wide.bmp")) == RoundedTile(Alpha));
    EXPECT_TRUE(ReadFile(Path("wide.bmp")) == ReadFile(Path("narrow.bmp")));

    const TTileType Type = TTileFamily(static_cast<int>(RoundedCount), 3).Candidate(1, 1, 3);
    ASSERT_EQ(TTileSaver::SaveRendered(Type, RoundingTile(Alpha), Path("wide.bmp")), std::nullopt);
    ASSERT_EQ(TTileSaver::SaveRendered(Type, RoundedTile(Alpha), Path("narrow.bmp")), std::nullopt);
    EXPECT_TRUE(ReadFile(Path("wide.bmp")) == ReadFile(Path("narrow.bmp")));
    TPixelBuffer Expected;
    RenderTileReference(Type, RoundedTile(Alpha), Expected);
    EXPECT_TRUE(Load(Path("wide.bmp")) == Expected);

    // The other formats of 8 bits take the same rounded bands: a wide
    // tile's file is the rounded tile's, byte for byte (JPEG's of an
    // opaque one, alpha being refused).
    for (const char* Ending : {".webp", ".jpg"}) {
      SCOPED_TRACE(Ending);
      if (Alpha && std::string(Ending) == ".jpg") continue;
      EXPECT_FALSE(TTileSaver::KeepsSixteenBits(*TTileSaver::NamedFormat(Ending)));
      ASSERT_EQ(TTileSaver::SaveBuffer(RoundingTile(Alpha), Path(std::string("wide") + Ending)), std::nullopt);
      ASSERT_EQ(TTileSaver::SaveBuffer(RoundedTile(Alpha), Path(std::string("narrow") + Ending)), std::nullopt);
      const std::string Wide = ReadFile(Path(std::string("wide") + Ending));
      EXPECT_FALSE(Wide.empty());
      EXPECT_TRUE(Wide == ReadFile(Path(std::string("narrow") + Ending)));
    }
  }
}

// Other programs have been reading these files for years: an opaque tile
// saved as BMP is the very file Qt's own writer makes of the same pixels.
TEST_F(TileSaveTest, BmpFilesAreTheOnesQtWrites) {
  for (int Width : {1, 2, 3, 4, 5, 3001}) {
    SCOPED_TRACE("width " + std::to_string(Width));
    const TPixelBuffer Tile = PatternPicture(Width, Width == 3001 ? 700 : 3, false);
    ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("ours.bmp")), std::nullopt);
    QImage View = ImageView(Tile);
    View.reinterpretAsFormat(QImage::Format_RGB32);
    QBuffer Qt;
    ASSERT_TRUE(Qt.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QImageWriter(&Qt, "bmp").write(View));
    EXPECT_TRUE(ReadFile(Path("ours.bmp")) == Qt.data().toStdString());
  }
}

// A tile with transparency is a 32-bit BMP as image editors write it: a
// version 5 header whose bit fields put alpha in the top byte, the rows
// unpadded. Qt's reader, which knows that header, gives back every
// pixel, the colours under transparent ones included.
TEST_F(TileSaveTest, BmpOfATransparentTileKeepsItsAlpha) {
  for (const auto& [Width, Height] : {std::pair{3, 2}, std::pair{3001, 700}}) {
    SCOPED_TRACE(std::to_string(Width) + " x " + std::to_string(Height));
    TPixelBuffer Tile = PatternPicture(Width, Height, true);
    Tile.SetPixel(0, 0, 0x00123456);
    ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("alpha.bmp")), std::nullopt);
    const std::string Bytes = ReadFile(Path("alpha.bmp"));
    const auto U32 = [&](std::size_t At) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At])) |
             static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + 1])) << 8 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + 2])) << 16 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + 3])) << 24;
    };
    ASSERT_EQ(Bytes.size(), 138u + 4u * static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height));
    EXPECT_EQ(U32(2), Bytes.size()) << "file size";
    EXPECT_EQ(U32(10), 138u) << "pixel offset";
    EXPECT_EQ(U32(14), 124u) << "BITMAPV5HEADER";
    EXPECT_EQ(U32(28) & 0xFFFF, 32u) << "bits a pixel";
    EXPECT_EQ(U32(30), 3u) << "BI_BITFIELDS";
    EXPECT_EQ(U32(54), 0x00FF0000u) << "red mask";
    EXPECT_EQ(U32(58), 0x0000FF00u) << "green mask";
    EXPECT_EQ(U32(62), 0x000000FFu) << "blue mask";
    EXPECT_EQ(U32(66), 0xFF000000u) << "alpha mask";
    EXPECT_EQ(U32(70), 0x73524742u) << "sRGB";
    const QImage Read(Dir.filePath(QStringLiteral("alpha.bmp")), "BMP");
    ASSERT_EQ(Read.size(), QSize(Width, Height));
    ASSERT_TRUE(Read.hasAlphaChannel());
    const QImage Straight = Read.convertToFormat(QImage::Format_ARGB32);
    int Wrong = 0;
    for (int Y = 0; Y < Height; ++Y)
      for (int X = 0; X < Width; ++X) Wrong += Straight.pixel(X, Y) != Tile.Pixel(X, Y);
    EXPECT_EQ(Wrong, 0);
  }
  // An opaque tile stays 24-bit.
  ASSERT_EQ(TTileSaver::SaveBuffer(PatternPicture(3, 2, false), Path("opaque.bmp")), std::nullopt);
  EXPECT_EQ(ReadFile(Path("opaque.bmp"))[28], 24);
}

// The tile's resolution goes in as each format keeps it, rendered or in
// memory: BMP and PNG in pixels per metre, as Qt's readers give them
// back; without one, BMP says 100 dpi (3937 a metre) as before and PNG
// nothing. The meta changes nothing else of a BMP file.
TEST_F(TileSaveTest, TheTilesResolutionReadsBack) {
  TTileMeta Meta;
  Meta.XDpi = 300;
  Meta.YDpi = 72;
  const TPixelBuffer Picture = PatternPicture(23, 14, false);
  TTileTypeList List;
  List.MakeTileTypes(23, 14);
  const TTileType& Type = List.All().front().Type;
  for (const bool Alpha : {false, true}) {
    SCOPED_TRACE(Alpha ? "alpha" : "opaque");
    const TPixelBuffer Tile = PatternPicture(7, 5, Alpha);
    for (const char* Name : {"tile.bmp", "tile.png"}) {
      SCOPED_TRACE(Name);
      ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path(Name), {}, Meta), std::nullopt);
      QImage Read(QString::fromStdString(Path(Name)));
      ASSERT_FALSE(Read.isNull());
      // 300 and 72 dots per inch are 11811.02 and 2834.65 a metre.
      EXPECT_EQ(Read.dotsPerMeterX(), 11811);
      EXPECT_EQ(Read.dotsPerMeterY(), 2835);
      ASSERT_EQ(TTileSaver::SaveRendered(Type, Picture, Path(std::string("rendered-") + Name), {}, TMapKind::Literal,
                                         std::nullopt, Meta),
                std::nullopt);
      Read = QImage(QString::fromStdString(Path(std::string("rendered-") + Name)));
      EXPECT_EQ(Read.dotsPerMeterX(), 11811);
      EXPECT_EQ(Read.dotsPerMeterY(), 2835);
    }
    const std::string WithMeta = ReadFile(Path("tile.bmp"));
    ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("plain.bmp")), std::nullopt);
    const std::string Plain = ReadFile(Path("plain.bmp"));
    EXPECT_EQ(QImage(QString::fromStdString(Path("plain.bmp"))).dotsPerMeterX(), 3937);
    ASSERT_EQ(WithMeta.size(), Plain.size());
    EXPECT_EQ(WithMeta.substr(0, 38), Plain.substr(0, 38));
    EXPECT_EQ(WithMeta.substr(46), Plain.substr(46)) << "only the resolution differs";
  }
}

TEST_F(TileSaveTest, PngHasAnAlphaChannelOnlyWhenThePixelsDo) {
  TPixelBuffer Tile = PatternPicture(5, 4, false);
  ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("opaque.png")), std::nullopt);
  Tile.SetPixel(4, 3, 0xFEFFFFFF);
  ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("translucent.png")), std::nullopt);
  // Byte 25 of a PNG file is the colour type: 2 RGB, 6 RGBA.
  EXPECT_EQ(ReadFile(Path("opaque.png"))[25], 2);
  EXPECT_EQ(ReadFile(Path("translucent.png"))[25], 6);
}

// With a gap, the tile holds alpha when the picture does or the gap's
// colour is not opaque, as the picture's width of pixel takes it: a wide
// picture's gap short of 0xFFFF by its low byte is translucent, while a
// 32-bit picture narrows it to 0xFF. An empty gap's colour is never seen.
TEST_F(TileSaveTest, AGapThatIsNotOpaqueGivesTheTileAlpha) {
  const struct {
    const char* Name;
    bool Wide, PictureAlpha;
    TGap Gap;
    char ColourType;  // byte 25 of the PNG file: 2 RGB, 6 RGBA
  } Cases[] = {
      {"opaque picture, opaque gap", false, false, {3, 2, 0xFFFF123456789ABCull}, 2},
      {"opaque picture, transparent gap", false, false, {3, 2, 0}, 6},
      {"opaque picture, translucent gap", false, false, {0, 1, 0x8000FFFFFFFFFFFFull}, 6},
      {"opaque picture, an unseen transparent gap", false, false, {0, 0, 0}, 2},
      {"translucent picture, opaque gap", false, true, {2, 2, 0xFFFF000000000000ull}, 6},
      {"32-bit picture, a gap that narrows to opaque", false, false, {1, 1, 0xFFFE000000000000ull}, 2},
      {"wide picture, a gap short of opaque", true, false, {1, 1, 0xFFFE000000000000ull}, 6},
      {"wide picture, opaque gap", true, false, {4, 0, 0xFFFF000000000000ull}, 2},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPixelBuffer Picture(9, 7, Case.Wide);
    for (int Y = 0; Y < 7; ++Y)
      for (int X = 0; X < 9; ++X) {
        const bool Clear = Case.PictureAlpha && X == 4 && Y == 3;
        if (Case.Wide)
          Picture.SetWidePixel(X, Y, Clear ? 0x7FFF111122223333ull : 0xFFFF111122223333ull);
        else
          Picture.SetPixel(X, Y, Clear ? 0x7F112233u : 0xFF112233u);
      }
    const TTileFamily Padded(Case.Gap.PaddedWidth(9), Case.Gap.PaddedHeight(7));
    EXPECT_EQ(TTileSaver::TileHasAlpha(Picture, Case.Gap), Case.ColourType == 6);
    ASSERT_EQ(TTileSaver::SaveRendered(Padded.Candidate(2, 1, 1), Picture, Path("gap.png"), {}, TMapKind::Literal,
                                       std::nullopt, {}, {}, Case.Gap),
              std::nullopt);
    EXPECT_EQ(ReadFile(Path("gap.png"))[25], Case.ColourType);
  }
}

TEST_F(TileSaveTest, SizesAFormatCannotHoldAreRefusedBeforeAnyWork) {
  EXPECT_EQ(TTileSaver::SizeProblem(37838, 37838, TTileFormat::Bmp),
            "cannot write: a tile of 37838 × 37838 pixels is too large for a BMP file (at most 4294967295 bytes); "
            "save it as PNG (a name ending in .png) instead");
  EXPECT_EQ(TTileSaver::SizeProblem(37838, 37838, TTileFormat::Png), std::nullopt);
  // Four bytes a pixel with alpha: 32768 x 32768 fits in 24 bits only.
  EXPECT_EQ(TTileSaver::SizeProblem(32768, 32768, TTileFormat::Bmp), std::nullopt);
  EXPECT_EQ(TTileSaver::SizeProblem(32767, 32767, TTileFormat::Bmp, true), std::nullopt);
  EXPECT_EQ(TTileSaver::SizeProblem(32768, 32768, TTileFormat::Bmp, true),
            "cannot write: a tile of 32768 × 32768 pixels is too large for a BMP file (at most 4294967295 bytes); "
            "save it as PNG (a name ending in .png) instead");
  EXPECT_EQ(TTileSaver::SizeProblem(0, 5, TTileFormat::Png), "there is no tile to save");
  for (const char* Name : {"t.png", "t.PNG", "dir.png/t.Png"}) EXPECT_EQ(TTileSaver::FormatFor(Name), TTileFormat::Png);
  for (const char* Name : {"t.bmp", "t", "-", "png", "t.png.bmp", "t.tif.bmp"})
    EXPECT_EQ(TTileSaver::FormatFor(Name), TTileFormat::Bmp);
}

class OutputFileTest : public TileSaveTest {
 protected:
  // Returns the first problem met. An early return destroys Output without a Commit, just as a
  // write that is given up does.
  std::optional<std::string> WriteAll(const std::string& Name, const std::string& Bytes) {
    TOutputFile Output;
    if (auto Problem = Output.Open(Name)) return Problem;
    if (auto Problem = Output.Write(Bytes)) return Problem;
    return Output.Commit();
  }
  // Hidden and System are included so that a leftover temporary file with a leading dot, or a
  // special file, cannot escape the check.
  QStringList Entries() const { return QDir(Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System); }
};

// A large file that a save replaces is let go of apart from the save,
// and let go of all the same: the new bytes stand under the name at once,
// and in a while this process holds nothing of the old file, nor of any
// other in the folder.
TEST_F(OutputFileTest, ALargeReplacedFileIsLetGo) {
  for (const off_t Size : {off_t{64} << 20, off_t{3}}) {
    SCOPED_TRACE(std::to_string(Size) + " bytes");
    {
      const int Fd = open(Path("large.bmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(Fd, 0);
      ASSERT_EQ(ftruncate(Fd, Size), 0);  // sparse: its size is what counts
      ASSERT_EQ(close(Fd), 0);
    }
    ASSERT_EQ(WriteAll(Path("large.bmp"), "new"), std::nullopt);
    EXPECT_EQ(ReadFile(Path("large.bmp")), "new");
    EXPECT_TRUE(WaitFor([&] { return !HoldsFileIn("self", Dir.path().toStdString()); }));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("large.bmp")});
  }
}

// Both ways of writing a new file: unnamed until it is whole, where the
// system allows, and named from the start, as elsewhere.
TEST_F(OutputFileTest, ReplacesARegularFileWholeKeepingItsPermissions) {
  for (const bool Unnamed : {true, false}) {
    SCOPED_TRACE(Unnamed ? "unnamed" : "named");
    TOutputFile::AllowUnnamedFiles(Unnamed);
    WriteFile(Path("old.bmp"), "old");
    ASSERT_EQ(chmod(Path("old.bmp").c_str(), 0640), 0);
    ASSERT_EQ(WriteAll(Path("old.bmp"), "new"), std::nullopt);
    EXPECT_EQ(ReadFile(Path("old.bmp")), "new");
    struct stat Info {};
    ASSERT_EQ(stat(Path("old.bmp").c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 07777, 0640u);

    // While it is written the folder lists nothing more, or the hidden
    // name of this process; a write that is given up leaves the old file
    // and nothing else.
    {
      TOutputFile Output;
      ASSERT_EQ(Output.Open(Path("old.bmp")), std::nullopt);
      ASSERT_EQ(Output.Write(std::string(5000, 'x')), std::nullopt);
      const QStringList During = Entries();
      if (Unnamed) {
        EXPECT_EQ(During, QStringList{QStringLiteral("old.bmp")});
      } else {
        ASSERT_EQ(During.size(), 2);
        EXPECT_TRUE(During[0].startsWith(QStringLiteral(".skewpave-%1-").arg(getpid()))) << During[0].toStdString();
        EXPECT_EQ(During[0].size(), QStringLiteral(".skewpave-%1-XXXXXX").arg(getpid()).size());
      }
      EXPECT_TRUE(HoldsFileIn("self", Dir.path().toStdString()));
    }
    EXPECT_EQ(ReadFile(Path("old.bmp")), "new");
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("old.bmp")});
  }
  TOutputFile::AllowUnnamedFiles(true);
}

// What a writer killed at the wrong moment left, a hidden name with its
// process ID, is removed by the next output made in that folder once that
// process is gone; a name of a process still running, or of another form,
// is left alone.
TEST_F(OutputFileTest, FilesOfWritersThatAreGoneAreRemoved) {
  const pid_t Gone = fork();
  ASSERT_GE(Gone, 0);
  if (Gone == 0) _exit(0);
  int Status = 0;
  ASSERT_EQ(waitpid(Gone, &Status, 0), Gone);
  const std::string Abandoned = ".skewpave-" + std::to_string(Gone) + "-a1B2c3";
  const std::string Running = ".skewpave-" + std::to_string(getppid()) + "-a1B2c3";
  const std::vector<std::string> Kept = {Running, ".skewpave-a1B2c3", ".skewpave-" + std::to_string(Gone) + "-toolong",
                                         "skewpave-" + std::to_string(Gone) + "-a1B2c3"};
  WriteFile(Path(Abandoned), "left by a killed writer");
  for (const std::string& Name : Kept) WriteFile(Path(Name), "kept");
  ASSERT_EQ(WriteAll(Path("tile.bmp"), "new"), std::nullopt);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path(Abandoned))));
  for (const std::string& Name : Kept) EXPECT_EQ(ReadFile(Path(Name)), "kept") << Name;
  EXPECT_EQ(ReadFile(Path("tile.bmp")), "new");
}

TEST_F(OutputFileTest, ALinkKeepsPointingAtTheFileItNames) {
  WriteFile(Path("target.bmp"), "old");
  ASSERT_EQ(symlink("target.bmp", Path("link.bmp").c_str()), 0);
  ASSERT_EQ(WriteAll(Path("link.bmp"), "new"), std::nullopt);
  struct stat Info {};
  // lstat looks at the link itself; stat would follow it and report the target.
  ASSERT_EQ(lstat(Path("link.bmp").c_str(), &Info), 0);
  EXPECT_TRUE(S_ISLNK(Info.st_mode));
  EXPECT_EQ(ReadFile(Path("target.bmp")), "new");
}

// The name is the bytes given: any length the file system takes, and
// bytes that are not UTF-8, which must not turn into a different name.
TEST_F(OutputFileTest, NamesAreTakenAsTheirBytes) {
  // 254 bytes, one short of the 255 that Linux file systems usually allow, so a temporary name
  // made by lengthening this one would be refused.
  const std::string Long = std::string(250, 'n') + ".bmp";
  WriteFile(Path(Long), "old");
  EXPECT_EQ(WriteAll(Path(Long), "new"), std::nullopt);
  EXPECT_EQ(ReadFile(Path(Long)), "new");

  const std::string Folder = Dir.path().toStdString() + "/";
  // EF BF BD is the UTF-8 form of the replacement character, which is what decoding the stray byte
  // FF yields. A writer that went through QString would overwrite this file instead of making its
  // own.
  WriteFile(Folder + "v\xEF\xBF\xBD.bmp", "a bystander");
  EXPECT_EQ(WriteAll(Folder + "v\xFF.bmp", "tile"), std::nullopt);
  EXPECT_EQ(ReadFile(Folder + "v\xFF.bmp"), "tile");
  EXPECT_EQ(ReadFile(Folder + "v\xEF\xBF\xBD.bmp"), "a bystander");
  unlink((Folder + "v\xFF.bmp").c_str());  // a name Qt's clean-up cannot spell
}

TEST_F(OutputFileTest, FifosAndDevicesAreWrittenInPlace) {
  const std::string Fifo = Path("fifo.bmp");
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  std::string Read;
  // Opening one end of a fifo normally blocks until the other end is opened, so reading needs its
  // own thread. Read may be looked at only after the join.
  std::thread Reader([&] { Read = ReadFile(Fifo); });
  EXPECT_EQ(WriteAll(Fifo, "through the pipe"), std::nullopt);
  Reader.join();
  EXPECT_EQ(Read, "through the pipe");
  struct stat Info {};
  ASSERT_EQ(stat(Fifo.c_str(), &Info), 0);
  EXPECT_TRUE(S_ISFIFO(Info.st_mode));

  // The fifo checks above have already run by now, even though the test is then reported as
  // skipped.
  if (geteuid() != 0) GTEST_SKIP() << "device nodes need root";
  // The null and full devices' numbers, as nodes of our own folder.
  ASSERT_EQ(mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(mknod(Path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  EXPECT_EQ(WriteAll(Path("null"), "gone"), std::nullopt);
  // The full device fails writes with ENOSPC; WriteAll passes the problem on whether Write or
  // Commit reports it.
  EXPECT_EQ(WriteAll(Path("full"), "no room"), std::string(std::strerror(ENOSPC)));
  for (const char* Node : {"null", "full"}) {
    ASSERT_EQ(stat(Path(Node).c_str(), &Info), 0);
    EXPECT_TRUE(S_ISCHR(Info.st_mode)) << Node << " is still a device";
    unlink(Path(Node).c_str());  // the temporary folder's clean-up leaves device nodes alone
  }
}

TEST_F(OutputFileTest, RefusesFoldersAndMissingFolders) {
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("folder.bmp")));
  EXPECT_EQ(WriteAll(Path("folder.bmp"), "x"), "it is a folder");
  // Opening a file does not create its missing folder; that is left to MakeFolders, which makes
  // all the levels in one call.
  EXPECT_EQ(WriteAll(Path("nowhere/tile.bmp"), "x"), std::string(std::strerror(ENOENT)));
  EXPECT_EQ(TOutputFile::MakeFolders(Path("a/b/c")), std::nullopt);
  EXPECT_TRUE(QDir(Dir.filePath(QStringLiteral("a/b/c"))).exists());
  WriteFile(Path("plain"), "x");
  EXPECT_EQ(TOutputFile::MakeFolders(Path("plain")), "it is not a folder");
}

// The tile writer with the BMP encoder, on its own: the pixels come from
// a source that works them out from their place, so the file can be
// checked against a BMP put together here from the format's fields.
class TileWriterTest : public OutputFileTest {
 protected:
  static std::uint32_t PixelAt(int X, int Y) {
    return 0xFF000000u | static_cast<std::uint32_t>((X * 7 + Y * 13) & 0xFF) |
           static_cast<std::uint32_t>((X * 3 + Y) & 0xFF) << 8 | static_cast<std::uint32_t>((X ^ Y) & 0xFF) << 16;
  }
  static void Fill(int Width, int FirstRow, int RowCount, std::uint32_t* Out) {
    for (int R = 0; R < RowCount; ++R)
      for (int X = 0; X < Width; ++X) Out[static_cast<std::size_t>(R) * static_cast<std::size_t>(Width) +
                                          static_cast<std::size_t>(X)] = PixelAt(X, FirstRow + R);
  }

  // A 24-bit BMP of PixelAt: the 14-byte file header and the 40-byte
  // info header, then the rows from the bottom up, each padded with zeros
  // to a multiple of four bytes.
  static std::string ExpectedBmp(int Width, int Height) {
    const std::size_t Stride = (static_cast<std::size_t>(Width) * 3 + 3) / 4 * 4;
    const std::size_t Image = Stride * static_cast<std::size_t>(Height);
    std::string Out;
    const auto Le = [&Out](std::uint64_t Value, int Bytes) {
      for (int I = 0; I < Bytes; ++I) Out += static_cast<char>(Value >> (8 * I) & 0xFF);
    };
    Out += "BM";
    Le(54 + Image, 4);
    Le(0, 4);
    Le(54, 4);
    Le(40, 4);
    Le(static_cast<std::uint64_t>(Width), 4);
    Le(static_cast<std::uint64_t>(Height), 4);
    Le(1, 2);
    Le(24, 2);
    Le(0, 4);  // no compression
    Le(Image, 4);
    Le(3937, 4);  // 100 dpi
    Le(3937, 4);
    Le(0, 4);
    Le(0, 4);
    for (int Y = Height - 1; Y >= 0; --Y) {
      for (int X = 0; X < Width; ++X) Le(PixelAt(X, Y) & 0xFFFFFF, 3);
      Out.append(Stride - static_cast<std::size_t>(Width) * 3, '\0');
    }
    return Out;
  }

  // Writes the Width x Height tile of Source into Name on Threads threads.
  static std::optional<std::string> WriteBmp(const std::string& Name, int Width, int Height, int Threads,
                                             const TTileWriter::TBandSource& Source,
                                             const TTileWriter::TProgress& Progress = {}) {
    TBmpEncoder Encoder(Width, Height);
    TOutputFile Output;
    if (auto Problem = Output.Open(Name)) return Problem;
    if (auto Problem = TTileWriter::Write(Width, Height, Source, Encoder, Output, Threads, Progress)) {
      Output.Cancel();
      return Problem;
    }
    return Output.Commit();
  }
};

// Whatever the number of threads, and however the tile falls into bands
// and runs of bands (rows wider than a band, a last band or run of fewer
// rows, a single band, one pixel), the file is the same one; and rows of
// 16 to 38 pixels, around the widths where the packing of sixteen pixels
// at a time stores whole vectors or only the 48 bytes it keeps.
TEST_F(TileWriterTest, BmpBytesAreTheSameOnAnyNumberOfThreads) {
  const struct {
    int Width, Height;
  } Sizes[] = {{40000, 37}, {3001, 707}, {5, 9001}, {1, 70001}, {1, 1}, {2, 3},
               {16, 4},     {21, 4},     {22, 4},   {32, 4},    {37, 4}, {38, 4}};
  for (const auto& Size : Sizes) {
    const std::string Expected = ExpectedBmp(Size.Width, Size.Height);
    for (const int Threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::to_string(Size.Width) + " x " + std::to_string(Size.Height) + " on " +
                   std::to_string(Threads) + " threads");
      std::vector<int> Asked(static_cast<std::size_t>(Size.Height), 0);
      std::mutex Lock;
      std::vector<int> Reported;
      ASSERT_EQ(WriteBmp(
                    Path("tile.bmp"), Size.Width, Size.Height, Threads,
                    [&](int First, int Count, std::uint32_t* Out) {
                      Fill(Size.Width, First, Count, Out);
                      const std::lock_guard Guard(Lock);
                      for (int Y = First; Y < First + Count; ++Y) ++Asked[static_cast<std::size_t>(Y)];
                    },
                    [&](int Rows) {
                      Reported.push_back(Rows);
                      return true;
                    }),
                std::nullopt);
      EXPECT_TRUE(ReadFile(Path("tile.bmp")) == Expected);
      EXPECT_EQ(std::count(Asked.begin(), Asked.end(), 1), Size.Height) << "each row asked for once";
      ASSERT_FALSE(Reported.empty());
      EXPECT_TRUE(std::is_sorted(Reported.begin(), Reported.end()));
      EXPECT_EQ(Reported.back(), Size.Height);
    }
  }
}

// An output that cannot seek takes the bands in file order from the one
// writing thread, a file that can takes them where they go from every
// thread: the bytes are the same.
TEST_F(TileWriterTest, BmpBytesThroughAFifoAreThoseOfAFile) {
  const std::string Fifo = Path("fifo.bmp");
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  for (const auto& [Width, Height] : std::vector<std::pair<int, int>>{{3001, 707}, {5, 9001}, {40000, 37}}) {
    const std::string Expected = ExpectedBmp(Width, Height);
    for (const int Threads : {1, 3, 8}) {
      SCOPED_TRACE(std::to_string(Width) + " x " + std::to_string(Height) + " on " + std::to_string(Threads));
      std::string Read;
      std::thread Reader([&] { Read = ReadFile(Fifo); });
      const auto Source = [Width = Width](int First, int Count, std::uint32_t* Out) { Fill(Width, First, Count, Out); };
      EXPECT_EQ(WriteBmp(Fifo, Width, Height, Threads, Source), std::nullopt);
      Reader.join();
      EXPECT_TRUE(Read == Expected);
    }
  }
}

// A wide tile for an encoder of 8 bits: each band is rounded on its way,
// whichever way the bands go to the file (BMP's each to its place, PNG's
// in order), on any number of threads; the file is the one the rounded
// tile makes.
TEST_F(TileWriterTest, WideBandsAreRoundedForEncodersOfEightBits) {
  constexpr int Width = 3001, Height = 700;
  TPixelBuffer Wide(Width, Height, true), Expected(Width, Height);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      std::uint64_t Pixel = 0xFFFF000000000000u;
      std::uint32_t Narrow = 0xFF000000u;
      for (int C = 0; C < 3; ++C) {
        const std::size_t I = static_cast<std::size_t>(X * 3 + Y + C) % RoundedCount;
        Pixel |= std::uint64_t{Rounded[I].first} << (16 * C);
        Narrow |= std::uint32_t{Rounded[I].second} << (8 * C);
      }
      Wide.SetWidePixel(X, Y, Pixel);
      Expected.SetPixel(X, Y, Narrow);
    }
  const TTileWriter::TWideBandSource Source = [&Wide](int First, int Count, std::uint64_t* Out) {
    std::memcpy(Out, Wide.WideRow(First), static_cast<std::size_t>(Count) * Width * 8);
  };
  for (const int Threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(Threads) + " threads");
    for (const bool Png : {false, true}) {
      const std::string Name = Path(Png ? "tile.png" : "tile.bmp");
      std::unique_ptr<TTileEncoder> Encoder;
      if (Png)
        Encoder = std::make_unique<TPngEncoder>(Width, Height, false);
      else
        Encoder = std::make_unique<TBmpEncoder>(Width, Height);
      TOutputFile Output;
      ASSERT_EQ(Output.Open(Name), std::nullopt);
      ASSERT_EQ(TTileWriter::Write(Width, Height, Source, *Encoder, Output, Threads), std::nullopt);
      ASSERT_EQ(Output.Commit(), std::nullopt);
      EXPECT_TRUE(Load(Name) == Expected) << Name;
    }
  }
}

struct TBandFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A source that throws on its first band, on one in the middle or on the
// last (whichever thread makes it: the writer makes bands too) stops the
// writing: the exception comes out of Write once every thread is done,
// and the file that was there is there as it was, with nothing beside it.
TEST_F(TileWriterTest, AFailingSourceLeavesTheOldFile) {
  constexpr int Width = 3001, Height = 700;
  for (const int Threads : {1, 2, 5}) {
    for (const int FailingRow : {Height - 1, Height / 2, 0}) {
      SCOPED_TRACE("row " + std::to_string(FailingRow) + " fails on " + std::to_string(Threads) + " threads");
      WriteFile(Path("tile.bmp"), "old");
      std::atomic<int> Calls = 0;
      TBmpEncoder Encoder(Width, Height);
      TOutputFile Output;
      ASSERT_EQ(Output.Open(Path("tile.bmp")), std::nullopt);
      EXPECT_THROW(TTileWriter::Write(
                       Width, Height,
                       [&](int First, int Count, std::uint32_t* Out) {
                         ++Calls;
                         if (First <= FailingRow && FailingRow < First + Count) throw TBandFailure("no pixels");
                         Fill(Width, First, Count, Out);
                       },
                       Encoder, Output, Threads),
                   TBandFailure);
      Output.Cancel();
      EXPECT_EQ(ReadFile(Path("tile.bmp")), "old");
      EXPECT_EQ(Entries(), QStringList{QStringLiteral("tile.bmp")});
      // The bottom band comes first in the file: nothing is written, so
      // no more runs than the slots hold are ever begun.
      const int Rows = TTileWriter::BandRows(Width, Threads, Encoder.MaxBandPixels());
      if (FailingRow == Height - 1) {
        EXPECT_LE(Calls.load(), TTileWriter::SlotsFor(Threads) * TTileWriter::RunBands(Width, Rows, Threads));
        EXPECT_LT(Calls.load(), (Height + Rows - 1) / Rows);
      }
    }
  }
}

// Progress saying stop ends the writing with "cancelled" at once: no
// more rows are reported, and the old file stays.
TEST_F(TileWriterTest, ProgressCanCancel) {
  constexpr int Width = 3001, Height = 2000;
  for (const int Threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(Threads) + " threads");
    WriteFile(Path("tile.bmp"), "old");
    int LastRows = 0;
    bool Stopped = false;
    EXPECT_EQ(WriteBmp(
                  Path("tile.bmp"), Width, Height, Threads,
                  [&](int First, int Count, std::uint32_t* Out) { Fill(Width, First, Count, Out); },
                  [&](int Rows) {
                    EXPECT_FALSE(Stopped) << "asked again after it said stop";
                    LastRows = Rows;
                    Stopped = Rows >= Height / 2;
                    return !Stopped;
                  }),
              TTileWriter::Cancelled);
    EXPECT_TRUE(Stopped);
    EXPECT_LT(LastRows, Height);
    EXPECT_EQ(ReadFile(Path("tile.bmp")), "old");
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("tile.bmp")});
  }
}

// A file system that takes no more bytes part of the way through (here
// the limit on file sizes, which a full disk behaves like): Write gives
// the system's reason, the threads stop without making the rest of the
// tile, and the old file is kept.
TEST_F(TileWriterTest, AWriteThatFailsHalfWayStopsTheWorkAndKeepsTheOldFile) {
  constexpr int Width = 2000, Height = 2000;  // a 12 MB file
  constexpr rlim_t Limit = 2 << 20;
  for (const int Threads : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(Threads) + " threads");
    WriteFile(Path("tile.bmp"), "old");
    std::atomic<int> RowsMade = 0;
    std::optional<std::string> Problem;
    {
      // Past the limit, write(2) fails with EFBIG once SIGXFSZ is ignored.
      struct sigaction Ignore {}, Before {};
      Ignore.sa_handler = SIG_IGN;
      ASSERT_EQ(sigaction(SIGXFSZ, &Ignore, &Before), 0);
      rlimit Old {};
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
      rlimit Small = Old;
      Small.rlim_cur = Limit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
      Problem = WriteBmp(Path("tile.bmp"), Width, Height, Threads, [&](int First, int Count, std::uint32_t* Out) {
        Fill(Width, First, Count, Out);
        RowsMade += Count;
      });
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Old), 0);
      ASSERT_EQ(sigaction(SIGXFSZ, &Before, nullptr), 0);
    }
    EXPECT_EQ(Problem, std::string(std::strerror(EFBIG)));
    EXPECT_LT(RowsMade.load(), Height) << "the threads stopped";
    EXPECT_EQ(ReadFile(Path("tile.bmp")), "old");
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("tile.bmp")});
  }
}

// Alpha is looked for on all cores in a large picture: one pixel short of
// opaque anywhere, the first, the last or by any part's edge, is found.
TEST(TileSaverAlpha, OnePixelAnywhereIsFound) {
  TPixelBuffer Pixels(2048, 1537);
  std::fill(Pixels.Bits(), Pixels.Bits() + Pixels.PixelCount(), 0xFF102030u);
  EXPECT_FALSE(TTileSaver::HasAlpha(Pixels));
  const std::size_t Count = Pixels.PixelCount();
  for (std::size_t At : {std::size_t{0}, Count / 3, Count / 2 - 1, Count / 2, Count * 2 / 3 + 1, Count - 1}) {
    Pixels.Bits()[At] = 0xFE102030u;
    EXPECT_TRUE(TTileSaver::HasAlpha(Pixels)) << At;
    Pixels.Bits()[At] = 0xFF102030u;
  }
  EXPECT_FALSE(TTileSaver::HasAlpha(TPixelBuffer()));

  // In a wide picture, an alpha short of 0xFFFF by its low byte alone.
  TPixelBuffer Wide(2048, 1537, true);
  std::fill(Wide.WideBits(), Wide.WideBits() + Wide.PixelCount(), 0xFFFF102030405060u);
  EXPECT_FALSE(TTileSaver::HasAlpha(Wide));
  for (std::size_t At : {std::size_t{0}, Count / 2, Count - 1}) {
    for (const std::uint64_t Alpha : {0xFFFEu, 0x00FFu}) {
      Wide.WideBits()[At] = Alpha << 48 | 0x102030405060u;
      EXPECT_TRUE(TTileSaver::HasAlpha(Wide)) << At << " " << Alpha;
    }
    Wide.WideBits()[At] = 0xFFFF102030405060u;
  }
  EXPECT_FALSE(TTileSaver::HasAlpha(TPixelBuffer(0, 0, true)));
}

}  // namespace
