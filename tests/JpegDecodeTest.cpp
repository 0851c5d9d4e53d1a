// The JPEG decoder against djpeg: fixtures made here with libjpeg's own
// compressor, in every layout a file may have (subsampled and full chroma,
// progressive, greyscale, restart intervals, several scans, CMYK), cut
// short, with stray bytes or damaged tables; what the file says beside its
// pixels (profile, resolution, orientation); the limits set from the
// header check.

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decode/FormatDecoder.h"
#include "decode/JpegDecoder.h"
#include "decode/PictureSource.h"
#include "tests/support/Bytes.h"
#include "tests/support/ReferenceTool.h"
#include "tests/support/TestFiles.h"

namespace skewpave {
namespace {

// ---------------------------------------------------------------- fixtures

// How a fixture is compressed.
struct TLayout {
  const char* Name = "";
  int Width = 67, Height = 45;
  J_COLOR_SPACE In = JCS_RGB;        // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK samples
  J_COLOR_SPACE Stored = JCS_YCbCr;  // what the file holds
  int LumaH = 2, LumaV = 2;          // the first component's sampling
  bool Progressive = false;          // libjpeg's own progression
  bool EachComponentAlone = false;   // sequential, a scan per component
  int AcScans = -1;                  // >= 0: progressive, a DC scan and this many one-coefficient scans
  int RestartRows = 0;
  bool Arithmetic = false;
  int Quality = 90;
};

// A picture with the gradients, edges and grain of a photo.
JSAMPLE Sample(int X, int Y, int C) {
  const unsigned Hash = static_cast<unsigned>(X) * 73856093u ^ static_cast<unsigned>(Y) * 19349663u ^
                        static_cast<unsigned>(C + 1) * 83492791u;
  const double Wave = 70 * std::sin(X * 0.071 + C * 1.3) * std::cos(Y * 0.053 - C);
  const int Edge = ((X / 11 + Y / 7) % 3) * 24;
  const int V = 110 + static_cast<int>(Wave) + Edge + static_cast<int>(Hash >> 27) - 16;
  return static_cast<JSAMPLE>(std::clamp(V, 0, 255));
}

// The file libjpeg's compressor writes for Layout; Markers writes
// segments of its own after the frame's first ones (JFIF, Adobe), Setup
// changes the settings before the compression starts.
std::string Compress(const TLayout& L, const std::function<void(jpeg_compress_struct&)>& Markers = {},
                     const std::function<void(jpeg_compress_struct&)>& Setup = {}) {
  jpeg_compress_struct C{};
  jpeg_error_mgr Errors{};
  C.err = jpeg_std_error(&Errors);
  jpeg_create_compress(&C);
  unsigned char* Out = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&C, &Out, &Size);
  const int Channels = L.In == JCS_GRAYSCALE ? 1 : L.In == JCS_CMYK ? 4 : 3;
  C.image_width = static_cast<JDIMENSION>(L.Width);
  C.image_height = static_cast<JDIMENSION>(L.Height);
  C.input_components = Channels;
  C.in_color_space = L.In;
  jpeg_set_defaults(&C);
  jpeg_set_colorspace(&C, L.Stored);
  jpeg_set_quality(&C, L.Quality, TRUE);
  C.comp_info[0].h_samp_factor = L.LumaH;
  C.comp_info[0].v_samp_factor = L.LumaV;
  if (L.Stored == JCS_YCCK) {
    C.comp_info[3].h_samp_factor = L.LumaH;
    C.comp_info[3].v_samp_factor = L.LumaV;
  }
  C.restart_in_rows = L.RestartRows;
  C.arith_code = L.Arithmetic ? TRUE : FALSE;
  if (L.Progressive) jpeg_simple_progression(&C);
  std::vector<jpeg_scan_info> Script;
  if (L.EachComponentAlone) {
    for (int Ci = 0; Ci < C.num_components; ++Ci) Script.push_back({1, {Ci}, 0, 63, 0, 0});
  } else if (L.AcScans >= 0) {
    jpeg_scan_info Dc{C.num_components, {0, 1, 2, 3}, 0, 0, 0, 0};
    Script.push_back(Dc);
    for (int I = 0; I < L.AcScans; ++I) {
      const int K = 1 + I / C.num_components;
      Script.push_back({1, {I % C.num_components}, K, K, 0, 0});
    }
  }
  if (!Script.empty()) {
    C.scan_info = Script.data();
    C.num_scans = static_cast<int>(Script.size());
  }
  if (Setup) Setup(C);
  jpeg_start_compress(&C, TRUE);
  if (Markers) Markers(C);
  std::vector<JSAMPLE> Row(static_cast<std::size_t>(L.Width * Channels));
  for (int Y = 0; Y < L.Height; ++Y) {
    for (int X = 0; X < L.Width; ++X)
      for (int Ci = 0; Ci < Channels; ++Ci) Row[static_cast<std::size_t>(X * Channels + Ci)] = Sample(X, Y, Ci);
    JSAMPROW Rows[1] = {Row.data()};
    jpeg_write_scanlines(&C, Rows, 1);
  }
  jpeg_finish_compress(&C);
  jpeg_destroy_compress(&C);
  std::string File(reinterpret_cast<const char*>(Out), Size);
  std::free(Out);
  return File;
}

// Where the first segment with marker code Code starts (its 0xFF).
std::size_t FindMarker(const std::string& File, unsigned char Code) {
  const std::size_t At = File.find(std::string{'\xFF', static_cast<char>(Code)}, 2);
  EXPECT_NE(At, std::string::npos) << "no marker " << int{Code};
  return At;
}

// How many segments with marker code Code the file has before its first scan.
int CountSegments(const std::string& File, unsigned char Code) {
  int Count = 0;
  for (std::size_t At = 2; At + 4 <= File.size() && static_cast<unsigned char>(File[At + 1]) != 0xDA;) {
    if (static_cast<unsigned char>(File[At + 1]) == Code) ++Count;
    At += 2 + (std::size_t{static_cast<unsigned char>(File[At + 2])} << 8 | static_cast<unsigned char>(File[At + 3]));
  }
  return Count;
}

// An EXIF APP1 block, little-endian: Orientation, and XResolution and
// YResolution in inches when Dpi is set.
std::string ExifSegment(int Orientation, std::uint32_t Dpi) {
  std::string B("Exif\0\0II\x2A\0", 10);
  Le32(B, 8);
  const int Entries = Dpi ? 4 : 1;
  Le16(B, static_cast<std::uint32_t>(Entries));
  const std::uint32_t Rationals = 8 + 2 + 12 * static_cast<std::uint32_t>(Entries) + 4;
  const auto Entry = [&](std::uint32_t Tag, std::uint32_t Type, std::uint32_t Value) {
    Le16(B, Tag);
    Le16(B, Type);
    Le32(B, 1);
    Le32(B, Value);
  };
  Entry(0x0112, 3, static_cast<std::uint32_t>(Orientation));
  if (Dpi) {
    Entry(0x011A, 5, Rationals);
    Entry(0x011B, 5, Rationals + 8);
    Entry(0x0128, 3, 2);
  }
  Le32(B, 0);
  for (int I = 0; I < (Dpi ? 2 : 0); ++I) {
    Le32(B, Dpi);
    Le32(B, 1);
  }
  return B;
}

void WriteSegment(jpeg_compress_struct& C, int Marker, const std::string& Data) {
  jpeg_write_marker(&C, Marker, reinterpret_cast<const JOCTET*>(Data.data()), static_cast<unsigned>(Data.size()));
}

// A profile of Size bytes that holds together as ICC (size, signature,
// an empty tag table) and is otherwise made of counting bytes.
std::vector<std::uint8_t> Profile(std::size_t Size) {
  std::vector<std::uint8_t> P(Size);
  for (std::size_t I = 0; I < Size; ++I) P[I] = static_cast<std::uint8_t>(I * 7 + I / 251);
  for (int I = 0; I < 4; ++I) P[static_cast<std::size_t>(I)] = static_cast<std::uint8_t>(Size >> (24 - 8 * I));
  std::copy_n("acsp", 4, P.begin() + 36);
  std::fill_n(P.begin() + 128, 4, 0);
  return P;
}

// ---------------------------------------------------------------- decoding

class TBandTarget : public TRowTarget {
 public:
  static constexpr std::uint32_t Unwritten = 0xDEADBEEFu;
  TBandTarget(int Width, int Height)
      : W(Width), H(Height), Pixels(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), Unwritten) {}
  std::uint32_t* Rows(int Y, int Count) override {
    EXPECT_EQ(Y, Next) << "bands come top to bottom, each row once";
    EXPECT_GT(Count, 0);
    EXPECT_LE(Y + Count, H);
    Next = Y + Count;
    return Pixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(W);
  }
  int W, H, Next = 0;
  std::vector<std::uint32_t> Pixels;
};

