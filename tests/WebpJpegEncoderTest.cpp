#include "output/JpegEncoder.h"
#include "output/WebpEncoder.h"

#include <sys/stat.h>

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "decode/Exif.h"
#include "decode/PictureMeta.h"
#include "geometry/PixelBuffer.h"
#include "geometry/RenderTile.h"
#include "geometry/TileRenderer.h"
#include "geometry/TileTypeList.h"
#include "output/OutputFile.h"
#include "output/TileLimits.h"
#include "output/TileSaver.h"
#include "output/TileWriter.h"
#include "tests/support/PatternPicture.h"
#include "tests/support/ReferenceTool.h"
#include "tests/support/SavedEntries.h"
#include "tests/support/TestFiles.h"

using namespace skewpave;

namespace {

bool Exists(const std::string& Path) {
  struct stat Status {};
  return ::stat(Path.c_str(), &Status) == 0;
}

// A WebP file as libwebp's own decoder and demuxer see it.
struct TWebpRead {
  bool Decoded = false;
  bool Lossless = false;
  bool HasAlpha = false;
  TPixelBuffer Pixels;
  std::vector<std::uint8_t> Profile;
  std::string Exif;
  bool HasProfile = false;
  bool HasExif = false;
};

TWebpRead ReadWebp(const std::string& File) {
  TWebpRead R;
  const auto* Data = reinterpret_cast<const std::uint8_t*>(File.data());
  WebPBitstreamFeatures Features;
  if (WebPGetFeatures(Data, File.size(), &Features) != VP8_STATUS_OK) return R;
  R.Lossless = Features.format == 2;
  R.HasAlpha = Features.has_alpha != 0;
  int Width = 0, Height = 0;
  std::uint8_t* Rgba = WebPDecodeRGBA(Data, File.size(), &Width, &Height);
  if (Rgba == nullptr) return R;
  R.Decoded = true;
  R.Pixels = TPixelBuffer(Width, Height);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const std::uint8_t* P =
          Rgba + (static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(X)) * 4;
      R.Pixels.SetPixel(X, Y, std::uint32_t{P[3]} << 24 | std::uint32_t{P[0]} << 16 | std::uint32_t{P[1]} << 8 | P[2]);
    }
  WebPFree(Rgba);
  const WebPData Whole{Data, File.size()};
  WebPDemuxer* Demux = WebPDemux(&Whole);
  if (Demux == nullptr) return R;
  WebPChunkIterator Chunk;
  if (WebPDemuxGetChunk(Demux, "ICCP", 1, &Chunk)) {
    R.HasProfile = true;
    R.Profile.assign(Chunk.chunk.bytes, Chunk.chunk.bytes + Chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&Chunk);
  }
  if (WebPDemuxGetChunk(Demux, "EXIF", 1, &Chunk)) {
    R.HasExif = true;
    R.Exif.assign(reinterpret_cast<const char*>(Chunk.chunk.bytes), Chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&Chunk);
  }
  WebPDemuxDelete(Demux);
  return R;
}

// A JPEG file as libjpeg's own decoder sees it, with djpeg's settings.
struct TJpegRead {
  bool Decoded = false;
  std::string Error;
  int Components = 0;
  std::vector<std::pair<int, int>> Sampling;
  bool Jfif = false;
  int DensityUnit = 0, XDensity = 0, YDensity = 0;
  std::vector<std::uint8_t> Profile;
  bool HasProfile = false;
  int ProfileMarkers = 0;
  // What libjpeg warned of (damage it read past, such as a restart
  // marker out of place).
  int Warnings = 0;
  TPixelBuffer Pixels;
};

struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  std::string* Message;
  int* Warnings;
};

void JpegSaid(j_common_ptr Info, int Level) {
  if (Level < 0) ++*reinterpret_cast<TJpegErrors*>(Info->err)->Warnings;
}

[[noreturn]] void JpegFailed(j_common_ptr Info) {
  auto* Errors = reinterpret_cast<TJpegErrors*>(Info->err);
  char Text[JMSG_LENGTH_MAX] = {};
  (*Info->err->format_message)(Info, Text);
  *Errors->Message = Text;
  std::longjmp(Errors->Jump, 1);
}

