#include "output/TiffEncoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tiffio.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/PixelBuffer.h"
#include "geometry/RenderTile.h"
#include "geometry/TileRenderer.h"
#include "geometry/TileTypeList.h"
#include "output/OutputFile.h"
#include "output/TileLimits.h"
#include "output/TileSaver.h"
#include "output/TileWriter.h"
#include "tests/support/PatternPicture.h"
#include "tests/support/SavedEntries.h"
#include "tests/support/TestFiles.h"

using namespace skewpave;

namespace {

// Hashed bits, which no deflater can shrink.
TPixelBuffer Noise(int Width, int Height) {
  TPixelBuffer Pixels(Width, Height);
  std::uint32_t Seed = 2463534242u;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      Seed ^= Seed << 13;
      Seed ^= Seed >> 17;
      Seed ^= Seed << 5;
      Pixels.SetPixel(X, Y, Seed);
    }
  return Pixels;
}

// A file as libtiff's reader sees it: the tags a tile file may carry, and
// the pixels of every strip as libtiff inflates them and undoes the
// predictor, as 0xAARRGGBB (opaque without an alpha sample).
struct TRead {
  bool Opened = false;
  bool Big = false;
  std::uint32_t Width = 0, Height = 0, RowsPerStrip = 0, Strips = 0;
  std::uint16_t Samples = 0, Bits = 0, Compression = 0, Predictor = 0, Planar = 0, Photometric = 0;
  std::vector<std::uint16_t> Extra;
  bool HasOrientation = false;
  std::vector<std::uint8_t> Profile;
  bool HasResolution = false;
  float XDpi = 0, YDpi = 0;
  std::uint16_t Unit = 0;
  std::vector<std::uint64_t> StripBytes;
  std::string Errors;
  TPixelBuffer Pixels;
};

int Complain(TIFF*, void* User, const char* Module, const char* Format, va_list Arguments) {
  char Message[512];
  std::vsnprintf(Message, sizeof Message, Format, Arguments);
  *static_cast<std::string*>(User) += std::string(Module ? Module : "") + ": " + Message + "\n";
  return 1;
}