struct TLoaded {
  std::optional<std::string> Refused;  // by the header check
  TDecodeResult Result;
  TPictureMeta Meta;
  int Applied = 0;
  std::optional<TBandTarget> Target;

  std::uint32_t At(int X, int Y) const {
    return Target
        ->Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Target->W) + static_cast<std::size_t>(X)];
  }
  int Unwritten() const {
    return static_cast<int>(std::count(Target->Pixels.begin(), Target->Pixels.end(), TBandTarget::Unwritten));
  }
};

const TPictureFormat& Jpeg() { return *TPictureFormat::ByExtension("jpg"); }

// The whole decode, as the program runs it: the header check, then the
// decoder's Run, keeping the stored pixels unless told otherwise.
TLoaded Load(const std::string& File, bool KeepStored = true) {
  TLoaded L;
  TMemorySource Src(reinterpret_cast<const unsigned char*>(File.data()), File.size());
  TPictureHeader H;
  L.Refused = H.Parse(Jpeg(), Src);
  if (L.Refused) return L;
  auto Decoder = TFormatDecoder::Make(Jpeg(), Src, H);
  if (!Decoder) {
    ADD_FAILURE() << "no JPEG decoder";
    return L;
  }
  L.Result = Decoder->Run(H, KeepStored, L.Meta, L.Applied, [&](int W, int Ht) { return &L.Target.emplace(W, Ht); });
  return L;
}

