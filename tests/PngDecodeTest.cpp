// The PNG decoder against pngtopam (netpbm): every colour type and depth,
// interlaced or not, written by libpng's own writer here; what the file
// says about its pixels; palette indices beyond the palette; damaged files.

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/FormatDecoder.h"
#include "decode/PictureSource.h"
#include "tests/support/Bytes.h"
#include "tests/support/ReferenceTool.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"

namespace skewpave {
namespace {

constexpr std::uint32_t Unwritten = 0xDEADBEEFu;
constexpr std::uint64_t WideUnwritten = 0xDEADBEEFDEADBEEFull;

// ------------------------------------------------------------ fixtures

// A picture as libpng's writer is given it: one value a sample (palette
// indices for palette pictures), rows top to bottom.
struct TPngPicture {
  int Width = 16, Height = 16;
  int Colour = PNG_COLOR_TYPE_RGB;
  int Depth = 8;
  bool Interlaced = false;
  std::vector<std::uint16_t> Samples;
  std::vector<png_color> Palette;
  std::vector<png_byte> PaletteAlpha;       // tRNS of a palette picture
  std::optional<png_color_16> Transparent;  // tRNS of a grey or RGB picture
  // What the file says beside its pixels.
  std::vector<std::uint8_t> Profile;
  int SrgbIntent = -1;
  std::optional<png_uint_32> PhysX, PhysY;
  int PhysUnit = PNG_RESOLUTION_METER;
  std::string Exif;