TRead ReadTiff(const std::string& Path) {
  TRead R;
  TIFFOpenOptions* Options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(Options, Complain, &R.Errors);
  TIFFOpenOptionsSetWarningHandlerExtR(Options, Complain, &R.Errors);
  TIFF* Tiff = TIFFOpenExt(Path.c_str(), "r", Options);
  TIFFOpenOptionsFree(Options);
  if (Tiff == nullptr) return R;
  R.Opened = true;
  R.Big = TIFFIsBigTIFF(Tiff) != 0;
  TIFFGetField(Tiff, TIFFTAG_IMAGEWIDTH, &R.Width);
  TIFFGetField(Tiff, TIFFTAG_IMAGELENGTH, &R.Height);
  TIFFGetField(Tiff, TIFFTAG_ROWSPERSTRIP, &R.RowsPerStrip);
  TIFFGetField(Tiff, TIFFTAG_SAMPLESPERPIXEL, &R.Samples);
  TIFFGetField(Tiff, TIFFTAG_BITSPERSAMPLE, &R.Bits);
  TIFFGetField(Tiff, TIFFTAG_COMPRESSION, &R.Compression);
  TIFFGetField(Tiff, TIFFTAG_PREDICTOR, &R.Predictor);
  TIFFGetField(Tiff, TIFFTAG_PLANARCONFIG, &R.Planar);
  TIFFGetField(Tiff, TIFFTAG_PHOTOMETRIC, &R.Photometric);
  std::uint16_t ExtraCount = 0;
  std::uint16_t* Extra = nullptr;
  if (TIFFGetField(Tiff, TIFFTAG_EXTRASAMPLES, &ExtraCount, &Extra) && Extra) R.Extra.assign(Extra, Extra + ExtraCount);
  std::uint16_t Orientation = 0;
  R.HasOrientation = TIFFGetField(Tiff, TIFFTAG_ORIENTATION, &Orientation) != 0;
  std::uint32_t ProfileBytes = 0;
  void* Profile = nullptr;
  if (TIFFGetField(Tiff, TIFFTAG_ICCPROFILE, &ProfileBytes, &Profile) && Profile) {
    const auto* Bytes = static_cast<const std::uint8_t*>(Profile);
    R.Profile.assign(Bytes, Bytes + ProfileBytes);
  }
  R.HasResolution =
      TIFFGetField(Tiff, TIFFTAG_XRESOLUTION, &R.XDpi) && TIFFGetField(Tiff, TIFFTAG_YRESOLUTION, &R.YDpi);
  TIFFGetField(Tiff, TIFFTAG_RESOLUTIONUNIT, &R.Unit);
  R.Strips = TIFFNumberOfStrips(Tiff);
  for (std::uint32_t S = 0; S < R.Strips; ++S) R.StripBytes.push_back(TIFFGetStrileByteCount(Tiff, S));

  if ((R.Samples == 3 || R.Samples == 4) && R.Bits == 16) {
    // 16-bit samples as libtiff gives them, in the machine's order.
    R.Pixels = TPixelBuffer(static_cast<int>(R.Width), static_cast<int>(R.Height), true);
    std::vector<std::uint16_t> Strip(static_cast<std::size_t>(TIFFStripSize(Tiff)) / 2);
    for (std::uint32_t S = 0; S < R.Strips; ++S) {
      const tmsize_t Got = TIFFReadEncodedStrip(Tiff, S, Strip.data(), static_cast<tmsize_t>(Strip.size() * 2));
      if (Got < 0) break;
      const std::size_t Pixels = static_cast<std::size_t>(Got) / 2 / R.Samples;
      const std::size_t First = static_cast<std::size_t>(S) * R.RowsPerStrip * R.Width;
      for (std::size_t I = 0; I < Pixels && First + I < R.Pixels.PixelCount(); ++I) {
        const std::uint16_t* P = Strip.data() + I * R.Samples;
        const std::uint64_t A = R.Samples == 4 ? P[3] : 0xFFFF;
        const std::size_t At = First + I;
        R.Pixels.SetWidePixel(static_cast<int>(At % R.Width), static_cast<int>(At / R.Width),
                              A << 48 | std::uint64_t{P[0]} << 32 | std::uint64_t{P[1]} << 16 | P[2]);
      }
    }
  } else if (R.Samples == 3 || R.Samples == 4) {
    R.Pixels = TPixelBuffer(static_cast<int>(R.Width), static_cast<int>(R.Height));
    std::vector<unsigned char> Strip(static_cast<std::size_t>(TIFFStripSize(Tiff)));
    for (std::uint32_t S = 0; S < R.Strips; ++S) {
      const tmsize_t Got = TIFFReadEncodedStrip(Tiff, S, Strip.data(), static_cast<tmsize_t>(Strip.size()));
      if (Got < 0) break;
      const std::size_t Pixels = static_cast<std::size_t>(Got) / R.Samples;
      const std::size_t First = static_cast<std::size_t>(S) * R.RowsPerStrip * R.Width;
      for (std::size_t I = 0; I < Pixels && First + I < R.Pixels.PixelCount(); ++I) {
        const unsigned char* P = Strip.data() + I * R.Samples;
        const std::uint32_t A = R.Samples == 4 ? P[3] : 0xFF;
        const std::size_t At = First + I;
        R.Pixels.SetPixel(static_cast<int>(At % R.Width), static_cast<int>(At / R.Width),
                          A << 24 | std::uint32_t{P[0]} << 16 | std::uint32_t{P[1]} << 8 | P[2]);
      }
    }
  }
  TIFFClose(Tiff);
  return R;
}

// The structure every tile file has, whatever its pixels.
void ExpectTileFile(const TRead& R, int Width, int Height, bool Alpha, int Bits = 8) {
  ASSERT_TRUE(R.Opened) << R.Errors;
  EXPECT_EQ(R.Errors, "");
  EXPECT_EQ(R.Width, static_cast<std::uint32_t>(Width));
  EXPECT_EQ(R.Height, static_cast<std::uint32_t>(Height));
  EXPECT_EQ(R.Samples, Alpha ? 4 : 3);
  EXPECT_EQ(R.Bits, Bits);
  EXPECT_EQ(R.Photometric, PHOTOMETRIC_RGB);
  EXPECT_EQ(R.Compression, COMPRESSION_ADOBE_DEFLATE);
  EXPECT_EQ(R.Predictor, PREDICTOR_HORIZONTAL);
  EXPECT_EQ(R.Planar, PLANARCONFIG_CONTIG);
  EXPECT_EQ(R.Extra, Alpha ? std::vector<std::uint16_t>{EXTRASAMPLE_UNASSALPHA} : std::vector<std::uint16_t>{});
  EXPECT_FALSE(R.HasOrientation);
  EXPECT_EQ(R.Strips, (static_cast<std::uint32_t>(Height) + R.RowsPerStrip - 1) / R.RowsPerStrip);
}