TJpegRead ReadJpeg(const std::string& File) {
  TJpegRead R;
  jpeg_decompress_struct Info{};
  TJpegErrors Errors{};
  Errors.Message = &R.Error;
  Info.err = jpeg_std_error(&Errors.Manager);
  Errors.Manager.error_exit = JpegFailed;
  Errors.Manager.emit_message = JpegSaid;
  Errors.Warnings = &R.Warnings;
  std::vector<unsigned char> Row;
  if (setjmp(Errors.Jump) != 0) {
    jpeg_destroy_decompress(&Info);
    return R;
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(File.data()), static_cast<unsigned long>(File.size()));
  jpeg_save_markers(&Info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&Info, TRUE);
  R.Components = Info.num_components;
  for (int C = 0; C < Info.num_components; ++C)
    R.Sampling.emplace_back(Info.comp_info[C].h_samp_factor, Info.comp_info[C].v_samp_factor);
  R.Jfif = Info.saw_JFIF_marker != 0;
  R.DensityUnit = Info.density_unit;
  R.XDensity = Info.X_density;
  R.YDensity = Info.Y_density;
  for (jpeg_saved_marker_ptr M = Info.marker_list; M != nullptr; M = M->next)
    if (M->marker == JPEG_APP0 + 2 && M->data_length >= 12 &&
        std::string(reinterpret_cast<const char*>(M->data), 12) == std::string("ICC_PROFILE\0", 12))
      ++R.ProfileMarkers;
  JOCTET* Profile = nullptr;
  unsigned ProfileBytes = 0;
  if (jpeg_read_icc_profile(&Info, &Profile, &ProfileBytes)) {
    R.HasProfile = true;
    R.Profile.assign(Profile, Profile + ProfileBytes);
    std::free(Profile);
  }
  Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&Info);
  R.Pixels = TPixelBuffer(static_cast<int>(Info.output_width), static_cast<int>(Info.output_height));
  Row.resize(static_cast<std::size_t>(Info.output_width) * 3);
  while (Info.output_scanline < Info.output_height) {
    const int Y = static_cast<int>(Info.output_scanline);
    JSAMPROW Rows[1] = {Row.data()};
    jpeg_read_scanlines(&Info, Rows, 1);
    for (int X = 0; X < static_cast<int>(Info.output_width); ++X) {
      const unsigned char* P = Row.data() + 3 * X;
      R.Pixels.SetPixel(X, Y, 0xFF000000u | std::uint32_t{P[0]} << 16 | std::uint32_t{P[1]} << 8 | P[2]);
    }
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  R.Decoded = true;
  return R;
}

int Differences(const TPixelBuffer& A, const TPixelBuffer& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return -1;
  int Wrong = 0;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X) Wrong += A.Pixel(X, Y) != B.Pixel(X, Y);
  return Wrong;
}

// The mean of every colour channel's distance, and the largest distance
// of any alpha value, between two pictures of one size.
struct TDistance {
  double MeanColour = 1e9;
  int MostAlpha = 256;
};

TDistance Distance(const TPixelBuffer& A, const TPixelBuffer& B) {
  TDistance D;
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelCount() == 0) return D;
  double Sum = 0;
  D.MostAlpha = 0;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X) {
      const std::uint32_t P = A.Pixel(X, Y), Q = B.Pixel(X, Y);
      for (int Shift = 0; Shift < 24; Shift += 8)
        Sum += std::abs(static_cast<int>(P >> Shift & 0xFF) - static_cast<int>(Q >> Shift & 0xFF));
      D.MostAlpha = std::max(D.MostAlpha, std::abs(static_cast<int>(P >> 24) - static_cast<int>(Q >> 24)));
    }
  D.MeanColour = Sum / (3.0 * static_cast<double>(A.PixelCount()));
  return D;
}

// Smooth colours, as a photo's are where JPEG and lossy WebP are meant
// to be used; opaque.
TPixelBuffer Smooth(int Width, int Height) {
  TPixelBuffer Pixels(Width, Height);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const auto Channel = [](double V) {
        return static_cast<std::uint32_t>(std::lround(127.5 + 127.5 * std::sin(V)));
      };
      Pixels.SetPixel(X, Y,
                      0xFF000000u | Channel(X * 0.05) << 16 | Channel(Y * 0.07 + 1) << 8 | Channel((X + Y) * 0.03 + 2));
    }
  return Pixels;
}