  int Channels() const {
    switch (Colour) {
      case PNG_COLOR_TYPE_RGB: return 3;
      case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
      case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
      default: return 1;
    }
  }
  std::uint16_t Sample(int X, int Y, int C) const {
    return Samples[(static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(X)) *
                       static_cast<std::size_t>(Channels()) +
                   static_cast<std::size_t>(C)];
  }
  // Whether pixel (X, Y) holds the transparent colour, in every bit.
  bool IsTransparent(int X, int Y) const {
    if (!Transparent) return false;
    if (Channels() == 1) return Sample(X, Y, 0) == Transparent->gray;
    return Sample(X, Y, 0) == Transparent->red && Sample(X, Y, 1) == Transparent->green &&
           Sample(X, Y, 2) == Transparent->blue;
  }
};

struct TRandom {
  std::uint32_t State;
  std::uint32_t Next() {
    State = State * 1664525u + 1013904223u;
    return State >> 8;
  }
  std::uint16_t Below(std::uint32_t Limit) { return static_cast<std::uint16_t>(Next() % Limit); }
};

struct TLayout {
  const char* Name;
  int Colour, Depth;
  bool Interlaced;
  int Width, Height;
  int PaletteSize = 0;   // palette pictures
  int PaletteAlpha = 0;  // of those, entries with alpha (tRNS)
  bool Transparent = false;
};

// Samples drawn at random over the whole range of the depth. With a
// transparent colour, every fifth pixel holds it and every seventh holds
// it with one sample's lowest bit changed: a near miss, which must stay
// opaque (at 16 bits it differs in the low byte only).
TPngPicture Draw(const TLayout& L, std::uint32_t Seed = 1) {
  TPngPicture P;
  P.Width = L.Width;
  P.Height = L.Height;
  P.Colour = L.Colour;
  P.Depth = L.Depth;
  P.Interlaced = L.Interlaced;
  TRandom R{Seed};
  const std::uint32_t Range =
      L.Colour == PNG_COLOR_TYPE_PALETTE ? static_cast<std::uint32_t>(L.PaletteSize) : std::uint32_t{1} << L.Depth;
  for (int I = 0; I < L.PaletteSize; ++I)
    P.Palette.push_back({static_cast<png_byte>(R.Below(256)), static_cast<png_byte>(R.Below(256)),
                         static_cast<png_byte>(R.Below(256))});
  for (int I = 0; I < L.PaletteAlpha; ++I) P.PaletteAlpha.push_back(static_cast<png_byte>(R.Below(256)));
  const int C = P.Channels();
  P.Samples.resize(static_cast<std::size_t>(L.Width) * static_cast<std::size_t>(L.Height) *
                   static_cast<std::size_t>(C));
  for (auto& S : P.Samples) S = R.Below(Range);
  if (L.Transparent) {
    png_color_16 T{};
    T.red = R.Below(Range);
    T.green = R.Below(Range);
    T.blue = R.Below(Range);
    T.gray = R.Below(Range);
    P.Transparent = T;
    for (std::size_t I = 0; I < P.Samples.size() / static_cast<std::size_t>(C); ++I) {
      if (I % 5 != 0 && I % 7 != 0) continue;
      std::uint16_t* Px = &P.Samples[I * static_cast<std::size_t>(C)];
      if (C == 1)
        Px[0] = T.gray;
      else
        Px[0] = T.red, Px[1] = T.green, Px[2] = T.blue;
      if (I % 5 != 0) Px[I % static_cast<std::size_t>(C)] ^= 1;
    }
  }
  return P;
}

struct TWriteOut {
  std::string Bytes;
  static void Write(png_structp Png, png_bytep Data, std::size_t Count) {
    static_cast<TWriteOut*>(png_get_io_ptr(Png))->Bytes.append(reinterpret_cast<const char*>(Data), Count);
  }
  static void Flush(png_structp) {}
  [[noreturn]] static void Error(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }
  static void Warning(png_structp, png_const_charp) {}
};

void WriteRows(png_structp Png, png_infop Info, const TPngPicture& P, std::size_t IdatBytes,
               std::vector<png_byte>& Row) {
  // Indices beyond the palette are what some tests are about.
  png_set_check_for_invalid_index(Png, 0);
  png_set_compression_buffer_size(Png, IdatBytes);
  png_set_IHDR(Png, Info, static_cast<png_uint_32>(P.Width), static_cast<png_uint_32>(P.Height), P.Depth, P.Colour,
               P.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!P.Palette.empty()) png_set_PLTE(Png, Info, P.Palette.data(), static_cast<int>(P.Palette.size()));
  if (!P.PaletteAlpha.empty())
    png_set_tRNS(Png, Info, P.PaletteAlpha.data(), static_cast<int>(P.PaletteAlpha.size()), nullptr);
  if (P.Transparent) png_set_tRNS(Png, Info, nullptr, 0, &*P.Transparent);
  if (!P.Profile.empty())
    png_set_iCCP(Png, Info, "test", PNG_COMPRESSION_TYPE_BASE, P.Profile.data(),
                 static_cast<png_uint_32>(P.Profile.size()));
  if (P.SrgbIntent >= 0) png_set_sRGB(Png, Info, P.SrgbIntent);
  if (P.PhysX) png_set_pHYs(Png, Info, *P.PhysX, *P.PhysY, P.PhysUnit);
  if (!P.Exif.empty())
    png_set_eXIf_1(Png, Info, static_cast<png_uint_32>(P.Exif.size()),
                   reinterpret_cast<png_bytep>(const_cast<char*>(P.Exif.data())));
  png_write_info(Png, Info);
  if (P.Depth < 8) png_set_packing(Png);
  const int C = P.Channels();
  const bool Wide = P.Depth == 16;
  Row.resize(static_cast<std::size_t>(P.Width) * static_cast<std::size_t>(C) * (Wide ? 2 : 1));
  const int Passes = png_set_interlace_handling(Png);
  for (int Pass = 0; Pass < Passes; ++Pass) {
    for (int Y = 0; Y < P.Height; ++Y) {
      std::size_t At = 0;
      for (int X = 0; X < P.Width; ++X) {
        for (int Ch = 0; Ch < C; ++Ch) {
          const std::uint16_t V = P.Sample(X, Y, Ch);
          if (Wide) Row[At++] = static_cast<png_byte>(V >> 8);
          Row[At++] = static_cast<png_byte>(V);
        }
      }
      png_write_row(Png, Row.data());
    }
  }
  png_write_end(Png, Info);
}

// libpng jumps back here on an error: nothing here needs destroying.
bool WriteGuarded(png_structp Png, png_infop Info, const TPngPicture& P, std::size_t IdatBytes,
                  std::vector<png_byte>& Row) {
  if (setjmp(png_jmpbuf(Png))) return false;
  WriteRows(Png, Info, P, IdatBytes, Row);
  return true;
}

// What libpng's writer makes of P (its picture data in IDAT chunks of
// IdatBytes at most); empty where libpng refused it.
std::string WritePng(const TPngPicture& P, std::size_t IdatBytes = 8192) {
  TWriteOut Out;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, TWriteOut::Error, TWriteOut::Warning);
  png_infop Info = png_create_info_struct(Png);
  png_set_write_fn(Png, &Out, TWriteOut::Write, TWriteOut::Flush);
  std::vector<png_byte> Row;
  const bool Written = WriteGuarded(Png, Info, P, IdatBytes, Row);
  png_destroy_write_struct(&Png, &Info);
  return Written ? Out.Bytes : std::string();
}

// ------------------------------------------------------------ decoding

// A picture's rows, of 32-bit pixels or (Wide) 64-bit ones and never
// both, each band asked for recorded; rows never asked for keep
// Unwritten (WideUnwritten).
class TBandTarget : public TRowTarget {
 public:
  TBandTarget(int Width, int Height, bool Wide)
      : W(Width),
        H(Height),
        IsWide(Wide),
        Pixels(Wide ? 0 : static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), Unwritten),
        WidePixels(Wide ? static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) : 0, WideUnwritten) {}
  std::uint32_t* Rows(int Y, int Count) override {
    EXPECT_FALSE(IsWide) << "32-bit rows asked of a wide picture";
    return IsWide ? nullptr : Ask(Pixels, Y, Count);
  }
  std::uint64_t* WideRows(int Y, int Count) override {
    EXPECT_TRUE(IsWide) << "wide rows asked of a 32-bit picture";
    return IsWide ? Ask(WidePixels, Y, Count) : nullptr;
  }
  // Pixel I (row by row), of either width.
  std::uint64_t Value(std::size_t I) const { return IsWide ? WidePixels[I] : Pixels[I]; }
  std::uint64_t Marker() const { return IsWide ? WideUnwritten : Unwritten; }
  int W, H;
  bool IsWide;
  std::vector<std::uint32_t> Pixels;
  std::vector<std::uint64_t> WidePixels;
  std::vector<std::pair<int, int>> Bands;

 private:
  template <class TPixel>
  TPixel* Ask(std::vector<TPixel>& All, int Y, int Count) {
    Bands.emplace_back(Y, Count);
    // The whole picture at once starts cleared, as the decoders are told.
    if (Y == 0 && Count == H) std::fill(All.begin(), All.end(), TPixel{0});
    return All.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(W);
  }
};

