#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decode/BmpDecoder.h"
#include "decode/BmpHeader.h"
#include "decode/PictureSource.h"
#include "support/Bytes.h"
#include "support/ReferenceTool.h"
#include "support/TestFiles.h"

namespace skewpave {
namespace {

using namespace std::string_literals;

// A BMP file put together field by field, so that each test says exactly
// what the file holds.
struct TBmpFile {
  int HeaderSize = 40;  // 12, 40, 52, 56, 64, 108 or 124
  int Width = 1, Height = 1;
  bool TopDown = false;
  int Bits = 24;
  std::uint32_t Compression = 0;
  // Red, green, blue (and alpha): after a 40-byte header, else inside it.
  std::vector<std::uint32_t> Masks;
  std::vector<std::uint32_t> Palette;  // 0xRRGGBB
  std::uint32_t ColoursUsed = 0;
  std::int32_t XPerMetre = 2835, YPerMetre = 2835;
  std::uint32_t ColourSpace = 0, Intent = 0;
  // A profile (or a linked profile's file name) placed after the rows;
  // ProfileSize overrides its size field where nonzero.
  std::string Profile;
  std::uint32_t ProfileSize = 0;
  std::string Pixels;  // the rows (or runs) exactly as stored

  std::string Bytes() const {
    std::string Info;
    Le32(Info, static_cast<std::uint32_t>(HeaderSize));
    const std::uint32_t StoredHeight = static_cast<std::uint32_t>(TopDown ? -Height : Height);
    if (HeaderSize == 12) {
      Le16(Info, static_cast<std::uint32_t>(Width));
      Le16(Info, StoredHeight & 0xFFFF);
      Le16(Info, 1);
      Le16(Info, static_cast<std::uint32_t>(Bits));
    } else {
      Le32(Info, static_cast<std::uint32_t>(Width));
      Le32(Info, StoredHeight);
      Le16(Info, 1);
      Le16(Info, static_cast<std::uint32_t>(Bits));
      Le32(Info, Compression);
      Le32(Info, static_cast<std::uint32_t>(Pixels.size()));
      Le32(Info, static_cast<std::uint32_t>(XPerMetre));
      Le32(Info, static_cast<std::uint32_t>(YPerMetre));
      Le32(Info, ColoursUsed);
      Le32(Info, 0);
    }
    std::string Extra;
    if (HeaderSize == 40) {
      for (std::uint32_t M : Masks) Le32(Extra, M);
    } else if (HeaderSize == 52 || HeaderSize == 56) {
      // The masks in the header itself: three in 52 bytes, four in 56.
      for (std::size_t I = 0; I < (HeaderSize == 52 ? 3u : 4u); ++I) Le32(Info, I < Masks.size() ? Masks[I] : 0);
    } else if (HeaderSize >= 108) {
      for (std::size_t I = 0; I < 4; ++I) Le32(Info, I < Masks.size() ? Masks[I] : 0);
      Le32(Info, ColourSpace);
    }
    Info.resize(static_cast<std::size_t>(HeaderSize), '\0');
    for (std::uint32_t C : Palette) {
      Extra += static_cast<char>(C & 0xFF);
      Extra += static_cast<char>(C >> 8 & 0xFF);
      Extra += static_cast<char>(C >> 16 & 0xFF);
      if (HeaderSize != 12) Extra += '\0';
    }
    const std::uint32_t Offset = 14 + static_cast<std::uint32_t>(Info.size() + Extra.size());
    if (HeaderSize >= 124) {
      std::string V5;
      Le32(V5, Intent);
      Le32(V5, Profile.empty() ? 0 : Offset - 14 + static_cast<std::uint32_t>(Pixels.size()));
      Le32(V5, ProfileSize ? ProfileSize : static_cast<std::uint32_t>(Profile.size()));
      Info.replace(108, 12, V5);
    }
    std::string File = "BM";
    Le32(File, Offset + static_cast<std::uint32_t>(Pixels.size() + Profile.size()));
    Le32(File, 0);
    Le32(File, Offset);
    return File + Info + Extra + Pixels + Profile;
  }
};

// Rows of Width values of Bits each, padded to 4 bytes, in the order the
// file stores them; Value(X, Y) is a palette index, or a pixel word (24
// bits: 0xRRGGBB), for row Y from the top.
std::string StoredRows(int Width, int Height, int Bits, bool TopDown,
                       const std::function<std::uint32_t(int, int)>& Value) {
  const std::size_t Stride = static_cast<std::size_t>((Width * Bits + 31) / 32 * 4);
  std::string Rows;
  for (int I = 0; I < Height; ++I) {
    const int Y = TopDown ? I : Height - 1 - I;
    std::string Row(Stride, '\0');
    for (int X = 0; X < Width; ++X) {
      const std::uint32_t V = Value(X, Y);
      if (Bits < 8) {
        const int Bit = X * Bits;
        const auto At = static_cast<std::size_t>(Bit / 8);
        Row[At] = static_cast<char>(static_cast<unsigned char>(Row[At]) | V << (8 - Bits - Bit % 8));
      } else {
        for (int K = 0; K < Bits / 8; ++K)
          Row[static_cast<std::size_t>(X * (Bits / 8) + K)] = static_cast<char>(V >> (8 * K) & 0xFF);
      }
    }
    Rows += Row;
  }
  return Rows;
}

std::vector<std::uint32_t> Colours(int Count) {
  std::vector<std::uint32_t> Palette;
  for (int I = 0; I < Count; ++I)
    Palette.push_back(static_cast<std::uint32_t>((I * 37 + 11) % 256) << 16 |
                      static_cast<std::uint32_t>((I * 91 + 5) % 256) << 8 |
                      static_cast<std::uint32_t>((I * 53 + 200) % 256));
  return Palette;
}

// A source that says it is as long as the whole file but gives only its
// first Keep bytes: a file cut short after its header was checked. It is
// not a TMemorySource, so the decoder reads it one band at a time.
class TShrunkSource : public TPictureHeader::TSource {
 public:
  TShrunkSource(const std::string& Bytes, std::size_t Keep) : Data(Bytes), Kept(Keep) {}
  std::uint64_t Size() const override { return Data.size(); }
  std::size_t ReadAt(std::uint64_t Offset, unsigned char* Buffer, std::size_t Count) override {
    if (Offset >= Kept) return 0;
    const auto Take = static_cast<std::size_t>(std::min<std::uint64_t>(Count, Kept - Offset));
    std::copy_n(Data.data() + Offset, Take, Buffer);
    return Take;
  }