// A profile's worth of bytes, not a real profile: the formats carry it
// without looking inside.
std::vector<std::uint8_t> ProfileBytes(std::size_t Size) {
  std::vector<std::uint8_t> Bytes(Size);
  for (std::size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<std::uint8_t>(I * 131 + (I >> 8) * 7);
  return Bytes;
}

// The smallest tile of a Width x Height picture's list that takes
// several bands even on one thread.
TTileType SeveralBands(int Width, int Height) {
  TTileTypeList List;
  List.MakeTileTypes(Width, Height);
  TTileType Best{};
  for (const TTileTypeEntry& Entry : List.All()) {
    const TTileType& T = Entry.Type;
    if (T.Height > TTileWriter::BandRows(T.Width, 1) &&
        (Best.Width == 0 ||
         static_cast<long long>(T.Width) * T.Height < static_cast<long long>(Best.Width) * Best.Height))
      Best = T;
  }
  return Best;
}

// Pixels as a binary PPM, for cjpeg.
std::string Ppm(const TPixelBuffer& Pixels) {
  std::string Out = "P6\n" + std::to_string(Pixels.Width()) + " " + std::to_string(Pixels.Height()) + "\n255\n";
  for (int Y = 0; Y < Pixels.Height(); ++Y)
    for (int X = 0; X < Pixels.Width(); ++X) {
      const std::uint32_t P = Pixels.Pixel(X, Y);
      Out += static_cast<char>(P >> 16 & 0xFF);
      Out += static_cast<char>(P >> 8 & 0xFF);
      Out += static_cast<char>(P & 0xFF);
    }
  return Out;
}

TPixelBuffer Decoded(const TReferencePicture& Picture) {
  TPixelBuffer Pixels(Picture.Width, Picture.Height);
  for (int Y = 0; Y < Picture.Height; ++Y)
    for (int X = 0; X < Picture.Width; ++X) Pixels.SetPixel(X, Y, Picture.Argb(X, Y));
  return Pixels;
}

class WebpJpegEncoderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Folder.Path.empty()); }
  std::string Path(const std::string& Name) const { return Folder.File(Name); }

  const TTempFolder Folder{"skewpave-webp-jpeg-test"};
};

// Every entry of small pictures, saved through the tile saver by name as
// lossless WebP, decodes with libwebp as the reference render: alpha and
// the colour under fully transparent pixels kept.
TEST_F(WebpJpegEncoderTest, LosslessWebpTilesDecodeAsTheReferenceRender) {
  const struct {
    const char* Name;
    int Width, Height;
    bool Alpha;
    const char* Ending;
  } Cases[] = {
      {"landscape", 23, 14, false, ".webp"}, {"portrait", 14, 23, true, ".WEBP"}, {"one pixel", 1, 1, true, ".Webp"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Name = Path(std::string("tile") + Case.Ending);
    ForEverySavedEntry(Case.Width, Case.Height, Case.Alpha, Name,
                       [&](const TTileTypeEntry&, const TPixelBuffer& Expected) {
                         const TWebpRead R = ReadWebp(ReadFile(Name));
                         ASSERT_TRUE(R.Decoded);
                         EXPECT_TRUE(R.Lossless);
                         ASSERT_EQ(Differences(R.Pixels, Expected), 0);
                         EXPECT_FALSE(R.HasProfile || R.HasExif) << "a tile without meta has no chunks beside its image";
                       });
  }
}

// A tile of many bands, rendered on all cores into the whole-tile
// buffer, against dwebp's decode of it (PAM, with alpha).
TEST_F(WebpJpegEncoderTest, ManyBandsOnAllCoresAsDwebpDecodesThem) {
  const std::string Dwebp = FindTool("dwebp");
  if (Dwebp.empty()) GTEST_SKIP() << "dwebp is not installed";
  const TPixelBuffer Picture = PatternPicture(400, 300, true);
  const TTileType Type = SeveralBands(400, 300);
  ASSERT_GT(Type.Height, TTileWriter::BandRows(Type.Width, 1)) << "the tile takes several bands";
  const std::string Name = Path("bands.webp");
  ASSERT_EQ(TTileSaver::SaveRendered(Type, Picture, Name), std::nullopt);
  const std::optional<std::string> Pam = RunTool({Dwebp, "-quiet", "-pam", Name, "-o", "-"});
  ASSERT_TRUE(Pam);
  const std::optional<TReferencePicture> Decoded = ParsePam(*Pam);
  ASSERT_TRUE(Decoded);
  ASSERT_EQ(Decoded->Depth, 4);
  TPixelBuffer Expected;
  RenderTileReference(Type, Picture, Expected);
  ASSERT_EQ(Decoded->Width, Expected.Width());
  ASSERT_EQ(Decoded->Height, Expected.Height());
  int Wrong = 0;
  for (int Y = 0; Y < Expected.Height(); ++Y)
    for (int X = 0; X < Expected.Width(); ++X) Wrong += Decoded->Argb(X, Y) != Expected.Pixel(X, Y);
  EXPECT_EQ(Wrong, 0);
}

// The profile goes into ICCP, the resolution into EXIF, each read back
// by libwebp's demuxer (and the EXIF by the picture reader's own EXIF
// reading), with the image still lossless and whole; lossy files carry
// them too.
TEST_F(WebpJpegEncoderTest, WebpKeepsTheProfileAndTheResolution) {
  const TPixelBuffer Tile = PatternPicture(19, 11, true);
  const struct {
    const char* Name;
    std::size_t ProfileSize;
    double XDpi, YDpi;
    std::optional<int> Quality;
  } Cases[] = {{"profile and resolution", 3144, 300, 300, std::nullopt},
               {"profile alone", 70000, 0, 0, std::nullopt},
               {"uneven resolution", 0, 72.5, 96, std::nullopt},
               {"lossy", 560, 600, 600, 80}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTileMeta Meta;
    Meta.Profile = ProfileBytes(Case.ProfileSize);
    Meta.XDpi = Case.XDpi;
    Meta.YDpi = Case.YDpi;
    const std::string Name = Path("meta.webp");
    ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Name, {}, Meta, std::nullopt, {Case.Quality, std::nullopt}), std::nullopt);
    const TWebpRead R = ReadWebp(ReadFile(Name));
    ASSERT_TRUE(R.Decoded);
    EXPECT_EQ(R.Lossless, !Case.Quality);
    EXPECT_TRUE(R.HasAlpha);
    if (!Case.Quality) {
      EXPECT_EQ(Differences(R.Pixels, Tile), 0);
    }
    EXPECT_EQ(R.HasProfile, Case.ProfileSize > 0);
    EXPECT_TRUE(R.Profile == Meta.Profile);
    ASSERT_EQ(R.HasExif, Case.XDpi > 0);
    if (R.HasExif) {
      TPictureMeta Read;
      ReadExif(reinterpret_cast<const unsigned char*>(R.Exif.data()), R.Exif.size(), Read);
      EXPECT_DOUBLE_EQ(Read.XDpi, Case.XDpi);
      EXPECT_DOUBLE_EQ(Read.YDpi, Case.YDpi);
    }
  }
}