TPixelBuffer Opaque(TPixelBuffer Pixels) {
  for (int Y = 0; Y < Pixels.Height(); ++Y)
    for (int X = 0; X < Pixels.Width(); ++X) Pixels.SetPixel(X, Y, Pixels.Pixel(X, Y) | 0xFF000000u);
  return Pixels;
}

int Differences(const TPixelBuffer& A, const TPixelBuffer& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.Wide() != B.Wide()) return -1;
  int Wrong = 0;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X)
      Wrong += A.Wide() ? A.WidePixel(X, Y) != B.WidePixel(X, Y) : A.Pixel(X, Y) != B.Pixel(X, Y);
  return Wrong;
}

class TiffEncoderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Folder.Path.empty()); }
  std::string Path(const std::string& Name) const { return Folder.File(Name); }

  // The tile of Type rendered on Threads threads into Name as TIFF.
  std::optional<std::string> WriteRendered(const TTileType& Type, const TPixelBuffer& Picture, const std::string& Name,
                                           int Threads, const TTiffEncoder::TSettings& Settings,
                                           const TTileMeta& Meta = {}) {
    const TTileRenderer Renderer(Type, Picture);
    TTiffEncoder Encoder(Type.Width, Type.Height, TTileSaver::HasAlpha(Picture), Settings, Meta);
    TOutputFile Output;
    if (auto Problem = Output.Open(Name)) return Problem;
    if (auto Problem = TTileWriter::Write(
            Type.Width, Type.Height,
            [&Renderer](int First, int Count, std::uint32_t* Out) { Renderer.RenderBand(First, Count, Out); }, Encoder,
            Output, Threads))
      return Problem;
    return Output.Commit();
  }

  const TTempFolder Folder{"skewpave-tiff-test"};
};

