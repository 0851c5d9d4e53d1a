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

}  // namespace
}  // namespace skewpave