 private:
  const std::string& Data;
  std::size_t Kept;
};

// The rows a decoder writes, in a buffer that starts as Fill, and the
// bands it asked for.
class TBufferTarget : public TRowTarget {
 public:
  TBufferTarget(int Width, int Height, std::uint32_t Fill)
      : W(Width), Pixels(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), Fill) {}
  std::uint32_t* Rows(int Y, int Count) override {
    Asked.emplace_back(Y, Count);
    return Pixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(W);
  }
  int W;
  std::vector<std::uint32_t> Pixels;
  std::vector<std::pair<int, int>> Asked;
};

struct TDecoded {
  TDecodeResult Result;
  TPictureMeta Meta;
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
  std::vector<std::pair<int, int>> Asked;
  std::uint32_t At(int X, int Y) const {
    return Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(X)];
  }
};

// Decodes File as the program does: our header check, then the decoder
// on Threads threads into a picture that starts as Fill (0, as the
// program's fresh pages, unless a test looks for pixels left unwritten).
TDecoded Decode(const std::string& File, int Threads = 1, std::uint32_t Fill = 0,
                TPictureHeader::TSource* Through = nullptr) {
  TDecoded Out;
  TBmpHeader Bmp;
  const auto* Bytes = reinterpret_cast<const unsigned char*>(File.data());
  if (const auto Problem = Bmp.Parse(Bytes, std::min(File.size(), TBmpHeader::PrefixBytes), File.size())) {
    ADD_FAILURE() << "the header check refuses the file: " << *Problem;
    Out.Result.Failure = TDecodeFailure::Damaged;
    return Out;
  }
  TMemorySource Memory(Bytes, File.size());
  TPictureHeader::TSource& Source = Through ? *Through : Memory;
  TPictureHeader Header;
  Header.Width = Bmp.Width;
  Header.Height = Bmp.Height;
  auto Decoder = MakeBmpDecoder(Source, Header, Threads);
  std::optional<TBufferTarget> Target;
  int Applied = 0;
  Out.Result = Decoder->Run(Header, false, Out.Meta, Applied, [&](int W, int H) {
    Target.emplace(W, H, Fill);
    return &*Target;
  });
  if (Target) {
    Out.Width = static_cast<int>(Bmp.Width);
    Out.Height = static_cast<int>(Bmp.Height);
    Out.Pixels = std::move(Target->Pixels);
    Out.Asked = std::move(Target->Asked);
  }
  return Out;
}

class BmpDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Pattern = (std::filesystem::temp_directory_path() / "skewpave-bmp-XXXXXX").string();
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Folder = Pattern;
  }
  void TearDown() override {
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }

  // The picture as netpbm's bmptopnm decodes File.
  std::optional<TReferencePicture> Bmptopnm(const std::string& File) {
    const std::string Tool = FindTool("bmptopnm");
    EXPECT_FALSE(Tool.empty()) << "netpbm's bmptopnm is not installed";
    if (Tool.empty()) return std::nullopt;
    const std::string Path = (Folder / "reference.bmp").string();
    WriteFile(Path, File);
    const auto Pnm = RunTool({Tool, "-quiet", Path});
    EXPECT_TRUE(Pnm) << "bmptopnm could not decode the file";
    if (!Pnm) return std::nullopt;
    auto Picture = ParsePam(*Pnm);
    EXPECT_TRUE(Picture) << "bmptopnm wrote no PNM";
    return Picture;
  }

  // Every pixel of Ours against bmptopnm's decode of Reference (Ours'
  // own file unless given); Skipped pixels must be 0 instead.
  void ExpectLikeBmptopnm(const TDecoded& Ours, const std::string& Reference,
                          const std::function<bool(int, int)>& Skipped = nullptr) {
    const auto Ref = Bmptopnm(Reference);
    ASSERT_TRUE(Ref);
    ASSERT_EQ(Ref->Width, Ours.Width);
    ASSERT_EQ(Ref->Height, Ours.Height);
    int Wrong = 0;
    for (int Y = 0; Y < Ours.Height; ++Y)
      for (int X = 0; X < Ours.Width; ++X) {
        const std::uint32_t Want = Skipped && Skipped(X, Y) ? 0u : Ref->Argb(X, Y);
        if (Ours.At(X, Y) != Want && ++Wrong <= 5)
          ADD_FAILURE() << "pixel " << X << "," << Y << ": " << std::hex << Ours.At(X, Y) << " for " << Want;
      }
    EXPECT_EQ(Wrong, 0);
  }

  std::filesystem::path Folder;
};