// Every entry of small pictures, saved through the tile saver by name,
// reads back with libtiff as the reference render, alpha and all.
TEST_F(TiffEncoderTest, RenderedTilesReadBackAsTheReferenceRender) {
  const struct {
    const char* Name;
    int Width, Height;
    bool Alpha;
    const char* Ending;
  } Cases[] = {{"landscape", 23, 14, false, ".tif"},
               {"portrait", 14, 23, false, ".TIFF"},
               {"alpha", 9, 5, true, ".tiff"},
               {"one pixel", 1, 1, true, ".Tif"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Name = Path(std::string("tile") + Case.Ending);
    ForEverySavedEntry(Case.Width, Case.Height, Case.Alpha, Name,
                       [&](const TTileTypeEntry& Entry, const TPixelBuffer& Expected) {
                         const TRead R = ReadTiff(Name);
                         ExpectTileFile(R, Entry.Type.Width, Entry.Type.Height, Case.Alpha);
                         ASSERT_EQ(Differences(R.Pixels, Expected), 0);
                         EXPECT_FALSE(R.Big);
                       });
  }
}

// Tiles of many strips and several bands, each band several strips (a
// strip holds 65536 pixels or fewer, whole rows): rendered on one thread
// and on five, with each deflater, in classic TIFF and BigTIFF; the
// files read back as the reference render, and the number of threads
// does not change a byte.
TEST_F(TiffEncoderTest, TilesOfManyBandsReadBackWholeOnAnyNumberOfThreads) {
  std::vector<TTiffEncoder::TSettings> Settings = {{TTiffEncoder::TSettings::TDeflater::Zlib, 4, false},
                                                   {TTiffEncoder::TSettings::TDeflater::Zlib, 1, true}};
  if (TPngEncoder::HasIsal()) Settings.push_back({TTiffEncoder::TSettings::TDeflater::Isal, 1, false});
  for (const bool Alpha : {false, true}) {
    const TPixelBuffer Picture = PatternPicture(400, 300, Alpha);
    TTileTypeList List;
    List.MakeTileTypes(400, 300);
    const TTileType* Largest = nullptr;
    for (const TTileTypeEntry& Entry : List.All())
      if (!Largest || static_cast<long long>(Entry.Type.Width) * Entry.Type.Height >
                          static_cast<long long>(Largest->Width) * Largest->Height)
        Largest = &Entry.Type;
    ASSERT_NE(Largest, nullptr);
    const int Rows = TTileLimits::TiffRowsPerStrip(Largest->Width);
    ASSERT_GT(Largest->Height, TTileWriter::BandRows(Largest->Width, 1)) << "the tile takes several bands";
    ASSERT_GT(TTileWriter::BandRows(Largest->Width, 5), 2 * Rows) << "a band takes several strips";
    TPixelBuffer Expected;
    RenderTileReference(*Largest, Picture, Expected);
    for (const TTiffEncoder::TSettings& Setting : Settings) {
      SCOPED_TRACE(std::string(Alpha ? "RGBA " : "RGB ") + (Setting.Big ? "BigTIFF " : "") +
                   (Setting.Deflater == TTiffEncoder::TSettings::TDeflater::Isal ? "igzip" : "zlib"));
      std::string Files[2];
      for (const int Threads : {1, 5}) {
        const std::string Name = Path("tile-" + std::to_string(Threads) + ".tif");
        ASSERT_EQ(WriteRendered(*Largest, Picture, Name, Threads, Setting), std::nullopt);
        const TRead R = ReadTiff(Name);
        ExpectTileFile(R, Largest->Width, Largest->Height, Alpha);
        EXPECT_EQ(R.RowsPerStrip, static_cast<std::uint32_t>(Rows));
        EXPECT_EQ(R.Big, Setting.Big);
        EXPECT_EQ(Differences(R.Pixels, Expected), 0) << Threads << " threads";
        Files[Threads == 1 ? 0 : 1] = ReadFile(Name);
      }
      EXPECT_TRUE(Files[0] == Files[1]) << "the files of one thread and of five differ";
    }
  }
}

// The same of a wide picture: 16-bit files, their every sample the
// reference render's, the same file on one thread and on five.
TEST_F(TiffEncoderTest, WideTilesOfManyBandsAreTheSameOnAnyNumberOfThreads) {
  for (const bool Alpha : {false, true}) {
    SCOPED_TRACE(Alpha ? "RGBA" : "RGB");
    const TPixelBuffer Picture = WidePatternPicture(400, 300, Alpha);
    TTileTypeList List;
    List.MakeTileTypes(400, 300);
    const TTileType* Largest = nullptr;
    for (const TTileTypeEntry& Entry : List.All())
      if (!Largest || static_cast<long long>(Entry.Type.Width) * Entry.Type.Height >
                          static_cast<long long>(Largest->Width) * Largest->Height)
        Largest = &Entry.Type;
    ASSERT_NE(Largest, nullptr);
    ASSERT_GT(Largest->Height, TTileWriter::BandRows(Largest->Width, 1, TTileWriter::BandPixels, true));
    TPixelBuffer Expected;
    RenderTileReference(*Largest, Picture, Expected);
    const TTileRenderer Renderer(*Largest, Picture);
    std::string Files[2];
    for (const int Threads : {1, 5}) {
      const std::string Name = Path("wide-" + std::to_string(Threads) + ".tif");
      TTiffEncoder Encoder(Largest->Width, Largest->Height, Alpha, {}, true);
      TOutputFile Output;
      ASSERT_EQ(Output.Open(Name), std::nullopt);
      ASSERT_EQ(TTileWriter::Write(
                    Largest->Width, Largest->Height,
                    [&Renderer](int First, int Count, std::uint64_t* Out) { Renderer.RenderBand(First, Count, Out); },
                    Encoder, Output, Threads),
                std::nullopt);
      ASSERT_EQ(Output.Commit(), std::nullopt);
      const TRead R = ReadTiff(Name);
      ExpectTileFile(R, Largest->Width, Largest->Height, Alpha, 16);
      EXPECT_EQ(Differences(R.Pixels, Expected), 0) << Threads << " threads";
      Files[Threads == 1 ? 0 : 1] = ReadFile(Name);
    }
    EXPECT_TRUE(Files[0] == Files[1]) << "the files of one thread and of five differ";
  }
}

// A tile in memory as wide as to need one row a strip, of rows that are
// not a whole number of deflate chunks, and a narrow one of strips of
// many rows whose last strip is short.
TEST_F(TiffEncoderTest, TilesInMemoryReadBackWhole) {
  const struct {
    int Width, Height;
    bool Alpha;
  } Sizes[] = {{70001, 7, false}, {70001, 5, true}, {3, 50000, true}, {1, 1, false}, {6, 3, false}};
  for (const auto& Size : Sizes) {
    SCOPED_TRACE(std::to_string(Size.Width) + " x " + std::to_string(Size.Height) + (Size.Alpha ? " alpha" : ""));
    const TPixelBuffer Tile = PatternPicture(Size.Width, Size.Height, Size.Alpha);
    ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("tile.tif")), std::nullopt);
    const TRead R = ReadTiff(Path("tile.tif"));
    ExpectTileFile(R, Size.Width, Size.Height, Size.Alpha);
    EXPECT_EQ(R.RowsPerStrip, static_cast<std::uint32_t>(std::max(1, 65536 / Size.Width)));
    EXPECT_EQ(Differences(R.Pixels, Tile), 0);
  }
}