// A folder of its own for the files handed to djpeg.
const std::filesystem::path& Scratch() {
  static const TTempFolder Folder("skewpave-jpeg");
  static const std::filesystem::path Path = [] {
    if (Folder.Path.empty()) throw std::runtime_error("cannot make a temporary folder");
    return std::filesystem::path(Folder.Path);
  }();
  return Path;
}

// The picture as `djpeg -pnm` decodes File; nothing where djpeg refuses
// it or warns about it (it exits with 2 then).
std::optional<TReferencePicture> Djpeg(const std::string& File) {
  const std::string Tool = FindTool("djpeg");
  if (Tool.empty()) {
    ADD_FAILURE() << "djpeg is not installed";
    return std::nullopt;
  }
  static int Count = 0;
  const std::string Path = (Scratch() / ("fixture" + std::to_string(++Count) + ".jpg")).string();
  WriteFile(Path, File);
  const auto Out = RunTool({Tool, "-pnm", Path});
  if (!Out) return std::nullopt;
  return ParsePam(*Out);
}

// Every pixel of Got's first Rows rows equals djpeg's (all rows by default).
void ExpectPixels(const TLoaded& Got, const TReferencePicture& Want, int Rows = -1) {
  ASSERT_TRUE(Got.Target);
  ASSERT_EQ(Got.Target->W, Want.Width);
  ASSERT_EQ(Got.Target->H, Want.Height);
  if (Rows < 0) Rows = Want.Height;
  int Wrong = 0;
  for (int Y = 0; Y < Rows; ++Y)
    for (int X = 0; X < Want.Width; ++X)
      if (Got.At(X, Y) != Want.Argb(X, Y) && Wrong++ == 0)
        ADD_FAILURE() << "first differing pixel (" << X << ", " << Y << "): " << std::hex << Got.At(X, Y)
                      << " where djpeg gives " << Want.Argb(X, Y);
  EXPECT_EQ(Wrong, 0) << "pixels unlike djpeg's";
}

// ---------------------------------------------------------------- pixels