std::uint32_t Pattern(int X, int Y) {
  return static_cast<std::uint32_t>(X * 13 % 256) << 16 | static_cast<std::uint32_t>(Y * 29 % 256) << 8 |
         static_cast<std::uint32_t>((X + Y) * 7 % 256);
}

TBmpFile Indexed(int HeaderSize, int Bits, int Width, int Height, bool TopDown = false) {
  TBmpFile F;
  F.HeaderSize = HeaderSize;
  F.Bits = Bits;
  F.Width = Width;
  F.Height = Height;
  F.TopDown = TopDown;
  F.Palette = Colours(1 << Bits);
  F.Pixels = StoredRows(Width, Height, Bits, TopDown, [Bits](int X, int Y) {
    return static_cast<std::uint32_t>(X / 2 + Y * 5 + X * Y) % (1u << Bits);
  });
  return F;
}

TBmpFile Direct(int HeaderSize, int Bits, int Width, int Height, bool TopDown = false) {
  TBmpFile F;
  F.HeaderSize = HeaderSize;
  F.Bits = Bits;
  F.Width = Width;
  F.Height = Height;
  F.TopDown = TopDown;
  // At 32 bits the unused top byte is set: it is no alpha.
  F.Pixels = StoredRows(Width, Height, Bits, TopDown, [Bits](int X, int Y) {
    return Pattern(X, Y) | (Bits == 32 ? static_cast<std::uint32_t>(X * 40 + Y) % 256 << 24 : 0u);
  });
  return F;
}

// Run-length data: a run of Count, an escape (0, Code) and raw bytes.
std::string Repeat(int Count, int Value) { return {static_cast<char>(Count), static_cast<char>(Value)}; }
std::string Escape(int Code) { return {'\0', static_cast<char>(Code)}; }
const std::string EndOfRow = Escape(0), EndOfPicture = Escape(1);

TBmpFile Runs(int Bits, int Width, int Height, std::string Data) {
  TBmpFile F;
  F.Bits = Bits;
  F.Compression = Bits == 8 ? 1 : 2;
  F.Width = Width;
  F.Height = Height;
  F.Palette = Colours(1 << Bits);
  F.Pixels = std::move(Data);
  return F;
}

struct TReferenceCase {
  const char* Name;
  TBmpFile File;
};

// Everything bmptopnm decodes as the format defines it: palettes of each
// depth, 24 and 32 bits without masks, every header, both row orders,
// run-length data without moves. Pictures are small and of odd widths so
// that rows end inside a byte and are padded.
TEST_F(BmpDecodeTest, DecodesAsBmptopnmDoes) {
  const TReferenceCase Cases[] = {
      {"1 bit", Indexed(40, 1, 13, 5)},
      {"2 bits", Indexed(40, 2, 11, 4)},
      {"4 bits", Indexed(40, 4, 13, 5)},
      {"8 bits", Indexed(40, 8, 13, 5)},
      {"8 bits, top-down", Indexed(40, 8, 13, 5, true)},
      {"24 bits", Direct(40, 24, 13, 5)},
      {"24 bits, top-down", Direct(40, 24, 13, 5, true)},
      {"32 bits, unused byte set", Direct(40, 32, 13, 5)},
      {"32 bits, top-down", Direct(40, 32, 7, 3, true)},
      {"core header, 1 bit", Indexed(12, 1, 13, 5)},
      {"core header, 8 bits", Indexed(12, 8, 13, 5)},
      {"core header, 24 bits", Direct(12, 24, 13, 5)},
      {"OS/2 2 header, 8 bits", Indexed(64, 8, 13, 5)},
      {"version 4 header, 4 bits", Indexed(108, 4, 9, 3)},
      {"version 5 header, 24 bits", Direct(124, 24, 13, 5, true)},
      {"RLE8 runs and literals", Runs(8, 7, 3,
                                      Repeat(3, 1) + Escape(4) + "\x02\x03\x04\x05"s + EndOfRow + Escape(3) +
                                          "\x06\x07\x08\0"s + Repeat(4, 9) + EndOfRow + Repeat(7, 200) + EndOfPicture)},
      {"RLE4 runs and literals, odd width", Runs(4, 7, 2,
                                                 Repeat(3, 0x12) + Escape(4) + "\x34\x56"s + EndOfRow + Escape(5) +
                                                     "\x78\x9A\xB0\0"s + Repeat(2, 0xCD) + EndOfPicture)},
  };
  for (const TReferenceCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string File = Case.File.Bytes();
    const TDecoded Ours = Decode(File);
    ASSERT_TRUE(Ours.Result.Ok());
    EXPECT_EQ(Ours.Result.Warning, TDecodeWarning::None);
    EXPECT_EQ(Ours.Asked, (std::vector<std::pair<int, int>>{{0, Case.File.Height}}));
    // bmptopnm does not read OS/2 2 headers; their first 40 bytes are a
    // Windows 3 header's, which it reads.
    TBmpFile Reference = Case.File;
    if (Reference.HeaderSize == 64) Reference.HeaderSize = 40;
    ExpectLikeBmptopnm(Ours, Reference.Bytes());
  }
}

