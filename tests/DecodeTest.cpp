// What every decode shares: the orientations, the EXIF facts, the checks
// of an ICC profile.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/Exif.h"
#include "decode/IccProfile.h"
#include "decode/Orientation.h"
#include "decode/PictureSource.h"
#include "tests/support/Bytes.h"
#include "tests/support/TestPictures.h"

namespace skewpave {
namespace {

// A target over a vector, counting what it was asked for.
class TVectorTarget : public TRowTarget {
 public:
  TVectorTarget(int Width, int Height) : W(Width), Pixels(static_cast<std::size_t>(Width * Height), 0xDEADBEEFu) {}
  std::uint32_t* Rows(int Y, int) override {
    ++Asked;
    return Pixels.data() + static_cast<std::size_t>(Y * W);
  }
  int W;
  std::vector<std::uint32_t> Pixels;
  int Asked = 0;
};

// The stored picture  a b c      (3 x 2)
//                     d e f
// and how each orientation shows it, as the EXIF standard draws them.
struct TShown {
  int Orientation, Width;
  std::string Rows;
};
const TShown Shown[] = {
    {1, 3, "abcdef"}, {2, 3, "cbafed"}, {3, 3, "fedcba"}, {4, 3, "defabc"},
    {5, 2, "adbecf"}, {6, 2, "daebfc"}, {7, 2, "fcebda"}, {8, 2, "cfbead"},
};

TEST(Orientation, EachOfTheEightShowsThePictureAsTheStandardDrawsIt) {
  for (const bool Whole : {false, true}) {
    for (const TShown& Case : Shown) {
      SCOPED_TRACE(testing::Message() << "orientation " << Case.Orientation << (Whole ? ", whole" : ", by rows"));
      TVectorTarget Target(Case.Width, 6 / Case.Width);
      TOrientedTarget Oriented(Target, 3, 2, Case.Orientation);
      if (Whole) {
        std::uint32_t* All = Oriented.Rows(0, 2);
        // As stored, the target's own rows are handed out; turned, a
        // picture of the adapter's own, which must start cleared.
        if (Case.Orientation != 1) {
          for (int I = 0; I < 6; ++I) EXPECT_EQ(All[I], 0u) << "a whole picture starts cleared";
        }
        for (int I = 0; I < 6; ++I) All[I] = static_cast<std::uint32_t>('a' + I);
      } else {
        for (int Y = 0; Y < 2; ++Y) {
          std::uint32_t* Row = Oriented.Rows(Y, 1);
          for (int X = 0; X < 3; ++X) Row[X] = static_cast<std::uint32_t>('a' + 3 * Y + X);
        }
      }
      Oriented.Finish();
      std::string Got;
      for (const std::uint32_t P : Target.Pixels) Got += static_cast<char>(P);
      EXPECT_EQ(Got, Case.Rows);
    }
  }
}

// A target of 64-bit pixels, which are asked for as wide rows only.
class TWideVectorTarget : public TRowTarget {
 public:
  TWideVectorTarget(int Width, int Height)
      : W(Width), Pixels(static_cast<std::size_t>(Width * Height), 0xDEADBEEFDEADBEEFull) {}
  std::uint32_t* Rows(int, int) override {
    ADD_FAILURE() << "32-bit rows asked of a wide picture";
    return nullptr;
  }
  std::uint64_t* WideRows(int Y, int) override { return Pixels.data() + static_cast<std::size_t>(Y * W); }
  int W;
  std::vector<std::uint64_t> Pixels;
};

// The stored letter I ('a' + I) as a 64-bit pixel whose every 16-bit
// channel is its own, so that a pixel cut to 32 bits or moved by half a
// pixel shows.
std::uint64_t WideLetter(int I) {
  const auto L = static_cast<std::uint64_t>('a' + I);
  return (0xA100 | L) << 48 | (0xB200 | L) << 32 | (0xC300 | L) << 16 | (0xD400 | L);
}

// Wide pixels are turned as 32-bit ones are, whole or by rows.
TEST(Orientation, EachOfTheEightTurnsWidePixelsAlike) {
  for (const bool Whole : {false, true}) {
    for (const TShown& Case : Shown) {
      SCOPED_TRACE(testing::Message() << "orientation " << Case.Orientation << (Whole ? ", whole" : ", by rows"));
      TWideVectorTarget Target(Case.Width, 6 / Case.Width);
      TOrientedTarget Oriented(Target, 3, 2, Case.Orientation, true);
      EXPECT_EQ(Oriented.Rows(0, 1), nullptr) << "no 32-bit rows of a wide picture";
      if (Whole) {
        std::uint64_t* All = Oriented.WideRows(0, 2);
        ASSERT_NE(All, nullptr);
        for (int I = 0; I < 6; ++I) EXPECT_EQ(All[I], Case.Orientation == 1 ? 0xDEADBEEFDEADBEEFull : 0u);
        for (int I = 0; I < 6; ++I) All[I] = WideLetter(I);
      } else {
        for (int Y = 0; Y < 2; ++Y) {
          std::uint64_t* Row = Oriented.WideRows(Y, 1);
          ASSERT_NE(Row, nullptr);
          for (int X = 0; X < 3; ++X) Row[X] = WideLetter(3 * Y + X);
        }
      }
      Oriented.Finish();
      std::vector<std::uint64_t> Want;
      for (const char C : Case.Rows) Want.push_back(WideLetter(C - 'a'));
      EXPECT_EQ(Target.Pixels, Want);
    }
  }
}

TEST(Orientation, AsStoredHandsEveryBandStraightThrough) {
  TVectorTarget Target(3, 2);
  TOrientedTarget Oriented(Target, 3, 2, 1);
  EXPECT_EQ(Oriented.Rows(1, 1), Target.Pixels.data() + 3);
  EXPECT_EQ(Target.Asked, 1);
}

// An EXIF block of one directory: Orientation, and the resolution as
// rationals with its unit.
std::string ExifBlock(bool Little, int Orientation, std::uint32_t XNum, std::uint32_t Den, int Unit) {
  std::string B = Little ? std::string("II\x2A\0", 4) : std::string("MM\0\x2A", 4);
  const auto U16 = [&](std::uint32_t V) {
    if (Little) {
      B += static_cast<char>(V & 0xFF);
      B += static_cast<char>(V >> 8);
    } else {
      B += static_cast<char>(V >> 8);
      B += static_cast<char>(V & 0xFF);
    }
  };
  const auto U32 = [&](std::uint32_t V) {
    if (Little) {
      U16(V & 0xFFFF);
      U16(V >> 16);
    } else {
      U16(V >> 16);
      U16(V & 0xFFFF);
    }
  };
  U32(8);
  U16(4);
  const std::uint32_t Data = 8 + 2 + 4 * 12 + 4;
  U16(0x0112), U16(3), U32(1), U16(static_cast<std::uint32_t>(Orientation)), U16(0);
  U16(0x011A), U16(5), U32(1), U32(Data);
  U16(0x011B), U16(5), U32(1), U32(Data + 8);
  U16(0x0128), U16(3), U32(1), U16(static_cast<std::uint32_t>(Unit)), U16(0);
  U32(0);
  U32(XNum), U32(Den), U32(XNum), U32(Den);
  return B;
}

TEST(Exif, OrientationAndResolutionInEitherByteOrder) {
  for (const bool Little : {true, false}) {
    TPictureMeta Meta;
    const std::string Block = "Exif" + std::string(2, '\0') + ExifBlock(Little, 6, 600, 2, 2);
    ReadExif(reinterpret_cast<const unsigned char*>(Block.data()), Block.size(), Meta);
    EXPECT_EQ(Meta.Orientation, 6);
    EXPECT_DOUBLE_EQ(Meta.XDpi, 300);
    EXPECT_DOUBLE_EQ(Meta.YDpi, 300);
  }
  TPictureMeta Centimetres;
  const std::string Block = ExifBlock(true, 1, 100, 1, 3);
  ReadExif(reinterpret_cast<const unsigned char*>(Block.data()), Block.size(), Centimetres);
  EXPECT_DOUBLE_EQ(Centimetres.XDpi, 254);
}

TEST(Exif, DamagedOrUnitlessBlocksGiveNothingTheyDoNotHold) {
  const std::string Good = ExifBlock(true, 8, 72, 1, 1);  // no unit: an aspect ratio only
  TPictureMeta Meta;
  ReadExif(reinterpret_cast<const unsigned char*>(Good.data()), Good.size(), Meta);
  EXPECT_EQ(Meta.Orientation, 8);
  EXPECT_FALSE(Meta.HasResolution());
  // Cut anywhere, or with an orientation out of range, the block never
  // reads past its end and never gives what it does not hold.
  for (std::size_t Cut = 0; Cut < Good.size(); ++Cut) {
    TPictureMeta Short;
    ReadExif(reinterpret_cast<const unsigned char*>(Good.data()), Cut, Short);
    EXPECT_TRUE(Short.Orientation == 1 || Short.Orientation == 8) << Cut;
  }
  const std::string Wrong = ExifBlock(false, 9, 72, 0, 2);
  TPictureMeta Kept;
  ReadExif(reinterpret_cast<const unsigned char*>(Wrong.data()), Wrong.size(), Kept);
  EXPECT_EQ(Kept.Orientation, 1);
  EXPECT_FALSE(Kept.HasResolution());
}

// A profile of one 'desc' tag, of type 'desc' or 'mluc'.
std::vector<std::uint8_t> Profile(const std::string& DescType, const std::string& Name) {
  std::string Tag = DescType + std::string(4, '\0');
  if (DescType == "desc") {
    Be32(Tag, static_cast<std::uint32_t>(Name.size() + 1));
    Tag += Name + '\0';
  } else {
    Be32(Tag, 1), Be32(Tag, 12), Tag += "enUS", Be32(Tag, static_cast<std::uint32_t>(Name.size() * 2)), Be32(Tag, 28);
    for (const char C : Name) Tag += '\0', Tag += C;
  }
  std::string P;
  Be32(P, static_cast<std::uint32_t>(128 + 4 + 12 + Tag.size()));
  P += std::string(32, '\0') + "acsp" + std::string(128 - 40, '\0');
  Be32(P, 1);
  P += "desc";
  Be32(P, 144), Be32(P, static_cast<std::uint32_t>(Tag.size()));
  P += Tag;
  return {P.begin(), P.end()};
}

TEST(IccProfile, HeldTogetherOrNot) {
  for (const char* Type : {"desc", "mluc"}) {
    std::vector<std::uint8_t> P = Profile(Type, "Wide Gamut");
    EXPECT_TRUE(ValidProfile(P)) << Type;
    EXPECT_EQ(ProfileDescription(P), "Wide Gamut") << Type;
  }
  std::vector<std::uint8_t> Longer = Profile("desc", "x");
  Longer.push_back(0);
  EXPECT_FALSE(ValidProfile(Longer)) << "its size field no longer matches";
  std::vector<std::uint8_t> Unsigned = Profile("desc", "x");
  Unsigned[36] = 'b';
  EXPECT_FALSE(ValidProfile(Unsigned));
  std::vector<std::uint8_t> Outside = Profile("desc", "x");
  Outside[143] = 0xFF;  // the tag's length past the end
  EXPECT_FALSE(ValidProfile(Outside));
  EXPECT_FALSE(ValidProfile({}));
}

// The pixel cap, read from headers alone (nothing is decoded or
// allocated): 2^28 pixels pass the checks of each format that can hold
// them, one row more is refused before anything is allocated.
TEST(PictureCap, HeadersAtTheCapPassAndJustPastItAreRefused) {
  struct TCase {
    const char* Extension;
    std::string At, Past;
  } Cases[] = {
      {"jpg", JpegClaiming(16384, 16384, false), JpegClaiming(16384, 16385, false)},
      {"tif", TiffHeaderOnly(16384, 16384), TiffHeaderOnly(16384, 16385)},
      {"tif", TiffHeaderOnly(65535, 4096), TiffHeaderOnly(65535, 4097)},
      {"tif", TiffHeaderOnly(16384, 16384, 1, 3, 16), TiffHeaderOnly(16384, 16385, 1, 3, 16)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Extension);
    const TPictureFormat& Format = *TPictureFormat::ByExtension(Case.Extension);
    TMemorySource At(reinterpret_cast<const unsigned char*>(Case.At.data()), Case.At.size());
    TPictureHeader Fits;
    Fits.Thorough = false;
    EXPECT_EQ(Fits.Parse(Format, At), std::nullopt);
    TMemorySource Past(reinterpret_cast<const unsigned char*>(Case.Past.data()), Case.Past.size());
    TPictureHeader Over;
    const auto Refused = Over.Parse(Format, Past);
    ASSERT_TRUE(Refused);
    EXPECT_NE(Refused->find("over the limit of 268435456 pixels"), std::string::npos) << *Refused;
  }
}

// What the header check says of a picture's depth, before anything is
// decoded: 16 bits a channel where the decoder can keep them, and a budget
// of 8 bytes a pixel for those (4 once the caller asks for 32-bit pixels).
TEST(PictureDepth, SixteenBitHeadersAreBudgetedAtEightBytesAPixel) {
  struct TCase {
    const char* Name;
    const char* Extension;
    std::string File;
    int ChannelBits;
  } Cases[] = {
      {"PNG grey 16", "png", BlankPng(40, 30, 16, 0), 16},
      {"PNG grey and alpha 16", "png", BlankPng(40, 30, 16, 4), 16},
      {"PNG RGB 16", "png", BlankPng(40, 30, 16, 2), 16},
      {"PNG RGBA 16", "png", BlankPng(40, 30, 16, 6), 16},
      {"PNG RGBA 8", "png", BlankPng(40, 30, 8, 6), 8},
      {"PNG grey 1", "png", BlankPng(40, 30, 1, 0), 8},
      {"PNG palette 8", "png", TestPng(40, 30, {8, 3}), 8},
      {"TIFF grey 16", "tif", TiffHeaderOnly(40, 30, 1, 1, 16), 16},
      {"TIFF RGB 16", "tif", TiffHeaderOnly(40, 30, 1, 3, 16), 16},
      {"TIFF RGBA 16", "tif", TiffHeaderOnly(40, 30, 1, 4, 16), 16},
      {"TIFF RGB of two samples, 16 bits", "tif", TiffHeaderOnly(40, 30, 1, 2, 16), 8},
      {"TIFF RGB 8", "tif", TiffHeaderOnly(40, 30, 1, 3, 8), 8},
      {"TIFF float", "tif", TiffHeaderOnly(40, 30, 1, 3, 32), 8},
      {"JPEG", "jpg", TestJpeg(40, 30), 8},
      {"GIF", "gif", TestGif(40, 30), 8},
      {"WebP", "webp", TestWebp(40, 30, true), 8},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TMemorySource Source(reinterpret_cast<const unsigned char*>(Case.File.data()), Case.File.size());
    TPictureHeader Header;
    Header.Thorough = false;
    ASSERT_EQ(Header.Parse(*TPictureFormat::ByExtension(Case.Extension), Source), std::nullopt);
    EXPECT_EQ(Header.ChannelBits, Case.ChannelBits);
    const std::uint64_t Pixels = 40 * 30;
    const std::uint64_t Bytes = Case.ChannelBits == 16 ? 8 : 4;
    EXPECT_EQ(Header.DecodedBytesPerPixel, Bytes);
    EXPECT_EQ(Header.Wide(), Case.ChannelBits == 16);
    EXPECT_EQ(Header.DecodeBytes(), Pixels * Bytes + Header.WorkBytes);
    Header.KeepDepth(false);
    EXPECT_FALSE(Header.Wide());
    EXPECT_EQ(Header.DecodeBytes(), Pixels * 4 + Header.WorkBytes) << "32-bit pixels asked for";
    Header.KeepDepth(true);
    EXPECT_EQ(Header.DecodedBytesPerPixel, Bytes);
  }
}

// The caps hold for 16-bit headers as for any, on the headers alone: a
// 16-bit PNG one row past the pixel cap, a 16-bit TIFF whose strip is just
// past the decoder's work beside its pixels (a strip of 65535 RGB pixels
// at 16 bits is 393,210 bytes a row: 1365 rows fit in 512 MB, 1366 do not).
TEST(PictureDepth, SixteenBitHeadersJustPastTheCapsAreRefused) {
  const TPictureFormat& Png = *TPictureFormat::ByExtension("png");
  const TPictureFormat& Tif = *TPictureFormat::ByExtension("tif");
  const std::string PngPast = PngHeaderOnly(16384, 16385, 16, 6);
  TMemorySource PngSource(reinterpret_cast<const unsigned char*>(PngPast.data()), PngPast.size());
  TPictureHeader PngHeader;
  const auto PngRefused = PngHeader.Parse(Png, PngSource);
  ASSERT_TRUE(PngRefused);
  EXPECT_NE(PngRefused->find("over the limit of 268435456 pixels"), std::string::npos) << *PngRefused;

  const std::string Fits = TiffHeaderOnly(65535, 4096, 1365, 3, 16), Past = TiffHeaderOnly(65535, 4096, 1366, 3, 16);
  TMemorySource FitsSource(reinterpret_cast<const unsigned char*>(Fits.data()), Fits.size());
  TPictureHeader Fitting;
  ASSERT_EQ(Fitting.Parse(Tif, FitsSource), std::nullopt);
  EXPECT_EQ(Fitting.WorkBytes, 1365u * 393210u);
  EXPECT_EQ(Fitting.DecodeBytes(), 65535ull * 4096 * 8 + 1365u * 393210u);
  TMemorySource PastSource(reinterpret_cast<const unsigned char*>(Past.data()), Past.size());
  TPictureHeader Over;
  const auto Refused = Over.Parse(Tif, PastSource);
  ASSERT_TRUE(Refused);
  EXPECT_EQ(*Refused,
            "too large: decoding this picture of 65535 × 4096 pixels takes 513 MB beside its pixels, over the limit of "
            "512 MB");
}

}  // namespace
}  // namespace skewpave