// Lossy WebP stays near the tile at a high quality, keeps alpha exactly
// (its plane is coded losslessly), and a lower quality makes a smaller
// file.
TEST_F(WebpJpegEncoderTest, LossyWebpIsNearTheTileAndSmallerAtLowerQuality) {
  TPixelBuffer Tile = Smooth(160, 120);
  for (int Y = 0; Y < 120; ++Y)
    for (int X = 0; X < 40; ++X)
      Tile.SetPixel(X, Y, (Tile.Pixel(X, Y) & 0xFFFFFF) | static_cast<std::uint32_t>(X * 6) << 24);
  std::size_t Sizes[2] = {};
  for (const int Quality : {95, 10}) {
    SCOPED_TRACE(Quality);
    const std::string Name = Path("lossy.webp");
    ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Name, {}, {}, std::nullopt, {Quality, std::nullopt}), std::nullopt);
    const std::string File = ReadFile(Name);
    Sizes[Quality == 95 ? 0 : 1] = File.size();
    const TWebpRead R = ReadWebp(File);
    ASSERT_TRUE(R.Decoded);
    EXPECT_FALSE(R.Lossless);
    const TDistance D = Distance(R.Pixels, Tile);
    EXPECT_EQ(D.MostAlpha, 0);
    if (Quality == 95) {
      EXPECT_LT(D.MeanColour, 2.0);
    }
  }
  EXPECT_LT(Sizes[1], Sizes[0]);
}

// JPEG tiles decode to the tile's size, 4:4:4, near the reference render
// at the default quality, with the profile (over one marker's 65519
// bytes too) and the resolution in dots per inch.
TEST_F(WebpJpegEncoderTest, JpegTilesAreFullColourWithTheirProfileAndResolution) {
  const TPixelBuffer Picture = Smooth(90, 70);
  TTileTypeList List;
  List.MakeTileTypes(90, 70);
  const struct {
    const char* Name;
    int Id;
    std::size_t ProfileSize;
    int ProfileMarkers;
    double XDpi, YDpi;
    int DensityUnit, XDensity, YDensity;
  } Cases[] = {{"no meta", 0, 0, 0, 0, 0, 0, 1, 1},
               {"profile in one marker", 1, 65519, 1, 300, 300, 1, 300, 300},
               {"profile in three markers", 2, 2 * 65519 + 1, 3, 72.4, 95.6, 1, 72, 96},
               {"a resolution JFIF cannot hold", 3, 0, 0, 70000, 70000, 0, 1, 1}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TTileType& Type = List[Case.Id].Type;
    TTileMeta Meta;
    Meta.Profile = ProfileBytes(Case.ProfileSize);
    Meta.XDpi = Case.XDpi;
    Meta.YDpi = Case.YDpi;
    const std::string Name = Path("tile.jpg");
    ASSERT_EQ(TTileSaver::SaveRendered(Type, Picture, Name, {}, TMapKind::Literal, std::nullopt, Meta), std::nullopt);
    const TJpegRead R = ReadJpeg(ReadFile(Name));
    ASSERT_TRUE(R.Decoded) << R.Error;
    EXPECT_EQ(R.Warnings, 0);
    EXPECT_EQ(R.Components, 3);
    EXPECT_EQ(R.Sampling, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}}));
    EXPECT_TRUE(R.Jfif);
    EXPECT_EQ(R.DensityUnit, Case.DensityUnit);
    EXPECT_EQ(R.XDensity, Case.XDensity);
    EXPECT_EQ(R.YDensity, Case.YDensity);
    EXPECT_EQ(R.HasProfile, Case.ProfileSize > 0);
    EXPECT_EQ(R.ProfileMarkers, Case.ProfileMarkers);
    EXPECT_TRUE(R.Profile == Meta.Profile);
    TPixelBuffer Expected;
    RenderTileReference(Type, Picture, Expected);
    // Near, whatever the sharp edges cost: a channel out of place would
    // be tens off.
    EXPECT_LT(Distance(R.Pixels, Expected).MeanColour, 3.0);
  }
}