TEST(JpegDecode, EveryLayoutGivesDjpegsPixels) {
  const TLayout Layouts[] = {
      {.Name = "baseline 4:2:0"},
      {.Name = "baseline 4:4:4", .LumaH = 1, .LumaV = 1},
      {.Name = "baseline 4:2:2, taller than a band", .Width = 50, .Height = 131, .LumaH = 2, .LumaV = 1},
      {.Name = "4:4:0", .LumaH = 1, .LumaV = 2},
      {.Name = "one pixel", .Width = 1, .Height = 1},
      {.Name = "progressive 4:2:0", .Width = 83, .Height = 70, .Progressive = true},
      {.Name = "progressive 4:4:4", .LumaH = 1, .LumaV = 1, .Progressive = true},
      {.Name = "greyscale",
       .Width = 40,
       .Height = 77,
       .In = JCS_GRAYSCALE,
       .Stored = JCS_GRAYSCALE,
       .LumaH = 1,
       .LumaV = 1},
      {.Name = "greyscale progressive",
       .In = JCS_GRAYSCALE,
       .Stored = JCS_GRAYSCALE,
       .LumaH = 1,
       .LumaV = 1,
       .Progressive = true},
      {.Name = "restart markers every row", .Height = 100, .RestartRows = 1},
      {.Name = "a sequential scan for each component", .Height = 70, .EachComponentAlone = true},
      {.Name = "arithmetic coding", .Arithmetic = true},
      {.Name = "progressive arithmetic coding", .Progressive = true, .Arithmetic = true},
      {.Name = "RGB stored as RGB", .Stored = JCS_RGB, .LumaH = 1, .LumaV = 1},
      {.Name = "CMYK (Adobe, inverted)", .Height = 60, .In = JCS_CMYK, .Stored = JCS_CMYK, .LumaH = 1, .LumaV = 1},
      {.Name = "YCCK", .In = JCS_CMYK, .Stored = JCS_YCCK},
      {.Name = "quality 100", .Quality = 100},
      {.Name = "quality 5", .Quality = 5},
  };
  for (const TLayout& L : Layouts) {
    SCOPED_TRACE(L.Name);
    const std::string File = Compress(L);
    const auto Want = Djpeg(File);
    ASSERT_TRUE(Want) << "djpeg reads the fixture";
    const TLoaded Got = Load(File);
    ASSERT_FALSE(Got.Refused) << *Got.Refused;
    ASSERT_TRUE(Got.Result.Ok()) << int(Got.Result.Failure);
    EXPECT_EQ(Got.Result.Warning, TDecodeWarning::None);
    ExpectPixels(Got, *Want);
  }
}

// Bytes libjpeg skips with "Corrupt JPEG data: N extraneous bytes before
// marker": right after the start marker (which is where they once made
// the file "not a JPEG file"), between segments, and 0xFF 0x00, which
// reads as stray bytes too.
TEST(JpegDecode, StrayBytesBeforeAMarkerLoadWithOneCorruptWarning) {
  const std::string Clean = Compress({.Width = 48, .Height = 40});
  const auto Want = Djpeg(Clean);
  ASSERT_TRUE(Want);
  struct TCase {
    const char* Name;
    std::size_t At;
    std::string Stray;
  };
  const TCase Cases[] = {
      {"after the start marker", 2, "junk"},
      {"one byte after the start marker", 2, std::string(1, '\0')},
      {"before the quantization tables", FindMarker(Clean, 0xDB), "\x12\x34\x56\x78\x9A"},
      {"0xFF 0x00 before the scan", FindMarker(Clean, 0xDA), std::string("\xFF\x00", 2)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string File = Clean.substr(0, Case.At) + Case.Stray + Clean.substr(Case.At);
    const auto* Seen = TPictureFormat::Recognise(reinterpret_cast<const unsigned char*>(File.data()),
                                                 std::min(File.size(), TPictureFormat::SignatureBytes));
    EXPECT_EQ(Seen, &Jpeg()) << "recognised by its content";
    const TLoaded Got = Load(File);
    ASSERT_FALSE(Got.Refused) << *Got.Refused;
    ASSERT_TRUE(Got.Result.Ok()) << int(Got.Result.Failure);
    EXPECT_EQ(Got.Result.Warning, TDecodeWarning::Corrupt);
    ExpectPixels(Got, *Want);
  }
}

TEST(JpegDecode, FileCutShortLoadsAsTruncatedWithEveryPixelWritten) {
  struct TCase {
    TLayout Layout;
    int ExactRows;  // rows whose data the cut leaves whole
  };
  const TCase Cases[] = {
      {{.Name = "baseline", .Width = 120, .Height = 96}, 24},
      {{.Name = "progressive", .Width = 120, .Height = 96, .Progressive = true}, 0},
      {{.Name = "CMYK", .Width = 120, .Height = 96, .In = JCS_CMYK, .Stored = JCS_CMYK}, 24},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Layout.Name);
    const std::string Whole = Compress(Case.Layout);
    const std::size_t Scan = FindMarker(Whole, 0xDA);
    const std::string File = Whole.substr(0, Scan + (Whole.size() - Scan) * 6 / 10);
    const TLoaded Got = Load(File);
    ASSERT_FALSE(Got.Refused) << *Got.Refused;
    ASSERT_TRUE(Got.Result.Ok()) << int(Got.Result.Failure);
    EXPECT_EQ(Got.Result.Warning, TDecodeWarning::Truncated);
    EXPECT_EQ(Got.Unwritten(), 0);
    if (Case.ExactRows > 0) {
      const auto Want = Djpeg(Whole);
      ASSERT_TRUE(Want);
      ExpectPixels(Got, *Want, Case.ExactRows);
    }
  }
}