struct TDecoded {
  TDecodeResult Result;
  TPictureMeta Meta;
  int Applied = 0;
  std::unique_ptr<TBandTarget> Target;
  std::uint32_t At(int X, int Y) const {
    return Target
        ->Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Target->W) + static_cast<std::size_t>(X)];
  }
  std::uint64_t WideAt(int X, int Y) const {
    return Target
        ->WidePixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Target->W) + static_cast<std::size_t>(X)];
  }
};

const TPictureFormat& Png() { return *TPictureFormat::ByExtension("png"); }

// Checks File's header, as every picture is checked before its decoder
// sees it.
TPictureHeader CheckedHeader(const std::string& File) {
  TMemorySource Source(reinterpret_cast<const unsigned char*>(File.data()), File.size());
  TPictureHeader Header;
  const auto Refused = Header.Parse(Png(), Source);
  EXPECT_FALSE(Refused) << *Refused;
  return Header;
}

// Decodes File as Header describes it (damaged files are decoded with the
// header of the file they were made from, which the check does not refuse),
// into 32-bit pixels unless KeepDepth.
TDecoded Decode(const std::string& File, const TPictureHeader& Checked, bool KeepStored = true,
                bool KeepDepth = false) {
  TMemorySource Source(reinterpret_cast<const unsigned char*>(File.data()), File.size());
  TDecoded D;
  TPictureHeader Header = Checked;
  Header.KeepDepth(KeepDepth);
  auto Decoder = TFormatDecoder::Make(Png(), Source, Header);
  if (!Decoder) {
    ADD_FAILURE() << "no PNG decoder";
    return D;
  }
  D.Result = Decoder->Run(Header, KeepStored, D.Meta, D.Applied, [&](int W, int H, bool Wide) {
    D.Target = std::make_unique<TBandTarget>(W, H, Wide);
    return D.Target.get();
  });
  return D;
}
TDecoded Decode(const std::string& File, bool KeepStored = true, bool KeepDepth = false) {
  return Decode(File, CheckedHeader(File), KeepStored, KeepDepth);
}

// The picture as pngtopam (netpbm, on libpng) decodes File.
std::optional<TReferencePicture> Reference(const std::string& File) {
  static const std::string Tool = FindTool("pngtopam");
  if (Tool.empty()) {
    ADD_FAILURE() << "pngtopam is not installed";
    return std::nullopt;
  }
  TTempFolder Folder("skewpave-png");
  const std::string Path = Folder.Path + "/picture.png";
  WriteFile(Path, File);
  const auto Out = RunTool({Tool, "-alphapam", Path});
  if (!Out) return std::nullopt;
  return ParsePam(*Out);
}

// ------------------------------------------------------------ pixels