// A large picture is split into bands decoded on threads of their own,
// each reading its own rows; the result is the same picture, and every
// pixel is written (the target starts as a value no pixel has).
TEST_F(BmpDecodeTest, DecodesBandsOnSeveralThreadsAsBmptopnmDoes) {
  const TReferenceCase Cases[] = {
      {"24 bits, bottom-up", Direct(40, 24, 1001, 600)},
      {"32 bits, top-down", Direct(40, 32, 999, 601, true)},
      {"8 bits, bottom-up", Indexed(40, 8, 1003, 599)},
  };
  for (const TReferenceCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string File = Case.File.Bytes();
    for (int Threads : {1, 4, 7}) {
      SCOPED_TRACE(Threads);
      const TDecoded Ours = Decode(File, Threads, 0x12345678u);
      ASSERT_TRUE(Ours.Result.Ok());
      EXPECT_EQ(Ours.Result.Warning, TDecodeWarning::None);
      EXPECT_EQ(Ours.Asked.size(), 1u);
      ExpectLikeBmptopnm(Ours, File);
    }
  }
}

// One field of a pixel word scaled to 8 bits as the field defines it:
// its value over its largest value, times 255, to the nearest.
std::uint32_t FieldByHand(std::uint32_t Word, std::uint32_t Mask) {
  if (Mask == 0) return 255;
  while ((Mask & 1) == 0) {
    Mask >>= 1;
    Word >>= 1;
  }
  return static_cast<std::uint32_t>(std::lround(static_cast<double>(Word & Mask) * 255.0 / Mask));
}

struct TFieldsCase {
  const char* Name;
  int HeaderSize;
  int Bits;
  std::uint32_t Compression;
  std::vector<std::uint32_t> Masks;    // as the file holds them; none: the default ones
  std::vector<std::uint32_t> Implied;  // red, green, blue, alpha as they act
  // Pixel words with the pixel each gives, worked out by hand.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Known;
};