TEST(JpegDecode, DamageLibjpegReadsPastIsCorrupt) {
  // A restart marker out of its order: libjpeg finds its place again.
  std::string File = Compress({.Width = 64, .Height = 64, .RestartRows = 1});
  const std::size_t Restart = File.find("\xFF\xD1", FindMarker(File, 0xDA));
  ASSERT_NE(Restart, std::string::npos);
  File[Restart + 1] = '\xD5';
  const TLoaded Got = Load(File);
  ASSERT_FALSE(Got.Refused) << *Got.Refused;
  ASSERT_TRUE(Got.Result.Ok()) << int(Got.Result.Failure);
  EXPECT_EQ(Got.Result.Warning, TDecodeWarning::Corrupt);
  EXPECT_EQ(Got.Unwritten(), 0);
}

TEST(JpegDecode, DamagedTablesFailAsDamaged) {
  const std::string Clean = Compress({.Width = 40, .Height = 40});
  struct TCase {
    const char* Name;
    std::function<void(std::string&)> Damage;
  };
  const TCase Cases[] = {
      {"Huffman code counts adding up to more than 256",
       [](std::string& F) {
         const std::size_t Dht = FindMarker(F, 0xC4);
         F[Dht + 5 + 14] = '\xC8';
         F[Dht + 5 + 15] = '\xC8';
       }},
      {"a scan naming a Huffman table never defined", [](std::string& F) { F[FindMarker(F, 0xDA) + 6] = '\x33'; }},
      {"a scan naming a component the frame lacks", [](std::string& F) { F[FindMarker(F, 0xDA) + 5] = '\x09'; }},
      {"no quantization tables",
       [](std::string& F) {
         for (std::size_t At = F.find("\xFF\xDB"); At < FindMarker(F, 0xDA); At = F.find("\xFF\xDB", At))
           F[At + 1] = '\xFE';
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string File = Clean;
    Case.Damage(File);
    const std::string Tool = FindTool("djpeg");
    const std::string Path = (Scratch() / "damaged.jpg").string();
    WriteFile(Path, File);
    EXPECT_FALSE(RunTool({Tool, "-pnm", Path})) << "djpeg refuses it too";
    const TLoaded Got = Load(File);
    ASSERT_FALSE(Got.Refused) << *Got.Refused;
    EXPECT_EQ(Got.Result.Failure, TDecodeFailure::Damaged);
  }
}

// ---------------------------------------------------------------- limits

// The header check and the decoder hand-in-hand: the decoder is given a
// header that says otherwise than the file, to see that it checks.
struct TDecoderRun {
  TDecodeResult Start, Decode;
  TPictureMeta Meta;
};
TDecoderRun RunWith(const std::string& File, const TPictureHeader& H) {
  TDecoderRun R;
  TMemorySource Src(reinterpret_cast<const unsigned char*>(File.data()), File.size());
  auto Decoder = TFormatDecoder::Make(Jpeg(), Src, H);
  R.Start = Decoder->Start(R.Meta);
  if (!R.Start.Ok()) return R;
  TBandTarget Target(static_cast<int>(H.Width), static_cast<int>(H.Height));
  R.Decode = Decoder->Decode(Target);
  return R;
}
TPictureHeader HeaderOf(const std::string& File) {
  TMemorySource Src(reinterpret_cast<const unsigned char*>(File.data()), File.size());
  TPictureHeader H;
  const auto Refused = H.Parse(Jpeg(), Src);
  EXPECT_FALSE(Refused) << *Refused;
  return H;
}

TEST(JpegDecode, SizeOtherThanTheHeaderChecksIsRefused) {
  const std::string File = Compress({.Width = 30, .Height = 20});
  TPictureHeader H = HeaderOf(File);
  H.Height = 19;
  const TDecoderRun R = RunWith(File, H);
  EXPECT_EQ(R.Start.Failure, TDecodeFailure::SizeDiffers);
  EXPECT_EQ(R.Start.Width, 30);
  EXPECT_EQ(R.Start.Height, 20);
}

TEST(JpegDecode, CoefficientsBeyondTheHeadersWorkAreRefused) {
  const std::string File = Compress({.Width = 1024, .Height = 1024, .LumaH = 1, .LumaV = 1, .Progressive = true});
  TPictureHeader H = HeaderOf(File);
  EXPECT_EQ(H.WorkBytes, 3u * 1024 * 1024 / 64 * 128) << "every coefficient of three full components";
  EXPECT_TRUE(RunWith(File, H).Decode.Ok()) << "the counted work is enough";
  H.WorkBytes = 0;
  EXPECT_EQ(RunWith(File, H).Decode.Failure, TDecodeFailure::AllocationLimit);
}

TEST(JpegDecode, ScansBeyondTheLimitAreRefusedByBothChecks) {
  const TLayout AtLimit{.Width = 40, .Height = 24, .AcScans = static_cast<int>(MaxJpegScans) - 1};
  const std::string Most = Compress(AtLimit);
  TLayout Over = AtLimit;
  ++Over.AcScans;
  const std::string TooMany = Compress(Over);

  const auto Want = Djpeg(Most);
  ASSERT_TRUE(Want);
  const TLoaded Got = Load(Most);
  ASSERT_FALSE(Got.Refused) << *Got.Refused;
  ASSERT_TRUE(Got.Result.Ok()) << int(Got.Result.Failure);
  ExpectPixels(Got, *Want);

  EXPECT_TRUE(Load(TooMany).Refused) << "the header check counts the scans";
  // Stray bytes between scans, which libjpeg skips, hide none from the count.
  std::size_t Sos = FindMarker(TooMany, 0xDA);
  for (int I = 0; I < 50; ++I) Sos = TooMany.find("\xFF\xDA", Sos + 2);
  ASSERT_NE(Sos, std::string::npos);
  EXPECT_TRUE(Load(TooMany.substr(0, Sos) + "stray" + TooMany.substr(Sos)).Refused);
  // Given the header of the file with one scan fewer, the decoder stops
  // libjpeg at the scan over the limit itself.
  EXPECT_EQ(RunWith(TooMany, HeaderOf(Most)).Decode.Failure, TDecodeFailure::Unsupported);
}

// ---------------------------------------------------------------- meta

TEST(JpegDecode, ProfileComesBackByteForByte) {
  const TLayout Small{.Width = 16, .Height = 16};
  const auto WithProfile = [&](const std::vector<std::uint8_t>& P) {
    return Compress(
        Small, [&](jpeg_compress_struct& C) { jpeg_write_icc_profile(&C, P.data(), static_cast<unsigned>(P.size())); });
  };
  for (const std::size_t Size : {std::size_t{560}, std::size_t{150000}}) {
    SCOPED_TRACE(Size);
    const std::vector<std::uint8_t> P = Profile(Size);
    const std::string File = WithProfile(P);
    EXPECT_EQ(CountSegments(File, 0xE2), Size > 65519 ? 3 : 1);
    const TLoaded Got = Load(File);
    ASSERT_TRUE(Got.Result.Ok());
    EXPECT_EQ(Got.Result.Warning, TDecodeWarning::None);
    EXPECT_TRUE(Got.Meta.Profile == P);
  }

  // Larger than any profile kept: left out, the picture loads.
  const std::string Large = WithProfile(Profile(TPictureMeta::MaxProfileBytes + 1));
  const TDecoderRun R = RunWith(Large, HeaderOf(Large));
  EXPECT_TRUE(R.Decode.Ok());
  EXPECT_EQ(R.Start.Warning, TDecodeWarning::None);
  EXPECT_TRUE(R.Meta.Profile.empty());

  // A piece missing: libjpeg will not join the rest.
  const std::string Gap = Compress(Small, [](jpeg_compress_struct& C) {
    for (const char Number : {'\1', '\3'})
      WriteSegment(C, JPEG_APP0 + 2, std::string("ICC_PROFILE\0", 12) + Number + '\3' + "piece");
  });
  const TLoaded Got = Load(Gap);
  ASSERT_TRUE(Got.Result.Ok());
  EXPECT_EQ(Got.Result.Warning, TDecodeWarning::Corrupt);
  EXPECT_TRUE(Got.Meta.Profile.empty());
}

TEST(JpegDecode, ResolutionFromJfifOrElseExif) {
  struct TCase {
    const char* Name;
    int Unit, XDensity, YDensity;
    std::uint32_t ExifDpi;
    double XDpi, YDpi;
  };
  const TCase Cases[] = {
      {"JFIF in dots per inch", 1, 300, 300, 0, 300, 300},
      {"JFIF in dots per centimetre", 2, 118, 59, 0, 118 * 2.54, 59 * 2.54},
      {"JFIF aspect only", 0, 1, 1, 0, 0, 0},
      {"JFIF aspect only beside EXIF", 0, 1, 1, 240, 240, 240},
      {"JFIF before EXIF", 1, 150, 150, 240, 150, 150},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string File = Compress(
        {.Width = 8, .Height = 8},
        [&](jpeg_compress_struct& C) {
          if (Case.ExifDpi) WriteSegment(C, JPEG_APP0 + 1, ExifSegment(1, Case.ExifDpi));
        },
        [&](jpeg_compress_struct& C) {
          C.density_unit = static_cast<UINT8>(Case.Unit);
          C.X_density = static_cast<UINT16>(Case.XDensity);
          C.Y_density = static_cast<UINT16>(Case.YDensity);
        });
    const TLoaded Got = Load(File);
    ASSERT_TRUE(Got.Result.Ok());
    EXPECT_DOUBLE_EQ(Got.Meta.XDpi, Case.XDpi);
    EXPECT_DOUBLE_EQ(Got.Meta.YDpi, Case.YDpi);
  }
}

TEST(JpegDecode, ExifOrientationTurnsThePicture) {
  const int W = 37, H = 21;
  const std::string File = Compress({.Width = W, .Height = H}, [](jpeg_compress_struct& C) {
    static constexpr char Xmp[] = "http://ns.adobe.com/xap/1.0/\0<x/>";
    WriteSegment(C, JPEG_APP0 + 1, std::string(Xmp, sizeof Xmp - 1));
    WriteSegment(C, JPEG_APP0 + 1, ExifSegment(6, 0));
  });
  const auto Want = Djpeg(File);
  ASSERT_TRUE(Want);
  const TLoaded Stored = Load(File);
  ASSERT_TRUE(Stored.Result.Ok());
  EXPECT_EQ(Stored.Meta.Orientation, 6);
  EXPECT_EQ(Stored.Applied, 1);
  ExpectPixels(Stored, *Want);

  // Turned a quarter clockwise: the stored left column is the top row.
  const TLoaded Shown = Load(File, false);
  ASSERT_TRUE(Shown.Result.Ok());
  EXPECT_EQ(Shown.Applied, 6);
  ASSERT_EQ(Shown.Target->W, H);
  ASSERT_EQ(Shown.Target->H, W);
  int Wrong = 0;
  for (int Y = 0; Y < W; ++Y)
    for (int X = 0; X < H; ++X) Wrong += Shown.At(X, Y) != Want->Argb(Y, H - 1 - X);
  EXPECT_EQ(Wrong, 0);
}

}  // namespace
}  // namespace skewpave