// A tile of many bands, each compressed on its own through the writer
// on several threads, decodes with djpeg to the very pixels of cjpeg's
// file of the reference render at the same quality and full colour
// resolution: the same compressor settings, every row in its place, and
// the restart markers between bands read without a warning. The quality
// changes the file's size.
TEST_F(WebpJpegEncoderTest, JpegOfManyBandsDecodesAsCjpegsOfTheReferenceRender) {
  const std::string Djpeg = FindTool("djpeg"), Cjpeg = FindTool("cjpeg");
  if (Djpeg.empty() || Cjpeg.empty()) GTEST_SKIP() << "djpeg and cjpeg are not installed";
  const TPixelBuffer Picture = Smooth(400, 300);
  const TTileType Type = SeveralBands(400, 300);
  ASSERT_GT(Type.Height, TTileWriter::BandRows(Type.Width, 5)) << "the tile takes several bands";
  TPixelBuffer Expected;
  RenderTileReference(Type, Picture, Expected);
  const std::string Reference = Path("reference.ppm");
  WriteFile(Reference, Ppm(Expected));
  std::size_t Sizes[2] = {};
  for (const int Quality : {92, 50}) {
    SCOPED_TRACE(Quality);
    const TTileRenderer Renderer(Type, Picture);
    TJpegEncoder Encoder(Type.Width, Type.Height, {}, Quality);
    TOutputFile Output;
    const std::string Name = Path("bands.jpg");
    ASSERT_EQ(Output.Open(Name), std::nullopt);
    ASSERT_EQ(TTileWriter::Write(
                  Type.Width, Type.Height,
                  [&Renderer](int First, int Count, std::uint32_t* Out) { Renderer.RenderBand(First, Count, Out); },
                  Encoder, Output, 5),
              std::nullopt);
    ASSERT_EQ(Output.Commit(), std::nullopt);
    const std::string File = ReadFile(Name);
    Sizes[Quality == 92 ? 0 : 1] = File.size();
    // One restart interval a band, in file order, read without a warning.
    EXPECT_NE(File.find("\xFF\xDD"), std::string::npos) << "no restart interval";
    EXPECT_NE(File.find("\xFF\xD0"), std::string::npos) << "no restart marker";
    EXPECT_EQ(ReadJpeg(File).Warnings, 0);
    const std::optional<std::string> Ours = RunTool({Djpeg, "-pnm", Name});
    ASSERT_TRUE(Ours);
    const std::optional<TReferencePicture> Decoded = ParsePam(*Ours);
    ASSERT_TRUE(Decoded);
    ASSERT_EQ(Decoded->Width, Type.Width);
    ASSERT_EQ(Decoded->Height, Type.Height);
    const std::string Theirs = Path("cjpeg.jpg");
    const std::optional<std::string> Made =
        RunTool({Cjpeg, "-quality", std::to_string(Quality), "-sample", "1x1", "-outfile", Theirs, Reference});
    ASSERT_TRUE(Made);
    const std::optional<std::string> TheirPixels = RunTool({Djpeg, "-pnm", Theirs});
    ASSERT_TRUE(TheirPixels);
    EXPECT_TRUE(*Ours == *TheirPixels) << "the pixels differ from cjpeg's";
    EXPECT_LT(Distance(::Decoded(*Decoded), Expected).MeanColour, Quality == 92 ? 3.0 : 6.0);
  }
  EXPECT_LT(Sizes[1], Sizes[0]);
}