const TLayout Layouts[] = {
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, 37, 70},
    {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false, 37, 70},
    {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false, 37, 70},
    {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, 37, 70},
    {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, 37, 70},
    {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 37, 70},
    {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 37, 70},
    {"RGB 8", PNG_COLOR_TYPE_RGB, 8, false, 37, 70},
    {"RGB 16", PNG_COLOR_TYPE_RGB, 16, false, 37, 70},
    {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 37, 70},
    {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 37, 70},
    {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false, 37, 70, 2},
    {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, false, 37, 70, 3},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, 37, 70, 13},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false, 37, 70, 256},
    {"palette 2, tRNS", PNG_COLOR_TYPE_PALETTE, 2, false, 37, 70, 4, 2},
    {"palette 8, tRNS shorter than the palette", PNG_COLOR_TYPE_PALETTE, 8, false, 37, 70, 200, 50},
    {"grey 2, transparent grey", PNG_COLOR_TYPE_GRAY, 2, false, 37, 70, 0, 0, true},
    {"grey 8, transparent grey", PNG_COLOR_TYPE_GRAY, 8, false, 37, 70, 0, 0, true},
    {"grey 16, transparent grey", PNG_COLOR_TYPE_GRAY, 16, false, 37, 70, 0, 0, true},
    {"RGB 8, transparent colour", PNG_COLOR_TYPE_RGB, 8, false, 37, 70, 0, 0, true},
    {"RGB 16, transparent colour", PNG_COLOR_TYPE_RGB, 16, false, 37, 70, 0, 0, true},
    {"interlaced grey 1", PNG_COLOR_TYPE_GRAY, 1, true, 37, 70},
    {"interlaced grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, 37, 70},
    {"interlaced RGB 8", PNG_COLOR_TYPE_RGB, 8, true, 37, 70},
    {"interlaced RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 37, 70},
    {"interlaced palette 4, tRNS", PNG_COLOR_TYPE_PALETTE, 4, true, 37, 70, 16, 9},
    {"interlaced RGB 16, transparent colour", PNG_COLOR_TYPE_RGB, 16, true, 37, 70, 0, 0, true},
    {"interlaced grey 16, transparent grey", PNG_COLOR_TYPE_GRAY, 16, true, 37, 70, 0, 0, true},
    // Pictures smaller than an interlace block leave passes empty.
    {"interlaced RGB 8, 1 x 1", PNG_COLOR_TYPE_RGB, 8, true, 1, 1},
    {"interlaced palette 8, 3 x 2", PNG_COLOR_TYPE_PALETTE, 8, true, 3, 2, 7},
    {"interlaced grey 4, 6 x 5", PNG_COLOR_TYPE_GRAY, 4, true, 6, 5},
};

TEST(PngDecode, EveryColourTypeAndDepthAsPngtopamDecodesIt) {
  for (const TLayout& L : Layouts) {
    SCOPED_TRACE(L.Name);
    const TPngPicture Picture = Draw(L);
    const std::string File = WritePng(Picture);
    ASSERT_FALSE(File.empty());
    const TDecoded D = Decode(File);
    ASSERT_TRUE(D.Result.Ok()) << static_cast<int>(D.Result.Failure);
    EXPECT_EQ(D.Result.Warning, TDecodeWarning::None);
    const auto Ref = Reference(File);
    ASSERT_TRUE(Ref);
    ASSERT_EQ(Ref->Width, L.Width);
    ASSERT_EQ(Ref->Height, L.Height);
    // pngtopam (netpbm 11.1) leaves the transparent colour of an RGB
    // picture opaque; which pixels are transparent is known from the
    // samples written.
    const bool RgbTransparent = L.Transparent && L.Colour == PNG_COLOR_TYPE_RGB;
    int Wrong = 0, Transparent = 0;
    for (int Y = 0; Y < L.Height; ++Y) {
      for (int X = 0; X < L.Width; ++X) {
        std::uint32_t Want = Ref->Argb(X, Y);
        if (RgbTransparent) Want = (Want & 0xFFFFFFu) | (Picture.IsTransparent(X, Y) ? 0u : 0xFF000000u);
        Transparent += Picture.IsTransparent(X, Y);
        if (D.At(X, Y) != Want && ++Wrong <= 3)
          ADD_FAILURE() << "pixel (" << X << ", " << Y << "): " << std::hex << D.At(X, Y) << ", pngtopam " << Want;
      }
    }
    EXPECT_EQ(Wrong, 0);
    if (L.Transparent) {
      EXPECT_GT(Transparent, 0) << "the transparent colour is in the picture";
    }
    // Rows in order come in bands of a few dozen, top to bottom, each
    // once; interlaced rows come in one request for them all.
    const auto& Bands = D.Target->Bands;
    if (L.Interlaced) {
      ASSERT_EQ(Bands.size(), 1u);
      EXPECT_EQ(Bands[0], std::make_pair(0, L.Height));
    } else {
      int Next = 0;
      for (const auto& [Y, Count] : Bands) {
        EXPECT_EQ(Y, Next);
        EXPECT_GT(Count, 0);
        EXPECT_LE(Count, 64);
        Next = Y + Count;
      }
      EXPECT_EQ(Next, L.Height);
      EXPECT_GT(Bands.size(), 1u) << "a 70-row picture comes in more than one band";
    }
  }
}

// Every 16-bit layout kept at 16 bits a channel: each sample as pngtopam
// gives it, all 16 bits (the samples are drawn over the whole range, so
// nearly all differ in both bytes, and a byte order or a rounding slip
// shows). Grey is spread to the three colour channels; no alpha is 0xFFFF.
TEST(PngDecode, SixteenBitPicturesKeptAtTheirDepthAsPngtopamDecodesThem) {
  const TLayout Wide[] = {
      {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, 37, 70},
      {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 37, 70},
      {"RGB 16", PNG_COLOR_TYPE_RGB, 16, false, 37, 70},
      {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 37, 70},
      {"grey 16, transparent grey", PNG_COLOR_TYPE_GRAY, 16, false, 37, 70, 0, 0, true},
      {"RGB 16, transparent colour", PNG_COLOR_TYPE_RGB, 16, false, 37, 70, 0, 0, true},
      {"interlaced RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 37, 70},
      {"interlaced grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, 37, 70},
      {"interlaced RGB 16, transparent colour", PNG_COLOR_TYPE_RGB, 16, true, 37, 70, 0, 0, true},
      {"interlaced grey 16, 3 x 2", PNG_COLOR_TYPE_GRAY, 16, true, 3, 2},
  };
  for (const TLayout& L : Wide) {
    SCOPED_TRACE(L.Name);
    const TPngPicture Picture = Draw(L, 7);
    const std::string File = WritePng(Picture);
    ASSERT_FALSE(File.empty());
    const TPictureHeader Header = CheckedHeader(File);
    EXPECT_EQ(Header.ChannelBits, 16);
    EXPECT_EQ(Header.DecodedBytesPerPixel, 8u) << "the budget counts 8 bytes a pixel";
    const TDecoded D = Decode(File, Header, true, true);
    ASSERT_TRUE(D.Result.Ok()) << static_cast<int>(D.Result.Failure);
    EXPECT_EQ(D.Result.Warning, TDecodeWarning::None);
    ASSERT_TRUE(D.Target);
    ASSERT_TRUE(D.Target->IsWide);
    const auto Ref = Reference(File);
    ASSERT_TRUE(Ref);
    ASSERT_EQ(Ref->MaxValue, 65535);
    ASSERT_EQ(Ref->Width, L.Width);
    ASSERT_EQ(Ref->Height, L.Height);
    int Wrong = 0, BothBytes = 0;
    for (int Y = 0; Y < L.Height; ++Y) {
      for (int X = 0; X < L.Width; ++X) {
        const bool Grey = Ref->Depth <= 2;
        const std::uint64_t R = Ref->Sample(X, Y, 0), G = Ref->Sample(X, Y, Grey ? 0 : 1),
                            B = Ref->Sample(X, Y, Grey ? 0 : 2);
        std::uint64_t A = Ref->Depth == 2 || Ref->Depth == 4 ? Ref->Sample(X, Y, Ref->Depth - 1) : 0xFFFF;
        // pngtopam leaves an RGB picture's transparent colour opaque (see
        // above); the samples written say which pixels hold it.
        if (L.Transparent && L.Colour == PNG_COLOR_TYPE_RGB) A = Picture.IsTransparent(X, Y) ? 0 : 0xFFFF;
        const std::uint64_t Want = A << 48 | R << 32 | G << 16 | B;
        BothBytes += (R >> 8) != (R & 0xFF);
        if (D.WideAt(X, Y) != Want && ++Wrong <= 3)
          ADD_FAILURE() << "pixel (" << X << ", " << Y << "): " << std::hex << D.WideAt(X, Y) << ", pngtopam " << Want;
      }
    }
    EXPECT_EQ(Wrong, 0);
    EXPECT_GT(BothBytes, 0) << "samples whose two bytes differ";
    if (!L.Interlaced) {
      EXPECT_GT(D.Target->Bands.size(), 1u) << "rows in order come in bands";
    }
  }
}

// ------------------------------------------------------------ meta

// An ICC profile of Size bytes that libpng's writer and the profile check
// both accept: an RGB display profile with one tag, then random bytes
// (libpng's reader passes over an iCCP chunk under 92 bytes, which a
// profile of zeros deflates to).
std::vector<std::uint8_t> TestProfile(std::size_t Size) {
  std::vector<std::uint8_t> P(Size, 0);
  TRandom R{static_cast<std::uint32_t>(Size)};
  for (std::size_t I = 148; I < Size; ++I) P[I] = static_cast<std::uint8_t>(R.Below(256));
  const auto Put = [&](std::size_t At, std::uint32_t V) {
    for (int I = 0; I < 4; ++I) P[At + static_cast<std::size_t>(I)] = static_cast<std::uint8_t>(V >> (24 - 8 * I));
  };
  const auto Tag = [&](std::size_t At, const char* Name) {
    std::copy(Name, Name + 4, P.begin() + static_cast<long>(At));
  };
  Put(0, static_cast<std::uint32_t>(Size));
  Put(8, 0x02100000);
  Tag(12, "mntr");
  Tag(16, "RGB ");
  Tag(20, "XYZ ");
  Tag(36, "acsp");
  Put(68, 0x0000F6D6);  // the D50 white point
  Put(72, 0x00010000);
  Put(76, 0x0000D32D);
  Put(128, 1);
  Tag(132, "desc");
  Put(136, 144);
  Put(140, 12);
  Tag(144, "desc");
  return P;
}

TEST(PngMeta, TheProfileAsDecompressedUpToTheLargestKept) {
  struct TCase {
    std::size_t Size;
    bool Kept;
  };
  for (const TCase& Case : {TCase{200, true}, TCase{TPictureMeta::MaxProfileBytes, true},
                            TCase{TPictureMeta::MaxProfileBytes + 1, false}}) {
    SCOPED_TRACE(Case.Size);
    TPngPicture P = Draw({"RGB", PNG_COLOR_TYPE_RGB, 8, false, 8, 8});
    P.Profile = TestProfile(Case.Size);
    const std::string File = WritePng(P);
    ASSERT_FALSE(File.empty());
    const TDecoded D = Decode(File);
    ASSERT_TRUE(D.Result.Ok());
    if (Case.Kept) {
      EXPECT_EQ(D.Meta.Profile, P.Profile);
      EXPECT_EQ(D.Result.Warning, TDecodeWarning::None);
    } else {
      EXPECT_TRUE(D.Meta.Profile.empty());
      EXPECT_EQ(D.Result.Warning, TDecodeWarning::ProfileDropped);
    }
    EXPECT_FALSE(D.Meta.Srgb);
  }
}

TEST(PngMeta, SrgbByNameWithItsIntent) {
  for (int Intent = 0; Intent < 4; ++Intent) {
    TPngPicture P = Draw({"RGB", PNG_COLOR_TYPE_RGB, 8, false, 8, 8});
    P.SrgbIntent = Intent;
    const TDecoded D = Decode(WritePng(P));
    ASSERT_TRUE(D.Result.Ok());
    EXPECT_TRUE(D.Meta.Srgb);
    EXPECT_EQ(D.Meta.SrgbIntent, Intent);
    EXPECT_TRUE(D.Meta.Profile.empty());
  }
  const TDecoded Plain = Decode(WritePng(Draw({"RGB", PNG_COLOR_TYPE_RGB, 8, false, 8, 8})));
  EXPECT_FALSE(Plain.Meta.Srgb);
}

TEST(PngMeta, ResolutionInPixelsPerInchFromPixelsPerMetre) {
  struct TCase {
    png_uint_32 X, Y;
    int Unit;
    double XDpi, YDpi;
  };
  const TCase Cases[] = {
      {3780, 3780, PNG_RESOLUTION_METER, 96.012, 96.012},
      {11811, 5906, PNG_RESOLUTION_METER, 299.9994, 150.0124},
      // Only the pixels' aspect: no resolution.
      {1, 2, PNG_RESOLUTION_UNKNOWN, 0, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.X);
    TPngPicture P = Draw({"grey", PNG_COLOR_TYPE_GRAY, 8, false, 8, 8});
    P.PhysX = Case.X;
    P.PhysY = Case.Y;
    P.PhysUnit = Case.Unit;
    const TDecoded D = Decode(WritePng(P));
    ASSERT_TRUE(D.Result.Ok());
    EXPECT_NEAR(D.Meta.XDpi, Case.XDpi, 1e-9);
    EXPECT_NEAR(D.Meta.YDpi, Case.YDpi, 1e-9);
  }
}

// An EXIF block as PNG's eXIf holds it (no "Exif\0\0" in front): big-endian
// TIFF, one directory with Orientation and a resolution of Dpi per inch.
std::string ExifBlock(int Orientation, std::uint32_t Dpi) {
  std::string B("MM\0\x2A", 4);
  Be32(B, 8);
  B += std::string("\0\x04", 2);
  const auto Entry = [&B](std::uint16_t Tag, std::uint16_t Type, std::uint32_t Value) {
    B += static_cast<char>(Tag >> 8);
    B += static_cast<char>(Tag & 0xFF);
    B += static_cast<char>(Type >> 8);
    B += static_cast<char>(Type & 0xFF);
    Be32(B, 1);
    Be32(B, Value);
  };
  Entry(0x0112, 3, static_cast<std::uint32_t>(Orientation) << 16);
  Entry(0x011A, 5, 62);
  Entry(0x011B, 5, 70);
  Entry(0x0128, 3, 2u << 16);
  Be32(B, 0);
  for (int I = 0; I < 2; ++I) {
    Be32(B, Dpi);
    Be32(B, 1);
  }
  return B;
}

TEST(PngMeta, ExifOrientationTurnsThePictureAndItsResolutionIsLeftToPhys) {
  TPngPicture P = Draw({"RGB", PNG_COLOR_TYPE_RGB, 8, false, 5, 3});
  P.Exif = ExifBlock(6, 300);
  const std::string File = WritePng(P);
  const TDecoded Shown = Decode(File, false);
  ASSERT_TRUE(Shown.Result.Ok());
  EXPECT_EQ(Shown.Meta.Orientation, 6);
  EXPECT_EQ(Shown.Applied, 6);
  EXPECT_EQ(Shown.Target->W, 3);
  EXPECT_EQ(Shown.Target->H, 5);
  EXPECT_FALSE(Shown.Meta.HasResolution());
  // Turned a quarter clockwise: the stored bottom-left pixel is shown at the
  // top left.
  const TDecoded Stored = Decode(File, true);
  EXPECT_EQ(Stored.Applied, 1);
  EXPECT_EQ(Shown.At(0, 0), Stored.At(0, 2));
  EXPECT_EQ(Shown.At(2, 4), Stored.At(4, 0));
}

// ------------------------------------------------------------ palette indices

TEST(PngDecode, IndicesBeyondThePaletteShowBlackOpaqueAndWarn) {
  const TLayout Cases[] = {
      {"2 bits, 3 colours", PNG_COLOR_TYPE_PALETTE, 2, false, 37, 40, 3},
      {"8 bits, 10 colours, tRNS, interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, 37, 40, 10, 10},
  };
  for (const TLayout& L : Cases) {
    SCOPED_TRACE(L.Name);
    TPngPicture P = Draw(L);
    // Indices over the whole depth, and every colour with alpha 0 where
    // there is a tRNS: what lies beyond the palette must not borrow it.
    TRandom R{7};
    for (auto& S : P.Samples) S = R.Below(std::uint32_t{1} << L.Depth);
    std::fill(P.PaletteAlpha.begin(), P.PaletteAlpha.end(), png_byte{0});
    const TDecoded D = Decode(WritePng(P));
    ASSERT_TRUE(D.Result.Ok());
    EXPECT_EQ(D.Result.Warning, TDecodeWarning::PaletteIndex);
    int Beyond = 0, Wrong = 0;
    for (int Y = 0; Y < L.Height; ++Y) {
      for (int X = 0; X < L.Width; ++X) {
        const std::uint16_t I = P.Sample(X, Y, 0);
        std::uint32_t Want = 0xFF000000u;
        if (I < P.Palette.size()) {
          const png_color C = P.Palette[I];
          const std::uint32_t A = I < P.PaletteAlpha.size() ? P.PaletteAlpha[I] : 0xFFu;
          Want = A << 24 | std::uint32_t{C.red} << 16 | std::uint32_t{C.green} << 8 | C.blue;
        } else {
          ++Beyond;
        }
        Wrong += D.At(X, Y) != Want;
      }
    }
    EXPECT_GT(Beyond, 0);
    EXPECT_EQ(Wrong, 0);
  }
}

// ------------------------------------------------------------ damage

struct TChunk {
  std::string Type, Data;
};

std::vector<TChunk> Chunks(const std::string& File) {
  std::vector<TChunk> Out;
  for (std::size_t At = 8; At + 12 <= File.size();) {
    const auto* B = reinterpret_cast<const unsigned char*>(File.data() + At);
    const std::size_t Length = std::size_t{B[0]} << 24 | std::size_t{B[1]} << 16 | std::size_t{B[2]} << 8 | B[3];
    Out.push_back({File.substr(At + 4, 4), File.substr(At + 8, Length)});
    At += 12 + Length;
  }
  return Out;
}

// File with its picture data replaced by Data, deflated anew, in IDAT
// chunks of 1 KB, every checksum right.
std::string WithPictureData(const std::string& File, const std::string& Data) {
  uLongf Size = compressBound(static_cast<uLong>(Data.size()));
  std::string Deflated(Size, '\0');
  compress(reinterpret_cast<Bytef*>(Deflated.data()), &Size, reinterpret_cast<const Bytef*>(Data.data()),
           static_cast<uLong>(Data.size()));
  Deflated.resize(Size);
  std::string Out = File.substr(0, 8);
  bool Placed = false;
  for (const TChunk& C : Chunks(File)) {
    if (C.Type != "IDAT") {
      Out += PngChunk(C.Type, C.Data);
    } else if (!Placed) {
      for (std::size_t At = 0; At < Deflated.size(); At += 1024) Out += PngChunk("IDAT", Deflated.substr(At, 1024));
      Placed = true;
    }
  }
  return Out;
}

// The picture data of File, inflated.
std::string PictureData(const std::string& File) {
  std::string Deflated;
  for (const TChunk& C : Chunks(File))
    if (C.Type == "IDAT") Deflated += C.Data;
  std::string Out(std::size_t{1} << 22, '\0');
  uLongf Size = static_cast<uLongf>(Out.size());
  uncompress(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Deflated.data()),
             static_cast<uLong>(Deflated.size()));
  Out.resize(Size);
  return Out;
}

enum class TDamage { Cut, FlippedByte, ShortData, BadFilter, BadAdler };

struct TDamageCase {
  const char* Name;
  TDamage Damage;
  TDecodeFailure Expected;
};

const TDamageCase DamageCases[] = {
    {"file cut inside the picture data", TDamage::Cut, TDecodeFailure::Truncated},
    {"a byte of picture data changed under its checksum", TDamage::FlippedByte, TDecodeFailure::Damaged},
    {"picture data that ends half way, checksums right", TDamage::ShortData, TDecodeFailure::Truncated},
    {"a row with an unknown filter, checksums right", TDamage::BadFilter, TDecodeFailure::Damaged},
    {"a wrong checksum of the inflated data (Adler-32)", TDamage::BadAdler, TDecodeFailure::Damaged},
};

std::string Damaged(const std::string& File, const TPngPicture& P, TDamage Damage) {
  switch (Damage) {
    case TDamage::Cut: return File.substr(0, File.size() * 3 / 5);
    case TDamage::FlippedByte: {
      std::string Out = File;
      Out[File.size() / 2] = static_cast<char>(Out[File.size() / 2] ^ 0x10);
      return Out;
    }
    case TDamage::ShortData: {
      const std::string Data = PictureData(File);
      return WithPictureData(File, Data.substr(0, Data.size() / 2));
    }
    case TDamage::BadFilter: {
      std::string Data = PictureData(File);
      const std::size_t RowBytes = (static_cast<std::size_t>(P.Width) * static_cast<std::size_t>(P.Channels()) *
                                        static_cast<std::size_t>(P.Depth) +
                                    7) /
                                       8 +
                                   1;
      Data[RowBytes * static_cast<std::size_t>(P.Height / 2)] = 9;
      return WithPictureData(File, Data);
    }
    case TDamage::BadAdler: {
      std::string Out = File.substr(0, 8);
      std::vector<TChunk> All = Chunks(File);
      std::size_t Last = 0;
      for (std::size_t I = 0; I < All.size(); ++I)
        if (All[I].Type == "IDAT") Last = I;
      All[Last].Data.back() = static_cast<char>(All[Last].Data.back() ^ 0x01);
      for (const TChunk& C : All) Out += PngChunk(C.Type, C.Data);
      return Out;
    }
  }
  return File;
}

TEST(PngDecode, DamagedPictureDataFailsWithEveryPixelAskedForWritten) {
  const TLayout Pictures[] = {
      {"RGB 8", PNG_COLOR_TYPE_RGB, 8, false, 64, 80},
      {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false, 64, 80, 200, 20},
      {"interlaced RGB 8", PNG_COLOR_TYPE_RGB, 8, true, 64, 80},
      {"interlaced palette 4", PNG_COLOR_TYPE_PALETTE, 4, true, 64, 80, 16, 5},
      // Kept at 16 bits: 64-bit rows written through in bytes.
      {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 64, 80},
      {"interlaced grey 16", PNG_COLOR_TYPE_GRAY, 16, true, 64, 80},
  };
  for (const TLayout& L : Pictures) {
    const TPngPicture P = Draw(L);
    const std::string File = WritePng(P, 1024);
    const TPictureHeader Header = CheckedHeader(File);
    const bool Wide = L.Depth == 16;
    const TDecoded Intact = Decode(File, Header, true, Wide);
    ASSERT_TRUE(Intact.Result.Ok()) << L.Name;
    for (const TDamageCase& Case : DamageCases) {
      // Row boundaries are known only in pictures without interlacing.
      if (Case.Damage == TDamage::BadFilter && L.Interlaced) continue;
      SCOPED_TRACE(testing::Message() << L.Name << ", " << Case.Name);
      const std::string Bad = Damaged(File, P, Case.Damage);
      ASSERT_NE(Bad, File);
      TMemorySource Source(reinterpret_cast<const unsigned char*>(Bad.data()), Bad.size());
      TPictureHeader Refusing;
      EXPECT_TRUE(Refusing.Parse(Png(), Source)) << "the header check refuses it before any decoder";
      const TDecoded D = Decode(Bad, Header, true, Wide);
      EXPECT_EQ(D.Result.Failure, Case.Expected);
      ASSERT_TRUE(D.Target);
      // Every band asked for is written through; what was read before the
      // damage is the picture's, the rest is 0 (a changed byte under its
      // checksum is read before the checksum is, so its rows may be
      // anything).
      int Right = 0;
      const std::size_t W = static_cast<std::size_t>(L.Width);
      for (const auto& [Y, Count] : D.Target->Bands) {
        for (std::size_t I = static_cast<std::size_t>(Y) * W; I < static_cast<std::size_t>(Y + Count) * W; ++I) {
          const std::uint64_t Got = D.Target->Value(I);
          ASSERT_NE(Got, D.Target->Marker()) << "pixel " << I % W << ", " << I / W;
          if (Case.Damage == TDamage::FlippedByte) continue;
          ASSERT_TRUE(Got == 0 || Got == Intact.Target->Value(I)) << "pixel " << I % W << ", " << I / W;
          Right += Got != 0;
        }
      }
      if (Case.Damage != TDamage::FlippedByte) {
        EXPECT_GT(Right, 0) << "what came before the damage is kept";
      }
    }
  }
}

TEST(PngDecode, ALibrarySizeOtherThanTheHeadersIsReportedWithIt) {
  const TPictureHeader Header = CheckedHeader(WritePng(Draw({"RGB", PNG_COLOR_TYPE_RGB, 8, false, 20, 10})));
  for (const auto& [W, H] : {std::pair{24, 10}, std::pair{16, 10}, std::pair{20, 12}, std::pair{20, 8}}) {
    SCOPED_TRACE(testing::Message() << W << " x " << H);
    const TDecoded D = Decode(WritePng(Draw({"RGB", PNG_COLOR_TYPE_RGB, 8, false, W, H})), Header);
    EXPECT_EQ(D.Result.Failure, TDecodeFailure::SizeDiffers);
    EXPECT_EQ(D.Result.Width, W);
    EXPECT_EQ(D.Result.Height, H);
    EXPECT_FALSE(D.Target) << "nothing is asked of the target";
  }
}

}  // namespace
}  // namespace skewpave