// A wide tile is a TIFF file of 16-bit samples whose every sample libtiff
// reads back as it was, both bytes: as wide as to need one row a strip,
// of rows that are not a whole number of deflate chunks (of 8191 or 10922
// pixels), a narrow one of strips of many rows whose last strip is short,
// and rows of 1 to 17 pixels around the eight a time the predictor takes.
TEST_F(TiffEncoderTest, WideTilesInMemoryReadBackEverySixteenBits) {
  const struct {
    int Width, Height;
    bool Alpha;
  } Sizes[] = {{70001, 3, false}, {70001, 3, true}, {3, 50000, true}, {1, 1, false}, {1, 1, true},
               {7, 5, false},     {8, 5, true},     {9, 5, false},    {17, 4, true}, {10923, 13, false}};
  for (const auto& Size : Sizes) {
    SCOPED_TRACE(std::to_string(Size.Width) + " x " + std::to_string(Size.Height) + (Size.Alpha ? " alpha" : ""));
    const TPixelBuffer Tile = WidePatternPicture(Size.Width, Size.Height, Size.Alpha);
    ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("wide.tif")), std::nullopt);
    const TRead R = ReadTiff(Path("wide.tif"));
    ExpectTileFile(R, Size.Width, Size.Height, Size.Alpha, 16);
    EXPECT_EQ(R.RowsPerStrip, static_cast<std::uint32_t>(std::max(1, 65536 / Size.Width)));
    EXPECT_EQ(Differences(R.Pixels, WidePatternPicture(Size.Width, Size.Height, Size.Alpha)), 0);
    EXPECT_FALSE(R.Big);
  }
}

// Pixels that deflating would grow are stored instead: every strip stays
// within its bytes, its stored blocks' framing and the zlib wrapper, and
// the file within the bound that decides BigTIFF.
TEST_F(TiffEncoderTest, StripsThatDoNotShrinkStayWithinTheBound) {
  for (const bool Alpha : {false, true}) {
    SCOPED_TRACE(Alpha ? "RGBA" : "RGB");
    TPixelBuffer Tile = Noise(1000, 300);
    if (!Alpha) Tile = Opaque(std::move(Tile));
    ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("noise.tif")), std::nullopt);
    const TRead R = ReadTiff(Path("noise.tif"));
    ExpectTileFile(R, 1000, 300, Alpha);
    EXPECT_EQ(Differences(R.Pixels, Tile), 0);
    const std::uint64_t StripRaw = std::uint64_t{R.RowsPerStrip} * 1000 * (Alpha ? 4 : 3);
    for (std::size_t S = 0; S < R.StripBytes.size(); ++S)
      EXPECT_LE(R.StripBytes[S], 2 + StripRaw + 5 * (StripRaw / 65532 + 2) + 4) << "strip " << S;
    struct stat Info {};
    ASSERT_EQ(stat(Path("noise.tif").c_str(), &Info), 0);
    EXPECT_LE(static_cast<std::uint64_t>(Info.st_size), TTileLimits::TiffFileBound(1000, 300, Alpha, 0));
  }
}