// Bands of one MCU row each, compressed last first and placed in file
// order, make one file whose pixels are cjpeg's of the same rows: each
// band is a restart interval of its own, the markers numbered 0 to 7
// over and over, and the last band ends within an MCU row.
TEST_F(WebpJpegEncoderTest, JpegBandsCompressedInAnyOrderMakeOneScan) {
  const std::string Djpeg = FindTool("djpeg"), Cjpeg = FindTool("cjpeg");
  if (Djpeg.empty() || Cjpeg.empty()) GTEST_SKIP() << "djpeg and cjpeg are not installed";
  const TPixelBuffer Tile = Smooth(37, 83);
  TJpegEncoder Encoder(37, 83, {}, 90);
  std::vector<TEncodedBand> Bands((83 + 7) / 8);
  for (int K = static_cast<int>(Bands.size()) - 1; K >= 0; --K) {
    const int First = 8 * K, Count = std::min(8, 83 - First);
    Encoder.EncodeBand(First, Count, Tile.Row(First), First + Count == 83, Bands[static_cast<std::size_t>(K)]);
  }
  std::string File = Encoder.Head();
  for (const TEncodedBand& Band : Bands) Encoder.AppendBand(Band, File);
  File += Encoder.Tail();
  int Restarts[8] = {};
  for (std::size_t I = 0; I + 1 < File.size(); ++I)
    if (File[I] == '\xFF' && (File[I + 1] & 0xF8) == 0xD0) ++Restarts[File[I + 1] & 7];
  EXPECT_EQ(Restarts[0], 2);  // bands 1 and 9 of the eleven
  EXPECT_EQ(Restarts[1], 2);
  EXPECT_EQ(Restarts[2], 1);
  EXPECT_EQ(Restarts[7], 1);
  const TJpegRead R = ReadJpeg(File);
  ASSERT_TRUE(R.Decoded) << R.Error;
  EXPECT_EQ(R.Warnings, 0);
  const std::string Name = Path("bands.jpg"), Reference = Path("bands.ppm"), Theirs = Path("bands-cjpeg.jpg");
  WriteFile(Name, File);
  WriteFile(Reference, Ppm(Tile));
  ASSERT_TRUE(RunTool({Cjpeg, "-quality", "90", "-sample", "1x1", "-outfile", Theirs, Reference}));
  const std::optional<std::string> Ours = RunTool({Djpeg, "-pnm", Name}), Their = RunTool({Djpeg, "-pnm", Theirs});
  ASSERT_TRUE(Ours && Their);
  EXPECT_TRUE(*Ours == *Their) << "the pixels differ from cjpeg's";

  // Bands that are not whole MCU rows, or not of one height, are refused.
  TEncodedBand Band;
  EXPECT_THROW(Encoder.EncodeBand(4, 8, Tile.Row(4), false, Band), std::invalid_argument);
  EXPECT_THROW(Encoder.EncodeBand(0, 12, Tile.Row(0), false, Band), std::invalid_argument);
  TJpegEncoder Uneven(37, 83, {}, 90);
  std::string Discarded;
  TEncodedBand Sixteen, Eight;
  Uneven.EncodeBand(0, 8, Tile.Row(0), false, Eight);
  Uneven.EncodeBand(8, 16, Tile.Row(8), false, Sixteen);
  Uneven.AppendBand(Eight, Discarded);
  EXPECT_THROW(Uneven.AppendBand(Sixteen, Discarded), std::invalid_argument);
}

// JPEG holds no alpha: a tile with any is refused unless a colour is
// given to lay it over, and then its pixels are that colour where the
// tile is transparent and its own where it is opaque.
TEST_F(WebpJpegEncoderTest, JpegRefusesTransparencyOrLaysItOverAColour) {
  const TPixelBuffer Tile = PatternPicture(64, 48, true);
  const std::string Refused = Path("refused.jpg");
  EXPECT_EQ(TTileSaver::SaveBuffer(Tile, Refused),
            "cannot write: JPEG holds no transparency: save as PNG, TIFF or WebP to keep it");
  EXPECT_FALSE(Exists(Refused));

  // Halves: the left transparent, the right opaque, over a blue.
  TPixelBuffer Halves(64, 32);
  for (int Y = 0; Y < 32; ++Y)
    for (int X = 0; X < 64; ++X) Halves.SetPixel(X, Y, X < 32 ? 0x00FF0000u : 0xFF00C000u);
  const std::string Flat = Path("flat.jpg");
  ASSERT_EQ(TTileSaver::SaveBuffer(Halves, Flat, {}, {}, std::nullopt, {std::nullopt, 0x2040E0u}), std::nullopt);
  const TJpegRead R = ReadJpeg(ReadFile(Flat));
  ASSERT_TRUE(R.Decoded) << R.Error;
  const auto Near = [](std::uint32_t P, std::uint32_t Q) {
    for (int Shift = 0; Shift < 24; Shift += 8)
      if (std::abs(static_cast<int>(P >> Shift & 0xFF) - static_cast<int>(Q >> Shift & 0xFF)) > 6) return false;
    return true;
  };
  EXPECT_TRUE(Near(R.Pixels.Pixel(8, 16), 0x2040E0u)) << std::hex << R.Pixels.Pixel(8, 16);
  EXPECT_TRUE(Near(R.Pixels.Pixel(56, 16), 0x00C000u)) << std::hex << R.Pixels.Pixel(56, 16);

  // Partial alpha, channel by channel: C * A + B * (255 - A), rounded.
  const struct {
    std::uint32_t Pixel, Background, Shown;
  } Mixes[] = {{0x00123456u, 0xABCDEFu, 0xFFABCDEFu},
               {0xFF123456u, 0xABCDEFu, 0xFF123456u},
               {0x80FF0000u, 0x000000u, 0xFF800000u},
               {0x80000000u, 0xFFFFFFu, 0xFF7F7F7Fu},
               {0x33FF8000u, 0x0000FFu, 0xFF331ACCu}};
  for (const auto& Mix : Mixes)
    EXPECT_EQ(TJpegEncoder::Flattened(Mix.Pixel, Mix.Background), Mix.Shown) << std::hex << Mix.Pixel;
}