// Bit fields of every width, scaled over the full range: a 5-bit 31 is
// 255, not 248. bmptopnm is no reference here: it truncates (a 5-bit 3
// gives it 24, not 25) and misreads masks other than 5-5-5, so the values
// are worked out by hand from the fields, and a sweep of words is checked
// against the fields' definition.
TEST_F(BmpDecodeTest, ScalesBitFieldsOverTheirFullRange) {
  const TFieldsCase Cases[] = {
      {"16 bits without masks: 5-5-5",
       40,
       16,
       0,
       {},
       {0x7C00, 0x03E0, 0x001F, 0},
       {{0x7FFF, 0xFFFFFFFF}, {0x0C63, 0xFF191919}, {0x8000, 0xFF000000}}},
      {"5-6-5",
       40,
       16,
       3,
       {0xF800, 0x07E0, 0x001F},
       {0xF800, 0x07E0, 0x001F, 0},
       {{0xFFFF, 0xFFFFFFFF}, {0x0821, 0xFF080408}}},
      {"4-4-4-4 with alpha",
       124,
       16,
       3,
       {0x0F00, 0x00F0, 0x000F, 0xF000},
       {0x0F00, 0x00F0, 0x000F, 0xF000},
       {{0x7F3C, 0x77FF33CC}, {0x0000, 0x00000000}}},
      {"5-5-5-1 with alpha",
       124,
       16,
       3,
       {0x7C00, 0x03E0, 0x001F, 0x8000},
       {0x7C00, 0x03E0, 0x001F, 0x8000},
       {{0x7FFF, 0x00FFFFFF}, {0x8000, 0xFF000000}}},
      {"1-9-2-4",
       124,
       16,
       3,
       {0x8000, 0x7FC0, 0x0030, 0x000F},
       {0x8000, 0x7FC0, 0x0030, 0x000F},
       {{0xC018, 0x88FF8055}}},
      {"3-10-3", 40, 16, 3, {0xE000, 0x1FF8, 0x0007}, {0xE000, 0x1FF8, 0x0007, 0}, {{0xBFFA, 0xFFB6FF49}}},
      {"32 bits without masks: 8-8-8, top byte unused",
       40,
       32,
       0,
       {},
       {0xFF0000, 0xFF00, 0xFF, 0},
       {{0x80123456, 0xFF123456}}},
      {"8-8-8-8 with alpha",
       124,
       32,
       3,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       {{0x80123456, 0x80123456}}},
      {"10-10-10-2: red is not black",
       124,
       32,
       3,
       {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
       {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
       {{0x7FF80000, 0x55FF8000}}},
      {"11-11-10",
       40,
       32,
       3,
       {0xFFE00000, 0x001FFC00, 0x000003FF},
       {0xFFE00000, 0x001FFC00, 0x000003FF, 0},
       {{0xD34003FF, 0xFFD300FF}}},
      {"7-18-7: a field wider than 16 bits",
       40,
       32,
       3,
       {0xFE000000, 0x01FFFF80, 0x0000007F},
       {0xFE000000, 0x01FFFF80, 0x0000007F, 0},
       {{0xFF000040, 0xFFFF8081}}},
      {"alpha bit fields, colours in an odd order",
       40,
       32,
       6,
       {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
       {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
       {{0x11223344, 0x11443322}}},
      {"52-byte header, its masks inside it",
       52,
       32,
       3,
       {0x0000FF00, 0x00FF0000, 0xFF000000},
       {0x0000FF00, 0x00FF0000, 0xFF000000, 0},
       {{0x123456AB, 0xFF563412}}},
      {"56-byte header, its masks and the alpha mask inside it",
       56,
       32,
       3,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       {{0x80123456, 0x80123456}}},
      {"version 4 header, blue-green-red from the top",
       108,
       32,
       3,
       {0x0000FF00, 0x00FF0000, 0xFF000000},
       {0x0000FF00, 0x00FF0000, 0xFF000000, 0},
       {{0x123456AB, 0xFF563412}}},
  };
  for (const TFieldsCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<std::uint32_t> Words;
    for (const auto& [Word, Pixel] : Case.Known) Words.push_back(Word);
    const std::uint32_t Full = Case.Bits == 16 ? 0xFFFF : 0xFFFFFFFF;
    for (std::uint32_t I = 0; I < 61; ++I) Words.push_back((I * 0x9E3779B9u ^ I << 7) & Full);
    Words.push_back(Full);
    const int W = static_cast<int>(Words.size());
    TBmpFile F;
    F.HeaderSize = Case.HeaderSize;
    F.Bits = Case.Bits;
    F.Compression = Case.Compression;
    F.Masks = Case.Masks;
    F.Width = W;
    F.Height = 1;
    F.Pixels = StoredRows(W, 1, Case.Bits, false, [&](int X, int) { return Words[static_cast<std::size_t>(X)]; });
    const TDecoded Ours = Decode(F.Bytes());
    ASSERT_TRUE(Ours.Result.Ok());
    for (std::size_t I = 0; I < Case.Known.size(); ++I)
      EXPECT_EQ(Ours.At(static_cast<int>(I), 0), Case.Known[I].second) << std::hex << "word " << Case.Known[I].first;
    for (int X = 0; X < W; ++X) {
      const std::uint32_t Word = Words[static_cast<std::size_t>(X)];
      const std::uint32_t Want = FieldByHand(Word, Case.Implied[3]) << 24 | FieldByHand(Word, Case.Implied[0]) << 16 |
                                 FieldByHand(Word, Case.Implied[1]) << 8 | FieldByHand(Word, Case.Implied[2]);
      EXPECT_EQ(Ours.At(X, 0), Want) << std::hex << "word " << Word;
    }
  }
}

// Moves, early row ends and an early end of the picture skip pixels: they
// stay 0, transparent black, and every other pixel is what the same
// picture stored without compression gives bmptopnm (which refuses moves).
TEST_F(BmpDecodeTest, RunsLeaveThePixelsTheySkipTransparent) {
  struct TCase {
    const char* Name;
    TBmpFile File;
    // Palette indices, top row first; -1 where the data skips the pixel.
    std::vector<int> Indices;
  };
  const auto Move = [](int Right, int Up) {
    return Escape(2) + std::string{static_cast<char>(Right), static_cast<char>(Up)};
  };
  const TCase Cases[] = {
      {"RLE8",
       Runs(8, 8, 4,
            Repeat(3, 1) + Escape(3) + "\x02\x03\x04\0"s + EndOfRow + Move(2, 1) + Repeat(4, 5) + EndOfRow +
                Repeat(2, 7) + EndOfPicture),
       {7,  7,  -1, -1, -1, -1, -1, -1,  //
        -1, -1, 5,  5,  5,  5,  -1, -1,  //
        -1, -1, -1, -1, -1, -1, -1, -1,  //
        1,  1,  1,  2,  3,  4,  -1, -1}},
      {"RLE4",
       Runs(4, 9, 4,
            Repeat(5, 0x12) + Escape(3) + "\x34\x50"s + EndOfRow + Move(3, 1) + Repeat(4, 0x67) + EndOfRow + Escape(5) +
                "\x89\xAB\xC0\0"s + EndOfPicture),
       {8,  9,  10, 11, 12, -1, -1, -1, -1,  //
        -1, -1, -1, 6,  7,  6,  7,  -1, -1,  //
        -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
        1,  2,  1,  2,  1,  3,  4,  5,  -1}},
      {"a move within the row, and past the top",
       Runs(8, 5, 2, Repeat(1, 3) + Move(2, 0) + Repeat(1, 4) + Move(0, 9) + Repeat(5, 6)),
       {-1, -1, -1, -1, -1,  //
        3, -1, -1, 4, -1}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const int W = Case.File.Width, H = Case.File.Height;
    const auto Index = [&](int X, int Y) { return Case.Indices[static_cast<std::size_t>(Y * W + X)]; };
    const TDecoded Ours = Decode(Case.File.Bytes());
    ASSERT_TRUE(Ours.Result.Ok());
    EXPECT_EQ(Ours.Result.Warning, TDecodeWarning::None);
    TBmpFile Plain = Case.File;
    Plain.Compression = 0;
    Plain.Pixels = StoredRows(W, H, Plain.Bits, false,
                              [&](int X, int Y) { return static_cast<std::uint32_t>(std::max(0, Index(X, Y))); });
    ExpectLikeBmptopnm(Ours, Plain.Bytes(), [&](int X, int Y) { return Index(X, Y) < 0; });
  }
}

// Run-length data that is damaged has one reading: what the runs describe
// is drawn, clipped to the picture, pixels they never reach stay 0, and
// the damage is told by a warning. The same file gives the same picture.
TEST_F(BmpDecodeTest, DecodesDamagedRunsOneWayWithAWarning) {
  struct TCase {
    const char* Name;
    int Bits;
    std::string Data;          // of a 6 x 2 picture, bottom row first
    std::vector<int> Indices;  // top row first; -1: left 0
    TDecodeWarning Warning;
  };
  const TCase Cases[] = {
      {"the data ends early",
       8,
       "\x06\x05\0\0\x02\x07"s,
       {7, 7, -1, -1, -1, -1, 5, 5, 5, 5, 5, 5},
       TDecodeWarning::Truncated},
      {"the data ends inside a pair",
       8,
       "\x06\x05\x03"s,
       {-1, -1, -1, -1, -1, -1, 5, 5, 5, 5, 5, 5},
       TDecodeWarning::Truncated},
      {"a literal cut short",
       8,
       "\0\x05\x01\x02"s,
       {-1, -1, -1, -1, -1, -1, 1, 2, -1, -1, -1, -1},
       TDecodeWarning::Truncated},
      {"a literal's padding missing",
       8,
       "\0\x03\x01\x02\x03"s,
       {-1, -1, -1, -1, -1, -1, 1, 2, 3, -1, -1, -1},
       TDecodeWarning::Truncated},
      {"a move cut short",
       8,
       "\x01\x04\0\x02\x01"s,
       {-1, -1, -1, -1, -1, -1, 4, -1, -1, -1, -1, -1},
       TDecodeWarning::Truncated},
      {"a run longer than the row",
       8,
       "\xFF\x03\0\0\0\1"s,
       {-1, -1, -1, -1, -1, -1, 3, 3, 3, 3, 3, 3},
       TDecodeWarning::Corrupt},
      {"a literal longer than the row",
       8,
       "\0\x08\x01\x02\x03\x04\x05\x06\x07\x08\0\1"s,
       {-1, -1, -1, -1, -1, -1, 1, 2, 3, 4, 5, 6},
       TDecodeWarning::Corrupt},
      {"a run past a move to the row's end",
       8,
       "\0\x02\x06\0\x02\x09\0\1"s,
       {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       TDecodeWarning::Corrupt},
      {"no end of the picture",
       8,
       "\x06\x02\0\0\x06\x02"s,
       {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
       TDecodeWarning::Truncated},
      {"an RLE4 run longer than the row",
       4,
       "\x09\x12\0\1"s,
       {-1, -1, -1, -1, -1, -1, 1, 2, 1, 2, 1, 2},
       TDecodeWarning::Corrupt},
      {"an RLE4 literal cut short",
       4,
       "\0\x07\x12"s,
       {-1, -1, -1, -1, -1, -1, 1, 2, -1, -1, -1, -1},
       TDecodeWarning::Truncated},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TBmpFile F = Runs(Case.Bits, 6, 2, Case.Data);
    const std::string File = F.Bytes();
    const TDecoded First = Decode(File), Second = Decode(File);
    ASSERT_TRUE(First.Result.Ok());
    EXPECT_EQ(First.Result.Warning, Case.Warning);
    EXPECT_EQ(First.Pixels, Second.Pixels);
    for (int Y = 0; Y < 2; ++Y)
      for (int X = 0; X < 6; ++X) {
        const int I = Case.Indices[static_cast<std::size_t>(Y * 6 + X)];
        EXPECT_EQ(First.At(X, Y), I < 0 ? 0u : 0xFF000000u | F.Palette[static_cast<std::size_t>(I)]) << X << "," << Y;
      }
  }
}

// Whatever the run-length data holds, the decode ends, stays within the
// picture and the file (the sanitizers watch), and gives the same pixels
// every time: every byte of a valid file's data changed, and the data cut
// at every length.
TEST_F(BmpDecodeTest, SurvivesEveryChangeToRunLengthData) {
  const TBmpFile Files[] = {
      Runs(8, 9, 5,
           Repeat(3, 1) + Escape(3) + "\x02\x03\x04\0"s + EndOfRow + Escape(2) + "\x02\x01"s + Repeat(9, 5) + EndOfRow +
               Repeat(2, 7) + EndOfPicture),
      Runs(4, 9, 5,
           Repeat(5, 0x12) + Escape(3) + "\x34\x50"s + EndOfRow + Escape(2) + "\x03\x01"s + Escape(5) +
               "\x89\xAB\xC0\0"s + EndOfPicture),
  };
  for (const TBmpFile& F : Files) {
    SCOPED_TRACE(F.Bits);
    const std::string File = F.Bytes();
    const std::size_t DataAt = File.size() - F.Pixels.size();
    for (std::size_t At = DataAt; At < File.size(); ++At)
      for (const int Byte : {0x00, 0x01, 0x02, 0x03, 0x7F, 0xFF}) {
        std::string Changed = File;
        Changed[At] = static_cast<char>(Byte);
        const TDecoded Ours = Decode(Changed);
        ASSERT_TRUE(Ours.Result.Ok()) << "byte " << At << " set to " << Byte;
        EXPECT_EQ(Decode(Changed).Pixels, Ours.Pixels);
      }
    for (std::size_t Keep = DataAt + 1; Keep < File.size(); ++Keep) {
      const TDecoded Ours = Decode(File.substr(0, Keep));
      ASSERT_TRUE(Ours.Result.Ok()) << Keep << " bytes";
      EXPECT_NE(Ours.Result.Warning, TDecodeWarning::None) << Keep << " bytes";
    }
  }
}

// An OS/2 file whose palette is shorter than 256 colours says so only by
// where its rows begin: it decodes as the same picture with the full
// palette does, and the file must still hold every row.
TEST_F(BmpDecodeTest, ShortCorePaletteEndsWhereTheRowsBegin) {
  TBmpFile Short = Indexed(12, 8, 13, 5);
  Short.Palette = Colours(5);
  Short.Pixels = StoredRows(13, 5, 8, false, [](int X, int Y) { return static_cast<std::uint32_t>(X + Y) % 5; });
  TBmpFile Full = Short;
  Full.Palette = Colours(256);
  const std::string File = Short.Bytes();

  TBmpHeader Header;
  ASSERT_FALSE(Header.Parse(reinterpret_cast<const unsigned char*>(File.data()), File.size(), File.size()));
  EXPECT_EQ(Header.Colours, 5u);
  const TDecoded Ours = Decode(File);
  ASSERT_TRUE(Ours.Result.Ok());
  EXPECT_EQ(Ours.Result.Warning, TDecodeWarning::None);
  ExpectLikeBmptopnm(Ours, Full.Bytes());

  const std::string Cut = File.substr(0, File.size() - 1);
  EXPECT_EQ(Header.Parse(reinterpret_cast<const unsigned char*>(Cut.data()), Cut.size(), Cut.size()),
            "truncated: the pixel data has 79 of 80 bytes");
}

// Indices past the palette's end show opaque black, with a warning.
TEST_F(BmpDecodeTest, IndicesBeyondThePaletteAreOpaqueBlack) {
  struct TCase {
    const char* Name;
    TBmpFile File;
  };
  const auto Short = [](int Bits, std::uint32_t Compression, std::string Pixels) {
    TBmpFile F;
    F.Bits = Bits;
    F.Compression = Compression;
    F.Width = 6;
    F.Height = 1;
    F.Palette = Colours(3);
    F.ColoursUsed = 3;
    F.Pixels = std::move(Pixels);
    return F;
  };
  const auto Rows = [](int Bits) {
    return StoredRows(6, 1, Bits, false, [](int X, int) { return static_cast<std::uint32_t>(X); });
  };
  const TCase Cases[] = {
      {"8 bits", Short(8, 0, Rows(8))},
      {"4 bits", Short(4, 0, Rows(4))},
      {"RLE8", Short(8, 1, Escape(6) + "\0\x01\x02\x03\x04\x05"s + EndOfPicture)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TDecoded Ours = Decode(Case.File.Bytes());
    ASSERT_TRUE(Ours.Result.Ok());
    EXPECT_EQ(Ours.Result.Warning, TDecodeWarning::PaletteIndex);
    for (int X = 0; X < 6; ++X)
      EXPECT_EQ(Ours.At(X, 0), X < 3 ? 0xFF000000u | Case.File.Palette[static_cast<std::size_t>(X)] : 0xFF000000u) << X;
  }
}

// A file that loses its end after the check (the file shrank on disk)
// leaves the rows it lacks transparent black, on one thread or several;
// no pixel is left as the target started.
TEST_F(BmpDecodeTest, RowsAFileLosesAreWrittenAsTransparentBlack) {
  const TBmpFile F = Direct(40, 24, 700, 500);
  const std::string File = F.Bytes();
  const std::size_t Stride = 700 * 3;
  const std::size_t DataAt = File.size() - F.Pixels.size();
  const int Kept = 321;  // whole rows, bottom up, and a part of the next
  TShrunkSource Source(File, DataAt + Kept * Stride + 100);
  const auto Ref = Bmptopnm(File);
  ASSERT_TRUE(Ref);
  for (int Threads : {1, 4}) {
    SCOPED_TRACE(Threads);
    const TDecoded Ours = Decode(File, Threads, 0xDEADBEEFu, &Source);
    ASSERT_TRUE(Ours.Result.Ok());
    EXPECT_EQ(Ours.Result.Warning, TDecodeWarning::Truncated);
    int Wrong = 0;
    for (int Y = 0; Y < 500; ++Y)
      for (int X = 0; X < 700; ++X) {
        const std::uint32_t Want = Y >= 500 - Kept ? Ref->Argb(X, Y) : 0u;
        if (Ours.At(X, Y) != Want) ++Wrong;
      }
    EXPECT_EQ(Wrong, 0);
  }
}

// What the header says beside the pixels: resolution, sRGB by name with
// its intent in PNG's numbers, an embedded profile's bytes as they are.
TEST_F(BmpDecodeTest, ReadsResolutionColourSpaceAndProfile) {
  // The least a profile must hold to be kept: its size, 'acsp', no tags.
  std::string Icc(132, '\0');
  Icc[3] = static_cast<char>(132);
  Icc.replace(36, 4, "acsp");
  for (std::size_t I = 40; I < 128; ++I) Icc[I] = static_cast<char>(I * 7);

  struct TCase {
    const char* Name;
    int HeaderSize;
    std::int32_t PerMetre;
    std::uint32_t Space, Intent;
    std::string Profile;
    std::uint32_t ProfileSize;
    double Dpi;
    bool Srgb;
    int SrgbIntent;
    bool KeepsProfile;
  };
  const std::uint32_t Srgb = 0x73524742, Windows = 0x57696E20, Embedded = 0x4D424544, Linked = 0x4C494E4B;
  const TCase Cases[] = {
      {"2835 per metre", 40, 2835, 0, 0, "", 0, 72.009, false, 0, false},
      {"no resolution", 40, 0, 0, 0, "", 0, 0, false, 0, false},
      {"negative resolution", 40, -2835, 0, 0, "", 0, 0, false, 0, false},
      {"OS/2 2 header", 64, 3780, 0, 0, "", 0, 96.012, false, 0, false},
      {"sRGB for pictures", 124, 2835, Srgb, 4, "", 0, 72.009, true, 0, false},
      {"sRGB for graphics", 124, 2835, Srgb, 2, "", 0, 72.009, true, 1, false},
      {"sRGB for business", 124, 2835, Srgb, 1, "", 0, 72.009, true, 2, false},
      {"sRGB, absolute colorimetric", 124, 2835, Srgb, 8, "", 0, 72.009, true, 3, false},
      {"the Windows colour space", 124, 2835, Windows, 2, "", 0, 72.009, true, 1, false},
      {"sRGB in a version 4 header", 108, 2835, Srgb, 0, "", 0, 72.009, true, 0, false},
      {"embedded profile", 124, 2835, Embedded, 4, Icc, 0, 72.009, false, 0, true},
      {"embedded profile past the file's end", 124, 2835, Embedded, 4, Icc, 133, 72.009, false, 0, false},
      {"linked profile", 124, 2835, Linked, 4, "C:\\profile.icc\0"s, 0, 72.009, false, 0, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TBmpFile F = Direct(Case.HeaderSize, 24, 3, 2);
    F.XPerMetre = F.YPerMetre = Case.PerMetre;
    F.ColourSpace = Case.Space;
    F.Intent = Case.Intent;
    F.Profile = Case.Profile;
    F.ProfileSize = Case.ProfileSize;
    const TDecoded Ours = Decode(F.Bytes());
    ASSERT_TRUE(Ours.Result.Ok());
    EXPECT_EQ(Ours.Result.Warning, TDecodeWarning::None);
    EXPECT_NEAR(Ours.Meta.XDpi, Case.Dpi, 0.001);
    EXPECT_NEAR(Ours.Meta.YDpi, Case.Dpi, 0.001);
    EXPECT_EQ(Ours.Meta.Srgb, Case.Srgb);
    EXPECT_EQ(Ours.Meta.SrgbIntent, Case.SrgbIntent);
    EXPECT_EQ(Ours.Meta.Orientation, 1);
    EXPECT_EQ(std::string(Ours.Meta.Profile.begin(), Ours.Meta.Profile.end()), Case.KeepsProfile ? Icc : "");
  }

  // A profile larger than any kept is not read, however much the file holds.
  TBmpFile Large = Direct(124, 24, 3, 2);
  Large.ColourSpace = Embedded;
  Large.Profile = std::string(TPictureMeta::MaxProfileBytes + 1, '\x11');
  const std::string File = Large.Bytes();
  TMemorySource Source(reinterpret_cast<const unsigned char*>(File.data()), File.size());
  TPictureHeader Header;
  Header.Width = 3;
  Header.Height = 2;
  TPictureMeta Meta;
  ASSERT_TRUE(MakeBmpDecoder(Source, Header, 1)->Start(Meta).Ok());
  EXPECT_TRUE(Meta.Profile.empty());
}

// The decoder checks the header again and refuses, with a code, what the
// program's check would refuse, or a size other than the one it was told.
TEST_F(BmpDecodeTest, RefusesWithCodes) {
  const std::string Good = Direct(40, 24, 5, 3).Bytes();
  std::string Deep = Good, Planes = Good;
  Deep[28] = 7;
  Planes[26] = 2;
  struct TCase {
    const char* Name;
    std::string File;
    std::int64_t Width, Height;
    TDecodeFailure Failure;
  };
  const TCase Cases[] = {
      {"a size other than the check's", Good, 5, 4, TDecodeFailure::SizeDiffers},
      {"rows cut short", Good.substr(0, Good.size() - 1), 5, 3, TDecodeFailure::Truncated},
      {"7 bits a pixel", Deep, 5, 3, TDecodeFailure::Unsupported},
      {"two planes", Planes, 5, 3, TDecodeFailure::Damaged},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TMemorySource Source(reinterpret_cast<const unsigned char*>(Case.File.data()), Case.File.size());
    TPictureHeader Header;
    Header.Width = Case.Width;
    Header.Height = Case.Height;
    TPictureMeta Meta;
    const TDecodeResult Result = MakeBmpDecoder(Source, Header, 1)->Start(Meta);
    EXPECT_EQ(Result.Failure, Case.Failure);
    if (Case.Failure == TDecodeFailure::SizeDiffers) {
      EXPECT_EQ(Result.Width, 5);
      EXPECT_EQ(Result.Height, 3);
    }
  }
}

}  // namespace
}  // namespace skewpave