// The same of 16-bit samples, whose stored blocks are of 8191 or 10922
// pixels: 65528 or 65532 bytes.
TEST_F(TiffEncoderTest, WideStripsThatDoNotShrinkStayWithinTheBound) {
  for (const bool Alpha : {false, true}) {
    SCOPED_TRACE(Alpha ? "RGBA" : "RGB");
    const TPixelBuffer Narrow = Noise(1000, 300), Other = Noise(1300, 300);
    TPixelBuffer Tile(1000, 300, true);
    for (int Y = 0; Y < 300; ++Y)
      for (int X = 0; X < 1000; ++X) {
        const std::uint64_t High = Narrow.Pixel(X, Y), Low = Other.Pixel(X + 300, Y);
        std::uint64_t Pixel = Alpha ? 0 : 0xFFFF000000000000u;
        for (int C = 0; C < 4; ++C) Pixel |= ((High >> (8 * C) & 0xFF) << 8 | (Low >> (8 * C) & 0xFF)) << (16 * C);
        Tile.SetWidePixel(X, Y, Pixel);
      }
    ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("noise.tif")), std::nullopt);
    const TRead R = ReadTiff(Path("noise.tif"));
    ExpectTileFile(R, 1000, 300, Alpha, 16);
    EXPECT_EQ(Differences(R.Pixels, Tile), 0);
    const std::uint64_t StripRaw = std::uint64_t{R.RowsPerStrip} * 1000 * (Alpha ? 8 : 6);
    for (std::size_t S = 0; S < R.StripBytes.size(); ++S)
      EXPECT_LE(R.StripBytes[S], 2 + StripRaw + 5 * (StripRaw / 65528 + 2) + 4) << "strip " << S;
    struct stat Info {};
    ASSERT_EQ(stat(Path("noise.tif").c_str(), &Info), 0);
    EXPECT_LE(static_cast<std::uint64_t>(Info.st_size), TTileLimits::TiffFileBound(1000, 300, Alpha, 0, true));
    EXPECT_GT(static_cast<std::uint64_t>(Info.st_size), TTileLimits::TiffFileBound(1000, 300, Alpha, 0))
        << "the samples of 16 bits take more than the 8-bit bound";
  }
}

// The profile's bytes unchanged in the ICC profile tag, the resolution
// per inch; without them, neither tag.
TEST_F(TiffEncoderTest, ProfileAndResolutionReadBack) {
  TTileMeta Meta;
  for (int I = 0; I < 3000; ++I) Meta.Profile.push_back(static_cast<std::uint8_t>(I * 37 + I / 256));
  Meta.XDpi = 300;
  Meta.YDpi = 150.5;
  const TPixelBuffer Tile = PatternPicture(40, 30, true);
  ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("meta.tif"), {}, Meta), std::nullopt);
  TRead R = ReadTiff(Path("meta.tif"));
  ExpectTileFile(R, 40, 30, true);
  EXPECT_EQ(Differences(R.Pixels, Tile), 0);
  EXPECT_TRUE(R.Profile == Meta.Profile);
  ASSERT_TRUE(R.HasResolution);
  EXPECT_FLOAT_EQ(R.XDpi, 300.0f);
  EXPECT_FLOAT_EQ(R.YDpi, 150.5f);
  EXPECT_EQ(R.Unit, RESUNIT_INCH);

  // What is not known is not written: a profile alone, then nothing.
  Meta.XDpi = 0;
  ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("profile.tif"), {}, Meta), std::nullopt);
  R = ReadTiff(Path("profile.tif"));
  EXPECT_TRUE(R.Profile == Meta.Profile);
  EXPECT_FALSE(R.HasResolution);
  ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("plain.tif")), std::nullopt);
  R = ReadTiff(Path("plain.tif"));
  EXPECT_TRUE(R.Profile.empty());
  EXPECT_FALSE(R.HasResolution);
  EXPECT_EQ(Differences(R.Pixels, Tile), 0);
}

// Standard output as the program's caller may give it, for the time of a
// save.
class TStandardOutput {
 public:
  explicit TStandardOutput(int Fd) : Saved(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(Fd, STDOUT_FILENO);
  }
  ~TStandardOutput() {
    dup2(Saved, STDOUT_FILENO);
    close(Saved);
  }
  TStandardOutput(const TStandardOutput&) = delete;
  TStandardOutput& operator=(const TStandardOutput&) = delete;

 private:
  int Saved;
};