// Sizes each format cannot hold are refused, in one line naming the
// limit, before any file is opened; the sizes at the limit pass the
// check (which is all they are put through here).
TEST_F(WebpJpegEncoderTest, SizesTheFormatsCannotHoldAreRefusedBeforeAnyWork) {
  const TTileEncoding Lossless, Lossy{80, std::nullopt};
  const struct {
    int Width, Height;
    TTileFormat Format;
    bool Alpha;
    TTileEncoding Encoding;
    const char* Problem;  // the reason's start, or nullptr when the size is fine
  } Cases[] = {
      {16383, 1, TTileFormat::Webp, false, Lossless, nullptr},
      {1, 16383, TTileFormat::Webp, true, Lossy, nullptr},
      {16384, 1, TTileFormat::Webp, false, Lossless,
       "cannot write: WebP holds at most 16383 pixels a side, and the tile is 16384 × 1: choose a smaller tile, or "
       "save it as PNG or TIFF"},
      {5, 16384, TTileFormat::Webp, false, Lossy, "cannot write: WebP holds at most 16383 pixels a side"},
      // Held whole with libwebp's working memory: within 2 GiB lossless
      // at 7000 x 7000, not at 8000 x 8000.
      {7000, 7000, TTileFormat::Webp, true, Lossless, nullptr},
      {8000, 8000, TTileFormat::Webp, false, Lossless, "cannot write: a 8000 × 8000 tile takes about"},
      {16383, 16383, TTileFormat::Webp, false, Lossy, "cannot write: a 16383 × 16383 tile takes about"},
      {65500, 1, TTileFormat::Jpeg, false, Lossless, nullptr},
      {65500, 65500, TTileFormat::Jpeg, false, Lossless, nullptr},
      {65501, 2, TTileFormat::Jpeg, false, Lossless,
       "cannot write: JPEG holds at most 65500 pixels a side, and the tile is 65501 × 2: choose a smaller tile, or "
       "save it as PNG or TIFF"},
      {3, 70000, TTileFormat::Jpeg, false, Lossless, "cannot write: JPEG holds at most 65500 pixels a side"},
      {70000, 70000, TTileFormat::Png, true, Lossless, nullptr},
      {70000, 70000, TTileFormat::Tiff, true, Lossless, nullptr},
      {32768, 32768, TTileFormat::Bmp, true, Lossless,
       "cannot write: a tile of 32768 × 32768 pixels is too large for a BMP"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Width) + " x " + std::to_string(Case.Height) + " " +
                 TTileSaver::FormatName(Case.Format));
    const std::optional<std::string> Problem =
        TTileSaver::SizeProblem(Case.Width, Case.Height, Case.Format, Case.Alpha, Case.Encoding);
    if (!Case.Problem) {
      EXPECT_EQ(Problem, std::nullopt);
      continue;
    }
    ASSERT_TRUE(Problem);
    EXPECT_EQ(Problem->rfind(Case.Problem, 0), 0u) << *Problem;
    EXPECT_EQ(Problem->find('\n'), std::string::npos);
  }
  EXPECT_LE(TTileLimits::WebpEncodeBytes(7000, 7000, true, true), TTileLimits::MaxWebpEncodeBytes);
  EXPECT_GT(TTileLimits::WebpEncodeBytes(8000, 8000, true, false), TTileLimits::MaxWebpEncodeBytes);

  // Saved, a tile past the side is refused before its file exists.
  const struct {
    int Width, Height;
    const char* Name;
  } Saves[] = {{16384, 1, "wide.webp"}, {1, 65501, "tall.jpg"}};
  for (const auto& Save : Saves) {
    SCOPED_TRACE(Save.Name);
    const TPixelBuffer Tile = PatternPicture(Save.Width, Save.Height, false);
    const std::string Name = Path(Save.Name);
    const std::optional<std::string> Problem = TTileSaver::SaveBuffer(Tile, Name);
    ASSERT_TRUE(Problem);
    EXPECT_NE(Problem->find("pixels a side"), std::string::npos) << *Problem;
    EXPECT_FALSE(Exists(Name));
  }
}

// A quality goes with WebP and JPEG alone, from 0 to 100.
TEST_F(WebpJpegEncoderTest, AQualityIsOnlyForTheLossyFormats) {
  const struct {
    TTileFormat Format;
    std::optional<int> Quality;
    bool Refused;
  } Cases[] = {{TTileFormat::Png, 90, true},    {TTileFormat::Tiff, 0, true},           {TTileFormat::Bmp, 100, true},
               {TTileFormat::Webp, 101, true},  {TTileFormat::Jpeg, -1, true},          {TTileFormat::Webp, 0, false},
               {TTileFormat::Jpeg, 100, false}, {TTileFormat::Png, std::nullopt, false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(TTileSaver::FormatName(Case.Format) + " " + (Case.Quality ? std::to_string(*Case.Quality) : "none"));
    EXPECT_EQ(TTileSaver::EncodingProblem(Case.Format, false, {Case.Quality, std::nullopt}).has_value(), Case.Refused);
  }
  EXPECT_TRUE(TTileSaver::Lossless(TTileFormat::Webp));
  EXPECT_FALSE(TTileSaver::Lossless(TTileFormat::Webp, {80, std::nullopt}));
  EXPECT_FALSE(TTileSaver::Lossless(TTileFormat::Jpeg));
}

// Names: WebP by ".webp", JPEG by ".jpg" and ".jpeg", any case.
TEST_F(WebpJpegEncoderTest, NamesChooseWebpAndJpeg) {
  const struct {
    const char* Name;
    TTileFormat Format;
  } Cases[] = {{"t.webp", TTileFormat::Webp}, {"dir/t.WebP", TTileFormat::Webp}, {"t.jpg", TTileFormat::Jpeg},
               {"t.JPEG", TTileFormat::Jpeg}, {"t.Jpeg", TTileFormat::Jpeg},     {"t.webp.png", TTileFormat::Png}};
  for (const auto& Case : Cases) {
    EXPECT_EQ(TTileSaver::FormatFor(Case.Name), Case.Format) << Case.Name;
    EXPECT_EQ(TTileSaver::NamedFormat(Case.Name), Case.Format) << Case.Name;
  }
  EXPECT_EQ(TTileSaver::NamedFormat("t.jpe"), std::nullopt);
}

// Stopped while the rows come in or while libwebp encodes, a WebP save
// leaves no file behind and says so; the progress it reports never goes
// back and reaches the tile's height.
TEST_F(WebpJpegEncoderTest, StoppingAWebpSaveLeavesNoFile) {
  const TPixelBuffer Tile = PatternPicture(600, 400, false);
  for (const int StopAt : {1, 100}) {
    SCOPED_TRACE(StopAt);
    const std::string Name = Path("stopped.webp");
    int Last = 0;
    bool Backwards = false;
    const auto Progress = [&](int Rows) {
      Backwards = Backwards || Rows < Last;
      Last = Rows;
      return Rows < 400 * StopAt / 100 - (StopAt == 1 ? 0 : 40);
    };
    EXPECT_EQ(TTileSaver::SaveBuffer(Tile, Name, Progress), TTileWriter::Cancelled);
    EXPECT_FALSE(Exists(Name));
    EXPECT_FALSE(Backwards);
  }
  std::vector<int> Seen;
  ASSERT_EQ(TTileSaver::SaveBuffer(Tile, Path("whole.webp"),
                                   [&Seen](int Rows) {
                                     Seen.push_back(Rows);
                                     return true;
                                   }),
            std::nullopt);
  ASSERT_FALSE(Seen.empty());
  EXPECT_TRUE(std::is_sorted(Seen.begin(), Seen.end()));
  EXPECT_EQ(Seen.back(), 400);
}

// Encoders refuse what they cannot write, whoever calls them.
TEST_F(WebpJpegEncoderTest, EncodersRefuseSizesAndQualitiesOutOfRange) {
  EXPECT_THROW(TWebpEncoder(16384, 1), std::invalid_argument);
  EXPECT_THROW(TWebpEncoder(0, 1), std::invalid_argument);
  EXPECT_THROW(TWebpEncoder(8, 8, {}, 101), std::invalid_argument);
  EXPECT_THROW(TJpegEncoder(65501, 1), std::invalid_argument);
  EXPECT_THROW(TJpegEncoder(1, 0), std::invalid_argument);
  EXPECT_THROW(TJpegEncoder(8, 8, {}, -1), std::invalid_argument);
}

}  // namespace