// A TIFF file is finished at its start, which a pipe cannot take: it is
// refused with the reason before a byte is written (and before a FIFO is
// opened, which would wait for its reader).
TEST_F(TiffEncoderTest, OutputsThatCannotSeekAreRefusedBeforeAnyWrite) {
  const TPixelBuffer Tile = PatternPicture(5, 4, false);
  const std::string Fifo = Path("fifo.tif");
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  const int Reader = open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(Reader, 0);
  EXPECT_EQ(TTileSaver::SaveBuffer(Tile, Fifo),
            "cannot write: TIFF needs a file it can seek in, and it is a FIFO: write it to a regular file, or as PNG "
            "or BMP");
  char Byte = 0;
  EXPECT_EQ(read(Reader, &Byte, 1), 0) << "the FIFO was written to";
  close(Reader);

  int Pipe[2];
  ASSERT_EQ(pipe2(Pipe, O_NONBLOCK), 0);
  {
    const TStandardOutput Redirected(Pipe[1]);
    EXPECT_EQ(TTileSaver::SaveBuffer(Tile, "-", {}, {}, TTileFormat::Tiff),
              "cannot write: TIFF needs a file it can seek in, and standard output is a pipe: write it to a regular "
              "file, or as PNG or BMP");
  }
  close(Pipe[1]);
  EXPECT_EQ(read(Pipe[0], &Byte, 1), 0) << "the pipe was written to";
  close(Pipe[0]);

  // Standard output opened for appending would put the header's last
  // write at the end.
  const int Appending = open(Path("appended.tif").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(Appending, 0);
  {
    const TStandardOutput Redirected(Appending);
    EXPECT_EQ(TTileSaver::SaveBuffer(Tile, "-", {}, {}, TTileFormat::Tiff),
              "cannot write: TIFF needs a file it can seek in, and standard output is opened for appending: write it "
              "to a regular file, or as PNG or BMP");
  }
  close(Appending);
  EXPECT_EQ(ReadFile(Path("appended.tif")), "");
}

// Standard output that is a regular file takes the file where it stands,
// after what was there before.
TEST_F(TiffEncoderTest, StandardOutputThatIsAFileTakesTheTile) {
  const TPixelBuffer Tile = PatternPicture(50, 40, true);
  const int Fd = open(Path("out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(Fd, 0);
  const std::string Before = "written before ";
  ASSERT_EQ(write(Fd, Before.data(), Before.size()), static_cast<ssize_t>(Before.size()));
  {
    const TStandardOutput Redirected(Fd);
    ASSERT_EQ(TTileSaver::SaveBuffer(Tile, "-", {}, {}, TTileFormat::Tiff), std::nullopt);
  }
  close(Fd);
  const std::string Bytes = ReadFile(Path("out"));
  ASSERT_EQ(Bytes.substr(0, Before.size()), Before);
  WriteFile(Path("tile.tif"), Bytes.substr(Before.size()));
  const TRead R = ReadTiff(Path("tile.tif"));
  ExpectTileFile(R, 50, 40, true);
  EXPECT_EQ(Differences(R.Pixels, Tile), 0);
}

// BigTIFF is chosen from the size alone, once the most the file could
// take passes 4 GiB: with four bytes a pixel sooner than with three, and
// with a profile sooner than without.
TEST(TiffLimitsTest, BigTiffIsChosenPastWhatClassicOffsetsReach) {
  // 37000 x 38000 RGB is 4,218,000,000 bytes of samples, under 2^32 by
  // 76,967,296: under the bound's margin. 4 bytes a pixel are far over.
  EXPECT_FALSE(TTileLimits::TiffNeedsBig(37000, 38000, false, 0));
  EXPECT_TRUE(TTileLimits::TiffNeedsBig(37000, 38000, true, 0));
  EXPECT_TRUE(TTileLimits::TiffNeedsBig(37838, 37838, false, 0));
  EXPECT_TRUE(TTileLimits::TiffNeedsBig(37000, 38000, false, 100'000'000));
  EXPECT_FALSE(TTileLimits::TiffNeedsBig(1, 1, true, 0));
  // Where the bound crosses, for a tile one row a strip: the last height
  // that stays classic and the first that does not.
  const std::int64_t Width = 65536;
  std::int64_t Height = 1;
  while (!TTileLimits::TiffNeedsBig(Width, Height + 1, false, 0)) ++Height;
  EXPECT_LE(TTileLimits::TiffFileBound(Width, Height, false, 0), TTileLimits::MaxClassicTiffBytes);
  EXPECT_GT(TTileLimits::TiffFileBound(Width, Height + 1, false, 0), TTileLimits::MaxClassicTiffBytes);
  EXPECT_GE(TTileLimits::TiffFileBound(Width, Height, false, 0), static_cast<std::uint64_t>(Width * Height * 3));
  EXPECT_FALSE(TTiffEncoder(static_cast<int>(Width), static_cast<int>(Height), false).BigTiff());
  EXPECT_TRUE(TTiffEncoder(static_cast<int>(Width), static_cast<int>(Height + 1), false).BigTiff());
  EXPECT_TRUE(TTiffEncoder(37000, 38000, true).BigTiff());
  // Samples of 16 bits take twice the bytes: half the pixels cross.
  EXPECT_FALSE(TTileLimits::TiffNeedsBig(37000, 19000, false, 0, true));
  EXPECT_TRUE(TTileLimits::TiffNeedsBig(37000, 38000, false, 0, true));
  EXPECT_TRUE(TTileLimits::TiffNeedsBig(37000, 19000, true, 0, true));
  EXPECT_FALSE(TTiffEncoder(37000, 19000, false, {}, true).BigTiff());
  EXPECT_TRUE(TTiffEncoder(37000, 38000, false, {}, true).BigTiff());
  Height = 1;
  while (!TTileLimits::TiffNeedsBig(Width, Height + 1, false, 0, true)) ++Height;
  EXPECT_GE(TTileLimits::TiffFileBound(Width, Height, false, 0, true), static_cast<std::uint64_t>(Width * Height * 6));
  EXPECT_LE(TTileLimits::TiffFileBound(Width, Height, false, 0, true), TTileLimits::MaxClassicTiffBytes);

  // Tile sides are ints, which TIFF's 32-bit fields hold; the limit
  // names itself past them.
  EXPECT_EQ(TTileSaver::SizeProblem(2147483647, 2147483647, TTileFormat::Tiff), std::nullopt);
  EXPECT_EQ(TTileLimits::TiffTileProblem(4294967296, 1),
            "a tile of 4294967296 × 1 pixels is too large for a TIFF file (at most 4294967295 pixels a side)");
  EXPECT_EQ(TTileSaver::SizeProblem(0, 5, TTileFormat::Tiff), "there is no tile to save");
}

TEST(TiffNamesTest, TifAndTiffNamesAreTiff) {
  for (const char* Name : {"t.tif", "t.TIF", "t.tiff", "t.TiFf", "dir.png/t.tif"}) {
    EXPECT_EQ(TTileSaver::FormatFor(Name), TTileFormat::Tiff) << Name;
    EXPECT_EQ(TTileSaver::NamedFormat(Name), TTileFormat::Tiff) << Name;
  }
  for (const char* Name : {"tif", "t.tif.bmp", "t.tiff2", "-"})
    EXPECT_NE(TTileSaver::FormatFor(Name), TTileFormat::Tiff) << Name;
  EXPECT_EQ(TTileSaver::NamedFormat("t.tiff2"), std::nullopt);
}

TEST(TiffEncoderSettingsTest, RefusesWhatCannotBeWritten) {
  const TTiffEncoder::TSettings Zlib{TTiffEncoder::TSettings::TDeflater::Zlib, 1, false};
  EXPECT_THROW(TTiffEncoder(0, 5, true, Zlib, {}), std::invalid_argument);
  EXPECT_THROW(TTiffEncoder(5, -1, false, Zlib, {}), std::invalid_argument);
  EXPECT_THROW(TTiffEncoder(5, 5, false, {TTiffEncoder::TSettings::TDeflater::Zlib, 10, false}, {}),
               std::invalid_argument);
  // A band that does not hold whole strips: one starting inside one, and
  // one short of its strips' end that does not end the tile.
  TTiffEncoder Encoder(1000, 200, false, Zlib, {});
  ASSERT_EQ(Encoder.RowsPerStrip(), 65);
  const std::vector<std::uint32_t> Pixels(1000 * 200);
  TEncodedBand Band;
  EXPECT_THROW(Encoder.EncodeBand(1, 65, Pixels.data(), false, Band), std::invalid_argument);
  EXPECT_THROW(Encoder.EncodeBand(0, 64, Pixels.data(), false, Band), std::invalid_argument);
  EXPECT_THROW(Encoder.EncodeBand(130, 71, Pixels.data(), true, Band), std::invalid_argument);
  EXPECT_NO_THROW(Encoder.EncodeBand(195, 5, Pixels.data(), true, Band));
  EXPECT_EQ(Band.Lengths.size(), 1u) << "the tile's last strip, short";

  // Each kind of tile takes bands of its own width of pixel only.
  const std::vector<std::uint64_t> WidePixels(1000 * 200);
  EXPECT_FALSE(Encoder.KeepsSixteenBits());
  EXPECT_THROW(Encoder.EncodeWideBand(0, 65, WidePixels.data(), false, Band), std::logic_error);
  TTiffEncoder Wide(1000, 200, false, Zlib, {}, true);
  EXPECT_TRUE(Wide.KeepsSixteenBits());
  EXPECT_THROW(Wide.EncodeBand(0, 65, Pixels.data(), false, Band), std::logic_error);
  EXPECT_THROW(Wide.EncodeWideBand(1, 65, WidePixels.data(), false, Band), std::invalid_argument);
}

}  // namespace
