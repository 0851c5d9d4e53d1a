// The TIFF decoder against pictures libtiff's writer makes here, compared
// with netpbm's tifftopnm run with -byrow: libtiff only reads the rows and
// tifftopnm turns the samples into pixels with code of its own, exactly
// (16-bit samples kept whole, alpha written beside the colour as stored).
// Without -byrow tifftopnm goes through libtiff's RGBA reading, which
// premultiplies alpha and cuts 16-bit samples to their high byte, so that
// is never used; libtiff's own tiff2rgba is the reference only where that
// reading is what the decoder uses or where tifftopnm gives up, for opaque
// pictures, where it is exact.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "decode/FormatDecoder.h"
#include "decode/PictureSource.h"
#include "support/ReferenceTool.h"
#include "support/TestFiles.h"

namespace skewpave {
namespace {

// ---------------------------------------------------------------- files

const std::filesystem::path& Scratch() {
  static const TTempFolder Folder("skewpave-tiff");
  static const std::filesystem::path Path = [] {
    if (Folder.Path.empty()) throw std::runtime_error("cannot make a temporary folder");
    return std::filesystem::path(Folder.Path);
  }();
  return Path;
}

std::string FreshPath(const char* Extension = ".tif") {
  static int Count = 0;
  return (Scratch() / ("picture" + std::to_string(++Count) + Extension)).string();
}

// A picture libtiff writes: its layout, and samples that make every
// rounding and every alpha (none, full, partial) show.
struct TTiff {
  const char* Name = "";
  std::uint16_t Photometric = PHOTOMETRIC_RGB;
  std::uint16_t Bits = 8;
  std::uint16_t Samples = 3;
  // The kind of the one extra sample past the colour, where there is one.
  std::uint16_t Extra = EXTRASAMPLE_UNASSALPHA;
  std::uint16_t Planar = PLANARCONFIG_CONTIG;
  std::uint16_t Compression = COMPRESSION_NONE;
  std::uint16_t Predictor = PREDICTOR_NONE;
  bool Tiled = false;
  std::uint32_t Width = 37, Height = 23;
  std::uint32_t RowsPerStrip = 5;
  // A colour map whose entries all fit 8 bits, as some writers make them.
  bool EightBitMap = false;
  std::uint16_t Orientation = ORIENTATION_TOPLEFT;
  std::uint16_t FaxMode = 0;
  // An RGBA picture of the samples of grey and alpha: each grey sample
  // three times, then its alpha.
  bool GreyTwin = false;
  // Written in big-endian byte order (else little-endian).
  bool BigEndian = false;

  int ColourChannels() const {
    if (Photometric == PHOTOMETRIC_RGB || Photometric == PHOTOMETRIC_YCBCR) return 3;
    if (Photometric == PHOTOMETRIC_SEPARATED) return 4;
    return 1;
  }
  bool HasAlpha() const { return Samples > ColourChannels(); }
  std::uint32_t Max() const { return Bits == 16 ? 0xFFFF : (1u << Bits) - 1; }

  // Sample S of pixel (X, Y): the alpha runs through transparent, full
  // and partial; premultiplied colour stays within its alpha.
  std::uint32_t At(std::uint32_t X, std::uint32_t Y, std::uint32_t S) const {
    if (GreyTwin) return Grey().At(X, Y, S < 3 ? 0 : 1);
    const std::uint32_t Mix = (X * 2654435761u) ^ (Y * 40503u) ^ (S * 2246822519u);
    const std::uint32_t Hash = (Mix ^ (Mix >> 13)) * 0x9E3779B1u;
    if (Photometric == PHOTOMETRIC_MINISWHITE && Bits == 1) return (X / 3 + Y) % 5 == 0 ? 1 : 0;
    if (HasAlpha() && S == static_cast<std::uint32_t>(ColourChannels())) return Alpha(X, Y);
    if (HasAlpha() && Extra == EXTRASAMPLE_ASSOCALPHA) return (Hash >> 8) % (Alpha(X, Y) + 1);
    return (Hash >> 7) & Max();
  }
  TTiff Grey() const { return {.Photometric = PHOTOMETRIC_MINISBLACK, .Bits = Bits, .Samples = 2, .Extra = Extra}; }
  // tifftopnm reads no tiles, no grey with alpha and no alpha in a plane
  // of its own: those are checked against a twin it reads, the same
  // samples in strips of interleaved RGB(A).
  bool NeedsTwin() const { return Tiled || (HasAlpha() && (ColourChannels() == 1 || Planar == PLANARCONFIG_SEPARATE)); }
  TTiff Twin() const {
    TTiff T = *this;
    T.Name = "twin";
    T.Planar = PLANARCONFIG_CONTIG;
    T.Tiled = false;
    T.Compression = COMPRESSION_NONE;
    T.Predictor = PREDICTOR_NONE;
    if (ColourChannels() == 1 && HasAlpha()) {
      T.Photometric = PHOTOMETRIC_RGB;
      T.Samples = 4;
      T.GreyTwin = true;
    }
    return T;
  }
  std::uint32_t Alpha(std::uint32_t X, std::uint32_t Y) const {
    const std::uint32_t K = (X + 3 * Y) % 7;
    return K == 0 ? 0 : K == 1 ? Max() : (X * 977 + Y * 331) % (Max() + 1);
  }
  // Colour map entries that are no multiple of 257, so that rounding to
  // 8 bits matters, and whose 8-bit values all differ.
  std::uint16_t MapEntry(std::uint32_t Index, int Channel) const {
    const std::uint32_t Entries = 1u << Bits;
    const std::uint32_t Step = 0xFFFF / Entries;
    const std::uint32_t Spread = (Index * (Channel == 0 ? 1 : Channel == 1 ? 7 : 13)) % Entries;
    if (EightBitMap) return static_cast<std::uint16_t>(Spread * 255 / std::max<std::uint32_t>(Entries - 1, 1));
    return static_cast<std::uint16_t>(Spread * Step + 100 + (Index * 37) % (Step > 200 ? Step - 200 : 1));
  }
};

// The samples of Count pixels of one row of a plane (Per samples a pixel,
// the first being sample First), as libtiff takes them: packed from the
// high bit down, 16-bit ones in the machine's order.
std::vector<unsigned char> Packed(const TTiff& T, std::uint32_t X0, std::uint32_t Y, std::uint32_t Count,
                                  std::uint32_t First, std::uint32_t Per) {
  std::vector<unsigned char> Row((static_cast<std::size_t>(Count) * Per * T.Bits + 7) / 8, 0);
  std::size_t K = 0;
  for (std::uint32_t X = X0; X < X0 + Count; ++X)
    for (std::uint32_t S = First; S < First + Per; ++S, ++K) {
      const std::uint32_t V = X < T.Width && Y < T.Height ? T.At(X, Y, S) : 0;
      if (T.Bits == 16) {
        const auto Short = static_cast<std::uint16_t>(V);
        std::memcpy(Row.data() + 2 * K, &Short, 2);
      } else if (T.Bits == 8) {
        Row[K] = static_cast<unsigned char>(V);
      } else {
        const std::size_t Bit = K * T.Bits;
        Row[Bit / 8] = static_cast<unsigned char>(Row[Bit / 8] | V << (8 - T.Bits - Bit % 8));
      }
    }
  return Row;
}

// Writes T with libtiff to a fresh file; its path.
std::string Write(const TTiff& T) {
  const std::string Path = FreshPath();
  TIFF* Tif = TIFFOpen(Path.c_str(), T.BigEndian ? "wb" : "wl");
  if (!Tif) throw std::runtime_error("libtiff cannot write " + Path);
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, T.Width);
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, T.Height);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, T.Bits);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, T.Samples);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, T.Photometric);
  TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, T.Planar);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION, T.Compression);
  TIFFSetField(Tif, TIFFTAG_ORIENTATION, T.Orientation);
  if (T.Photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(Tif, TIFFTAG_INKSET, INKSET_CMYK);
  if (T.Predictor != PREDICTOR_NONE) TIFFSetField(Tif, TIFFTAG_PREDICTOR, T.Predictor);
  if (T.FaxMode) TIFFSetField(Tif, TIFFTAG_FAXMODE, T.FaxMode);
  if (T.Compression == COMPRESSION_JPEG) {
    TIFFSetField(Tif, TIFFTAG_JPEGQUALITY, 90);
    if (T.Photometric == PHOTOMETRIC_YCBCR) TIFFSetField(Tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  if (T.HasAlpha()) {
    const std::uint16_t Extra[1] = {T.Extra};
    TIFFSetField(Tif, TIFFTAG_EXTRASAMPLES, 1, Extra);
  }
  std::vector<std::uint16_t> Map[3];
  if (T.Photometric == PHOTOMETRIC_PALETTE) {
    for (int C = 0; C < 3; ++C)
      for (std::uint32_t I = 0; I < (1u << T.Bits); ++I) Map[C].push_back(T.MapEntry(I, C));
    TIFFSetField(Tif, TIFFTAG_COLORMAP, Map[0].data(), Map[1].data(), Map[2].data());
  }
  const bool Separate = T.Planar == PLANARCONFIG_SEPARATE;
  const std::uint32_t Planes = Separate ? T.Samples : 1, Per = Separate ? 1 : T.Samples;
  bool Ok = true;
  if (T.Tiled) {
    const std::uint32_t Side = 16;
    TIFFSetField(Tif, TIFFTAG_TILEWIDTH, Side);
    TIFFSetField(Tif, TIFFTAG_TILELENGTH, Side);
    for (std::uint32_t P = 0; P < Planes; ++P)
      for (std::uint32_t Y0 = 0; Y0 < T.Height; Y0 += Side)
        for (std::uint32_t X0 = 0; X0 < T.Width; X0 += Side) {
          std::vector<unsigned char> Tile;
          for (std::uint32_t Y = Y0; Y < Y0 + Side; ++Y) {
            const auto Row = Packed(T, X0, Y, Side, Separate ? P : 0, Per);
            Tile.insert(Tile.end(), Row.begin(), Row.end());
          }
          Ok = Ok && TIFFWriteTile(Tif, Tile.data(), X0, Y0, 0, static_cast<std::uint16_t>(P)) >= 0;
        }
  } else {
    TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, T.RowsPerStrip);
    for (std::uint32_t P = 0; P < Planes; ++P)
      for (std::uint32_t Y = 0; Y < T.Height; ++Y) {
        auto Row = Packed(T, 0, Y, T.Width, Separate ? P : 0, Per);
        Ok = Ok && TIFFWriteScanline(Tif, Row.data(), Y, static_cast<std::uint16_t>(P)) >= 0;
      }
  }
  TIFFClose(Tif);
  if (!Ok) throw std::runtime_error(std::string("libtiff cannot write the picture ") + T.Name);
  return Path;
}

// ---------------------------------------------------------------- decoding

const TPictureFormat& Tiff() { return *TPictureFormat::ByExtension("tif"); }

// Rows of 32-bit pixels (or 64-bit ones) handed out top to bottom, each
// once; a pixel never written keeps a value no decode gives. Rows of the
// other width are never to be asked for.
template <class TPixel>
class TBands : public TRowTarget {
 public:
  static constexpr TPixel Unwritten = static_cast<TPixel>(0x1234567812345678ull);
  TBands(int Width, int Height)
      : W(Width), H(Height), Pixels(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), Unwritten) {}
  std::uint32_t* Rows(int Y, int Count) override {
    if constexpr (sizeof(TPixel) == 4) {
      return Ask(Y, Count);
    } else {
      ADD_FAILURE() << "32-bit rows asked of a wide picture";
      return nullptr;
    }
  }
  std::uint64_t* WideRows(int Y, int Count) override {
    if constexpr (sizeof(TPixel) == 8) {
      return Ask(Y, Count);
    } else {
      ADD_FAILURE() << "wide rows asked of a 32-bit picture";
      return nullptr;
    }
  }
  TPixel At(int X, int Y) const {
    return Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(W) + static_cast<std::size_t>(X)];
  }
  int W, H;
  int Next = 0;
  std::vector<TPixel> Pixels;

 private:
  TPixel* Ask(int Y, int Count) {
    EXPECT_EQ(Y, Next) << "rows asked for out of order";
    EXPECT_GT(Count, 0);
    EXPECT_LE(Y + Count, H);
    Next = Y + Count;
    return Pixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(W);
  }
};
using TBandTarget = TBands<std::uint32_t>;
using TWideTarget = TBands<std::uint64_t>;

struct TLoaded {
  std::optional<std::string> Refused;
  // The header check's depth and budget.
  int ChannelBits = 0;
  std::uint32_t BytesPerPixel = 0;
  TDecodeResult Result;
  TPictureMeta Meta;
  int Applied = 0;
  std::optional<TBandTarget> Target;
  std::optional<TWideTarget> Wide;

  int Unwritten() const {
    return static_cast<int>(std::count(Target->Pixels.begin(), Target->Pixels.end(), TBandTarget::Unwritten));
  }
};

// The decode as the program runs it: the header check, then Run, into
// 32-bit pixels unless KeepDepth.
TLoaded Load(const std::string& File, bool KeepStored = true, bool KeepDepth = false) {
  TLoaded L;
  TMemorySource Src(reinterpret_cast<const unsigned char*>(File.data()), File.size());
  TPictureHeader H;
  L.Refused = H.Parse(Tiff(), Src);
  if (L.Refused) return L;
  L.ChannelBits = H.ChannelBits;
  L.BytesPerPixel = H.DecodedBytesPerPixel;
  H.KeepDepth(KeepDepth);
  auto Decoder = TFormatDecoder::Make(Tiff(), Src, H);
  if (!Decoder) {
    ADD_FAILURE() << "no TIFF decoder";
    return L;
  }
  L.Result = Decoder->Run(H, KeepStored, L.Meta, L.Applied, [&](int W, int Ht, bool Wide) -> TRowTarget* {
    if (Wide) return &L.Wide.emplace(W, Ht);
    return &L.Target.emplace(W, Ht);
  });
  return L;
}

// ---------------------------------------------------------------- references

// A PBM (P4) as a picture of one sample, 1 for white.
std::optional<TReferencePicture> ParsePbm(const std::string& Bytes) {
  if (Bytes.size() < 3 || Bytes.compare(0, 2, "P4") != 0) return std::nullopt;
  std::size_t At = 2;
  int Numbers[2] = {0, 0};
  for (int& N : Numbers) {
    while (At < Bytes.size() && std::isspace(static_cast<unsigned char>(Bytes[At]))) ++At;
    while (At < Bytes.size() && std::isdigit(static_cast<unsigned char>(Bytes[At]))) N = N * 10 + (Bytes[At++] - '0');
  }
  ++At;
  TReferencePicture P;
  P.Width = Numbers[0];
  P.Height = Numbers[1];
  P.Depth = 1;
  P.MaxValue = 1;
  const std::size_t RowBytes = (static_cast<std::size_t>(P.Width) + 7) / 8;
  if (P.Width <= 0 || P.Height <= 0 || Bytes.size() < At + RowBytes * static_cast<std::size_t>(P.Height))
    return std::nullopt;
  for (int Y = 0; Y < P.Height; ++Y)
    for (int X = 0; X < P.Width; ++X) {
      const auto Byte = static_cast<unsigned char>(
          Bytes[At + RowBytes * static_cast<std::size_t>(Y) + static_cast<std::size_t>(X / 8)]);
      P.Samples.push_back((Byte >> (7 - X % 8) & 1) != 0 ? 0 : 1);
    }
  return P;
}

std::optional<TReferencePicture> ParseAny(const std::string& Bytes) {
  if (Bytes.compare(0, 2, "P4") == 0) return ParsePbm(Bytes);
  return ParsePam(Bytes);
}

struct TReference {
  TReferencePicture Colour;
  std::optional<TReferencePicture> Alpha;
};

// tifftopnm's own reading of the stored rows (never turned), with the
// alpha it writes beside them.
std::optional<TReference> Tifftopnm(const std::string& Path, bool WithAlpha) {
  const std::string Tool = FindTool("tifftopnm");
  if (Tool.empty()) {
    ADD_FAILURE() << "tifftopnm (netpbm) is not installed";
    return std::nullopt;
  }
  const std::string AlphaPath = Path + ".alpha.pgm";
  std::vector<std::string> Argv = {Tool, "-byrow", "-orientraw", "-quiet"};
  if (WithAlpha) Argv.push_back("-alphaout=" + AlphaPath);
  Argv.push_back(Path);
  const auto Out = RunTool(Argv);
  if (!Out) return std::nullopt;
  auto Colour = ParseAny(*Out);
  if (!Colour) return std::nullopt;
  TReference R{*Colour, std::nullopt};
  if (WithAlpha) {
    R.Alpha = ParsePam(ReadFile(AlphaPath));
    if (!R.Alpha) return std::nullopt;
  }
  return R;
}

// libtiff's own RGBA reading, as tiff2rgba writes it without alpha, read
// back by tifftopnm (an RGB picture of 8-bit samples, which it copies).
std::optional<TReferencePicture> Tiff2rgba(const std::string& Path) {
  const std::string Tool = FindTool("tiff2rgba");
  if (Tool.empty()) {
    ADD_FAILURE() << "tiff2rgba (libtiff) is not installed";
    return std::nullopt;
  }
  const std::string Rgb = Path + ".rgb.tif";
  if (!RunTool({Tool, "-n", Path, Rgb})) return std::nullopt;
  auto R = Tifftopnm(Rgb, false);
  if (!R) return std::nullopt;
  return R->Colour;
}

std::uint32_t Eight(std::uint32_t V, int Max) { return static_cast<std::uint32_t>(std::lround(255.0 * V / Max)); }

// The pixel the reference gives, with straight alpha at 8 bits: stored
// premultiplied colour divided by its alpha, rounded once.
std::uint32_t Expected(const TReference& R, int X, int Y, bool Premultiplied) {
  const TReferencePicture& C = R.Colour;
  if (!R.Alpha) return C.Argb(X, Y);
  const std::uint32_t A = R.Alpha->Sample(X, Y, 0);
  std::uint32_t Rgb[3];
  for (int S = 0; S < 3; ++S) {
    const std::uint32_t V = C.Sample(X, Y, C.Depth == 1 ? 0 : S);
    Rgb[S] = !Premultiplied ? Eight(V, C.MaxValue)
             : A == 0       ? 0
                            : std::min<std::uint32_t>(255, static_cast<std::uint32_t>(std::lround(255.0 * V / A)));
  }
  return Eight(A, R.Alpha->MaxValue) << 24 | Rgb[0] << 16 | Rgb[1] << 8 | Rgb[2];
}

// Every pixel of Got's rows [From, To) equals Want's.
void ExpectPixels(const TBandTarget& Got, int From, int To, const std::function<std::uint32_t(int, int)>& Want,
                  const char* Whose) {
  int Wrong = 0;
  for (int Y = From; Y < To; ++Y)
    for (int X = 0; X < Got.W; ++X)
      if (Got.At(X, Y) != Want(X, Y) && Wrong++ == 0)
        ADD_FAILURE() << "first differing pixel (" << X << ", " << Y << "): " << std::hex << Got.At(X, Y) << " where "
                      << Whose << " gives " << Want(X, Y);
  EXPECT_EQ(Wrong, 0) << "pixels unlike " << Whose << "'s";
}

// ---------------------------------------------------------------- pixels

TEST(TiffDecode, EveryLayoutGivesTifftopnmsPixels) {
  const TTiff Layouts[] = {
      {.Name = "bilevel", .Photometric = PHOTOMETRIC_MINISBLACK, .Bits = 1, .Samples = 1},
      {.Name = "grey 2 bits", .Photometric = PHOTOMETRIC_MINISBLACK, .Bits = 2, .Samples = 1},
      {.Name = "grey 4 bits, white is zero", .Photometric = PHOTOMETRIC_MINISWHITE, .Bits = 4, .Samples = 1},
      {.Name = "grey 8 bits", .Photometric = PHOTOMETRIC_MINISBLACK, .Samples = 1},
      {.Name = "grey 8 bits, white is zero", .Photometric = PHOTOMETRIC_MINISWHITE, .Samples = 1},
      {.Name = "grey 16 bits", .Photometric = PHOTOMETRIC_MINISBLACK, .Bits = 16, .Samples = 1},
      {.Name = "grey and alpha", .Photometric = PHOTOMETRIC_MINISBLACK, .Samples = 2},
      {.Name = "grey and premultiplied alpha",
       .Photometric = PHOTOMETRIC_MINISBLACK,
       .Samples = 2,
       .Extra = EXTRASAMPLE_ASSOCALPHA},
      {.Name = "grey and premultiplied alpha, 16 bits",
       .Photometric = PHOTOMETRIC_MINISBLACK,
       .Bits = 16,
       .Samples = 2,
       .Extra = EXTRASAMPLE_ASSOCALPHA},
      {.Name = "RGB"},
      {.Name = "RGB 16 bits", .Bits = 16},
      {.Name = "RGBA", .Samples = 4},
      {.Name = "RGBA premultiplied", .Samples = 4, .Extra = EXTRASAMPLE_ASSOCALPHA},
      {.Name = "RGBA 16 bits", .Bits = 16, .Samples = 4},
      {.Name = "RGBA 16 bits premultiplied", .Bits = 16, .Samples = 4, .Extra = EXTRASAMPLE_ASSOCALPHA},
      {.Name = "RGB in separate planes", .Planar = PLANARCONFIG_SEPARATE},
      {.Name = "RGBA premultiplied in separate planes",
       .Samples = 4,
       .Extra = EXTRASAMPLE_ASSOCALPHA,
       .Planar = PLANARCONFIG_SEPARATE},
      {.Name = "RGB, LZW with differences", .Compression = COMPRESSION_LZW, .Predictor = PREDICTOR_HORIZONTAL},
      {.Name = "grey 16 bits, Deflate with differences",
       .Photometric = PHOTOMETRIC_MINISBLACK,
       .Bits = 16,
       .Samples = 1,
       .Compression = COMPRESSION_ADOBE_DEFLATE,
       .Predictor = PREDICTOR_HORIZONTAL},
      {.Name = "RGBA, PackBits", .Samples = 4, .Compression = COMPRESSION_PACKBITS},
      {.Name = "one strip", .RowsPerStrip = 1000},
      {.Name = "a strip a row", .Samples = 4, .RowsPerStrip = 1},
      {.Name = "tiled RGB, LZW", .Compression = COMPRESSION_LZW, .Tiled = true},
      {.Name = "tiled RGBA in separate planes", .Samples = 4, .Planar = PLANARCONFIG_SEPARATE, .Tiled = true},
      {.Name = "tiled grey and alpha, Deflate",
       .Photometric = PHOTOMETRIC_MINISBLACK,
       .Samples = 2,
       .Compression = COMPRESSION_ADOBE_DEFLATE,
       .Tiled = true},
      {.Name = "fax G4",
       .Photometric = PHOTOMETRIC_MINISWHITE,
       .Bits = 1,
       .Samples = 1,
       .Compression = COMPRESSION_CCITTFAX4,
       .Width = 203,
       .Height = 41,
       .RowsPerStrip = 41},
      {.Name = "fax G3",
       .Photometric = PHOTOMETRIC_MINISWHITE,
       .Bits = 1,
       .Samples = 1,
       .Compression = COMPRESSION_CCITTFAX3,
       .Width = 203,
       .Height = 41,
       .RowsPerStrip = 8},
  };
  for (const TTiff& T : Layouts) {
    SCOPED_TRACE(T.Name);
    const std::string Path = Write(T);
    const TLoaded L = Load(ReadFile(Path));
    ASSERT_FALSE(L.Refused) << *L.Refused;
    ASSERT_TRUE(L.Result.Ok()) << static_cast<int>(L.Result.Failure);
    EXPECT_EQ(L.Result.Warning, TDecodeWarning::None);
    ASSERT_TRUE(L.Target);
    const auto Ref = Tifftopnm(T.NeedsTwin() ? Write(T.Twin()) : Path, T.HasAlpha());
    ASSERT_TRUE(Ref) << "tifftopnm cannot read it";
    ASSERT_EQ(Ref->Colour.Width, L.Target->W);
    ASSERT_EQ(Ref->Colour.Height, L.Target->H);
    const bool Premultiplied = T.Extra == EXTRASAMPLE_ASSOCALPHA;
    ExpectPixels(
        *L.Target, 0, L.Target->H, [&](int X, int Y) { return Expected(*Ref, X, Y, Premultiplied); }, "tifftopnm");
  }
}

// The pixel the reference gives at 16 bits a channel: its samples (grey
// spread to the three colour channels), stored premultiplied colour
// divided by its alpha at 16 bits, rounded once; no alpha is 0xFFFF.
std::uint64_t ExpectedWide(const TReference& R, int X, int Y, bool Premultiplied) {
  const TReferencePicture& C = R.Colour;
  const std::uint64_t A = R.Alpha ? R.Alpha->Sample(X, Y, 0) : 0xFFFF;
  std::uint64_t Rgb[3];
  for (int S = 0; S < 3; ++S) {
    const std::uint64_t V = C.Sample(X, Y, C.Depth == 1 ? 0 : S);
    Rgb[S] = !Premultiplied ? V
             : A == 0       ? 0
                            : std::min<std::uint64_t>(65535, static_cast<std::uint64_t>(std::lround(
                                                                 65535.0 * static_cast<double>(V) / static_cast<double>(A))));
  }
  return A << 48 | Rgb[0] << 32 | Rgb[1] << 16 | Rgb[2];
}

// 16-bit layouts kept at 16 bits a channel: every sample as tifftopnm
// reads it, all 16 bits, from files of either byte order (the samples are
// spread over the whole range, so a byte swapped or dropped shows).
TEST(TiffDecode, SixteenBitLayoutsKeptAtTheirDepthGiveTifftopnmsSamples) {
  const TTiff Layouts[] = {
      {.Name = "grey", .Photometric = PHOTOMETRIC_MINISBLACK, .Bits = 16, .Samples = 1},
      {.Name = "grey, big-endian", .Photometric = PHOTOMETRIC_MINISBLACK, .Bits = 16, .Samples = 1, .BigEndian = true},
      {.Name = "grey, white is zero", .Photometric = PHOTOMETRIC_MINISWHITE, .Bits = 16, .Samples = 1},
      {.Name = "grey and alpha, big-endian",
       .Photometric = PHOTOMETRIC_MINISBLACK,
       .Bits = 16,
       .Samples = 2,
       .BigEndian = true},
      {.Name = "grey and premultiplied alpha",
       .Photometric = PHOTOMETRIC_MINISBLACK,
       .Bits = 16,
       .Samples = 2,
       .Extra = EXTRASAMPLE_ASSOCALPHA},
      {.Name = "RGB", .Bits = 16},
      {.Name = "RGB, big-endian", .Bits = 16, .BigEndian = true},
      {.Name = "RGBA", .Bits = 16, .Samples = 4},
      {.Name = "RGBA, big-endian", .Bits = 16, .Samples = 4, .BigEndian = true},
      {.Name = "RGBA premultiplied", .Bits = 16, .Samples = 4, .Extra = EXTRASAMPLE_ASSOCALPHA},
      {.Name = "RGBA premultiplied, big-endian",
       .Bits = 16,
       .Samples = 4,
       .Extra = EXTRASAMPLE_ASSOCALPHA,
       .BigEndian = true},
      {.Name = "RGB in separate planes, big-endian", .Bits = 16, .Planar = PLANARCONFIG_SEPARATE, .BigEndian = true},
      {.Name = "RGBA in separate planes", .Bits = 16, .Samples = 4, .Planar = PLANARCONFIG_SEPARATE},
      {.Name = "RGB, LZW with differences",
       .Bits = 16,
       .Compression = COMPRESSION_LZW,
       .Predictor = PREDICTOR_HORIZONTAL},
      {.Name = "grey, Deflate with differences, big-endian",
       .Photometric = PHOTOMETRIC_MINISBLACK,
       .Bits = 16,
       .Samples = 1,
       .Compression = COMPRESSION_ADOBE_DEFLATE,
       .Predictor = PREDICTOR_HORIZONTAL,
       .BigEndian = true},
      {.Name = "RGBA with differences, big-endian",
       .Bits = 16,
       .Samples = 4,
       .Compression = COMPRESSION_ADOBE_DEFLATE,
       .Predictor = PREDICTOR_HORIZONTAL,
       .BigEndian = true},
      {.Name = "tiled RGBA, big-endian", .Bits = 16, .Samples = 4, .Tiled = true, .BigEndian = true},
      {.Name = "tiled grey in separate planes with alpha",
       .Photometric = PHOTOMETRIC_MINISBLACK,
       .Bits = 16,
       .Samples = 2,
       .Planar = PLANARCONFIG_SEPARATE,
       .Tiled = true},
  };
  for (const TTiff& T : Layouts) {
    SCOPED_TRACE(T.Name);
    const std::string Path = Write(T);
    const TLoaded L = Load(ReadFile(Path), true, true);
    ASSERT_FALSE(L.Refused) << *L.Refused;
    EXPECT_EQ(L.ChannelBits, 16);
    EXPECT_EQ(L.BytesPerPixel, 8u) << "the budget counts 8 bytes a pixel";
    ASSERT_TRUE(L.Result.Ok()) << static_cast<int>(L.Result.Failure);
    EXPECT_EQ(L.Result.Warning, TDecodeWarning::None);
    ASSERT_TRUE(L.Wide) << "decoded into wide rows";
    EXPECT_FALSE(L.Target);
    const auto Ref = Tifftopnm(T.NeedsTwin() ? Write(T.Twin()) : Path, T.HasAlpha());
    ASSERT_TRUE(Ref) << "tifftopnm cannot read it";
    ASSERT_EQ(Ref->Colour.MaxValue, 65535);
    ASSERT_EQ(Ref->Colour.Width, L.Wide->W);
    ASSERT_EQ(Ref->Colour.Height, L.Wide->H);
    const bool Premultiplied = T.Extra == EXTRASAMPLE_ASSOCALPHA;
    int Wrong = 0, BothBytes = 0;
    for (int Y = 0; Y < L.Wide->H; ++Y)
      for (int X = 0; X < L.Wide->W; ++X) {
        const std::uint64_t Want = ExpectedWide(*Ref, X, Y, Premultiplied);
        BothBytes += (Want >> 8 & 0xFF) != (Want & 0xFF);
        if (L.Wide->At(X, Y) != Want && Wrong++ == 0)
          ADD_FAILURE() << "first differing pixel (" << X << ", " << Y << "): " << std::hex << L.Wide->At(X, Y)
                        << " where tifftopnm gives " << Want;
      }
    EXPECT_EQ(Wrong, 0);
    EXPECT_GT(BothBytes, 0) << "samples whose two bytes differ";
  }
}

// 16-bit layouts read through 8 bits (a palette's entries, libtiff's RGBA
// reading), and 8-bit ones, are 32-bit pictures whether or not the caller
// keeps depth, the same pixels either way.
TEST(TiffDecode, OtherLayoutsStay32BitWhenDepthIsKept) {
  const TTiff Layouts[] = {
      {.Name = "palette 16 bits",
       .Photometric = PHOTOMETRIC_PALETTE,
       .Bits = 16,
       .Samples = 1,
       .Width = 9,
       .Height = 5},
      {.Name = "CMYK 16 bits", .Photometric = PHOTOMETRIC_SEPARATED, .Bits = 16, .Samples = 4},
      {.Name = "RGB 8 bits"},
  };
  for (const TTiff& T : Layouts) {
    SCOPED_TRACE(T.Name);
    const std::string File = ReadFile(Write(T));
    const TLoaded Kept = Load(File, true, true), Narrow = Load(File, true, false);
    ASSERT_FALSE(Kept.Refused) << *Kept.Refused;
    EXPECT_EQ(Kept.ChannelBits, 8);
    EXPECT_EQ(Kept.BytesPerPixel, 4u);
    EXPECT_FALSE(Kept.Wide);
    EXPECT_EQ(Kept.Result.Failure, Narrow.Result.Failure);
    ASSERT_EQ(Kept.Target.has_value(), Narrow.Target.has_value());
    if (Kept.Target) {
      EXPECT_EQ(Kept.Target->Pixels, Narrow.Target->Pixels);
    }
  }
}

// tifftopnm takes 16-bit map entries to 8 bits rounding down; the decoder
// rounds. The reference tells which entry each pixel is (the entries'
// 8-bit values all differ), the entry gives the colour.
TEST(TiffDecode, PaletteEntriesAreRoundedToEightBits) {
  for (const int Depth : {1, 4, 8}) {
    const auto Bits = static_cast<std::uint16_t>(Depth);
    const TTiff T{.Name = "palette", .Photometric = PHOTOMETRIC_PALETTE, .Bits = Bits, .Samples = 1};
    SCOPED_TRACE(Bits);
    const std::string Path = Write(T);
    const TLoaded L = Load(ReadFile(Path));
    ASSERT_FALSE(L.Refused) << *L.Refused;
    ASSERT_TRUE(L.Result.Ok());
    const auto Ref = Tifftopnm(Path, false);
    ASSERT_TRUE(Ref);
    std::map<std::uint32_t, std::uint32_t> Entry;  // tifftopnm's colour: the decoder's
    auto Channel = [](std::uint16_t V, bool Round) {
      return static_cast<std::uint32_t>(Round ? std::lround(V * 255.0 / 65535) : V * 255 / 65535);
    };
    for (std::uint32_t I = 0; I < (1u << Bits); ++I) {
      std::uint32_t Floor = 0xFF000000u, Rounded = 0xFF000000u;
      for (int C = 0; C < 3; ++C) {
        Floor |= Channel(T.MapEntry(I, C), false) << (16 - 8 * C);
        Rounded |= Channel(T.MapEntry(I, C), true) << (16 - 8 * C);
      }
      ASSERT_TRUE(Entry.emplace(Floor, Rounded).second) << "entries alike at 8 bits";
    }
    ExpectPixels(
        *L.Target, 0, L.Target->H,
        [&](int X, int Y) {
          const auto It = Entry.find(Ref->Colour.Argb(X, Y));
          return It == Entry.end() ? 0u : It->second;
        },
        "the map entry tifftopnm shows");
  }
}

TEST(TiffDecode, AColourMapOfEightBitEntriesIsReadAsLibtiffReadsIt) {
  const TTiff T{.Name = "8-bit map", .Photometric = PHOTOMETRIC_PALETTE, .Samples = 1, .EightBitMap = true};
  const std::string Path = Write(T);
  const TLoaded L = Load(ReadFile(Path));
  ASSERT_TRUE(L.Result.Ok());
  const auto Ref = Tiff2rgba(Path);
  ASSERT_TRUE(Ref);
  ExpectPixels(
      *L.Target, 0, L.Target->H, [&](int X, int Y) { return Ref->Argb(X, Y); }, "tiff2rgba");
}

// Layouts the decoder leaves to libtiff's RGBA reading give its pixels,
// as stored: a bottom-up orientation, which that reading would turn, is
// left to the decode's caller.
TEST(TiffDecode, OtherLayoutsGiveLibtiffsRgbaReadingAsStored) {
  const TTiff Layouts[] = {
      {.Name = "CMYK", .Photometric = PHOTOMETRIC_SEPARATED, .Samples = 4},
      {.Name = "YCbCr JPEG",
       .Photometric = PHOTOMETRIC_YCBCR,
       .Compression = COMPRESSION_JPEG,
       .Width = 45,
       .Height = 35,
       .RowsPerStrip = 16},
  };
  for (const TTiff& Base : Layouts) {
    SCOPED_TRACE(Base.Name);
    const std::string Path = Write(Base);
    const auto Ref = Tiff2rgba(Path);
    ASSERT_TRUE(Ref);
    for (const int Turn : {ORIENTATION_TOPLEFT, ORIENTATION_BOTLEFT, ORIENTATION_RIGHTBOT}) {
      const auto Orientation = static_cast<std::uint16_t>(Turn);
      SCOPED_TRACE(Orientation);
      TTiff T = Base;
      T.Orientation = Orientation;
      const TLoaded L = Load(ReadFile(Write(T)));
      ASSERT_FALSE(L.Refused) << *L.Refused;
      ASSERT_TRUE(L.Result.Ok()) << static_cast<int>(L.Result.Failure);
      EXPECT_EQ(L.Result.Warning, TDecodeWarning::None);
      EXPECT_EQ(L.Meta.Orientation, Orientation);
      ExpectPixels(
          *L.Target, 0, L.Target->H, [&](int X, int Y) { return Ref->Argb(X, Y); }, "tiff2rgba");
    }
  }
}

// ---------------------------------------------------------------- meta

// A file with the tags given, decoded up to its pixels.
TPictureMeta StartOn(const std::function<void(TIFF*)>& Tags, TDecodeResult* Started = nullptr) {
  const TTiff T{.Name = "meta", .Photometric = PHOTOMETRIC_MINISBLACK, .Samples = 1, .Width = 8, .Height = 4};
  const std::string Path = FreshPath();
  TIFF* Tif = TIFFOpen(Path.c_str(), "w");
  EXPECT_NE(Tif, nullptr);
  TPictureMeta Meta;
  if (!Tif) return Meta;
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, T.Width);
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, T.Height);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  Tags(Tif);
  for (std::uint32_t Y = 0; Y < T.Height; ++Y) {
    auto Row = Packed(T, 0, Y, T.Width, 0, 1);
    TIFFWriteScanline(Tif, Row.data(), Y, 0);
  }
  TIFFClose(Tif);
  const std::string File = ReadFile(Path);
  TMemorySource Src(reinterpret_cast<const unsigned char*>(File.data()), File.size());
  TPictureHeader H;
  EXPECT_FALSE(H.Parse(Tiff(), Src));
  auto Decoder = TFormatDecoder::Make(Tiff(), Src, H);
  const TDecodeResult Result = Decoder->Start(Meta);
  EXPECT_TRUE(Result.Ok());
  if (Started) *Started = Result;
  return Meta;
}

TEST(TiffDecode, TheProfileIsKeptByteForByte) {
  std::vector<unsigned char> Profile(333);
  for (std::size_t I = 0; I < Profile.size(); ++I) Profile[I] = static_cast<unsigned char>(I * 7 + 1);
  const TPictureMeta Meta = StartOn([&](TIFF* Tif) {
    TIFFSetField(Tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(Profile.size()), Profile.data());
  });
  EXPECT_EQ(Meta.Profile, Profile);
  EXPECT_TRUE(StartOn([](TIFF*) {}).Profile.empty());
}

TEST(TiffDecode, ResolutionIsInPixelsPerInch) {
  const struct {
    const char* Name;
    float X, Y;
    int Unit;  // 0: no unit tag (inches, by the format's default)
    double XDpi, YDpi;
  } Cases[] = {
      {"inches", 300, 150, RESUNIT_INCH, 300, 150},
      {"centimetres", 118.11f, 118.11f, RESUNIT_CENTIMETER, 300, 300},
      {"no unit tag", 72, 72, 0, 72, 72},
      {"no absolute unit", 300, 300, RESUNIT_NONE, 0, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPictureMeta Meta = StartOn([&](TIFF* Tif) {
      TIFFSetField(Tif, TIFFTAG_XRESOLUTION, Case.X);
      TIFFSetField(Tif, TIFFTAG_YRESOLUTION, Case.Y);
      if (Case.Unit) TIFFSetField(Tif, TIFFTAG_RESOLUTIONUNIT, Case.Unit);
    });
    EXPECT_NEAR(Meta.XDpi, Case.XDpi, 0.01);
    EXPECT_NEAR(Meta.YDpi, Case.YDpi, 0.01);
  }
  EXPECT_FALSE(StartOn([](TIFF*) {}).HasResolution());
}

TEST(TiffDecode, TheOrientationTagIsReadAndThePixelsAreTurnedOnlyByRun) {
  for (int Turn = 1; Turn <= 8; ++Turn) {
    const auto Orientation = static_cast<std::uint16_t>(Turn);
    SCOPED_TRACE(Orientation);
    const TTiff T{.Name = "turned", .Samples = 4, .Width = 9, .Height = 5, .Orientation = Orientation};
    const std::string Path = Write(T);
    const TLoaded Stored = Load(ReadFile(Path), true);
    ASSERT_TRUE(Stored.Result.Ok());
    EXPECT_EQ(Stored.Meta.Orientation, Orientation);
    EXPECT_EQ(Stored.Applied, 1);
    const auto Ref = Tifftopnm(Path, true);
    ASSERT_TRUE(Ref);
    ExpectPixels(
        *Stored.Target, 0, Stored.Target->H, [&](int X, int Y) { return Expected(*Ref, X, Y, false); },
        "tifftopnm -orientraw");
    const TLoaded Shown = Load(ReadFile(Path), false);
    ASSERT_TRUE(Shown.Result.Ok());
    EXPECT_EQ(Shown.Applied, Orientation);
    EXPECT_EQ(Shown.Target->W, Orientation >= 5 ? 5 : 9);
  }
}

// ---------------------------------------------------------------- damage

// A grey picture put together byte by byte with its directory ahead of
// its strips (libtiff's writer puts it behind them), so that a file cut
// short loses strips and keeps its directory.
std::string DirectoryFirst(std::uint32_t Width, std::uint32_t Height, std::uint32_t RowsPerStrip, std::string* Pixels) {
  const std::uint32_t Strips = (Height + RowsPerStrip - 1) / RowsPerStrip;
  const std::uint16_t Entries = 9;
  const std::uint32_t Directory = 8, Arrays = Directory + 2 + 12u * Entries + 4;
  const std::uint32_t Data = Arrays + 8 * Strips;
  std::string F = std::string("II*\0", 4);
  auto U16 = [&](std::uint32_t V) { F += static_cast<char>(V & 0xFF), F += static_cast<char>(V >> 8 & 0xFF); };
  auto U32 = [&](std::uint32_t V) { U16(V & 0xFFFF), U16(V >> 16); };
  auto Field = [&](std::uint32_t Tag, std::uint32_t Type, std::uint32_t Count, std::uint32_t Value) {
    U16(Tag), U16(Type), U32(Count);
    if (Type == 3 && Count == 1)
      U16(Value), U16(0);
    else
      U32(Value);
  };
  U32(Directory);
  U16(Entries);
  Field(256, 3, 1, Width);
  Field(257, 3, 1, Height);
  Field(258, 3, 1, 8);
  Field(259, 3, 1, 1);
  Field(262, 3, 1, 1);
  Field(273, 4, Strips, Arrays);
  Field(277, 3, 1, 1);
  Field(278, 3, 1, RowsPerStrip);
  Field(279, 4, Strips, Arrays + 4 * Strips);
  U32(0);
  for (std::uint32_t S = 0; S < Strips; ++S) U32(Data + S * RowsPerStrip * Width);
  for (std::uint32_t S = 0; S < Strips; ++S) U32(std::min(RowsPerStrip, Height - S * RowsPerStrip) * Width);
  Pixels->clear();
  for (std::uint32_t I = 0; I < Width * Height; ++I) *Pixels += static_cast<char>(I * 31 % 251);
  return F + *Pixels;
}

TEST(TiffDecode, AFileCutShortKeepsItsWholeStripsAndWarns) {
  std::string Samples;
  const std::string Whole = DirectoryFirst(20, 12, 3, &Samples);
  const std::string Path = FreshPath();
  WriteFile(Path, Whole);
  const auto Ref = Tifftopnm(Path, false);
  ASSERT_TRUE(Ref);
  // Two strips whole, the third cut inside, the fourth gone.
  const std::string Cut = Whole.substr(0, Whole.size() - Samples.size() + 2 * 60 + 25);
  const TLoaded L = Load(Cut);
  ASSERT_FALSE(L.Refused) << *L.Refused;
  ASSERT_TRUE(L.Result.Ok()) << static_cast<int>(L.Result.Failure);
  EXPECT_EQ(L.Result.Warning, TDecodeWarning::Truncated);
  EXPECT_EQ(L.Unwritten(), 0);
  ExpectPixels(
      *L.Target, 0, 6, [&](int X, int Y) { return Ref->Colour.Argb(X, Y); }, "tifftopnm on the whole file");
  EXPECT_EQ(Load(Cut).Target->Pixels, L.Target->Pixels) << "the same damage decodes the same way";
}

// The faults of two fax files libtiff reads and its tools show: rows of
// a one-dimensional G3 file without their end-of-line codes, and a row of
// more runs than libtiff has room for (runs of no length between pixels). Each loads with
// the pixels libtiff's own reading gives, and a warning.
TEST(TiffDecode, FaxFilesLibtiffReadsPastAreLoadedWithItsPixels) {
  const TTiff NoEndOfLine{.Name = "G3 rows without end-of-line codes",
                          .Photometric = PHOTOMETRIC_MINISWHITE,
                          .Bits = 1,
                          .Samples = 1,
                          .Compression = COMPRESSION_CCITTFAX3,
                          .Width = 64,
                          .Height = 20,
                          .RowsPerStrip = 10,
                          .FaxMode = FAXMODE_NOEOL};
  // End of line, then white runs of no length each followed by a black
  // pixel: two runs a pixel, more than libtiff keeps room for in a row.
  std::string Bits = "000000000001";
  for (int I = 0; I < 40; ++I) Bits += std::string("00110101") + "010";
  std::string Runs;
  for (std::size_t I = 0; I < Bits.size(); I += 8) {
    unsigned char Byte = 0;
    for (std::size_t B = 0; B < 8; ++B)
      Byte = static_cast<unsigned char>(Byte << 1 | (I + B < Bits.size() && Bits[I + B] == '1'));
    Runs += static_cast<char>(Byte);
  }
  const std::string Overflow = FreshPath();
  {
    TIFF* Tif = TIFFOpen(Overflow.c_str(), "w");
    ASSERT_NE(Tif, nullptr);
    TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, 32);
    TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, 2);
    ASSERT_GE(TIFFWriteRawStrip(Tif, 0, Runs.data(), static_cast<tmsize_t>(Runs.size())), 0);
    TIFFClose(Tif);
  }
  for (const std::string& Path : {Write(NoEndOfLine), Overflow}) {
    SCOPED_TRACE(Path);
    const TLoaded L = Load(ReadFile(Path));
    ASSERT_FALSE(L.Refused) << *L.Refused;
    ASSERT_TRUE(L.Result.Ok()) << static_cast<int>(L.Result.Failure);
    EXPECT_EQ(L.Result.Warning, TDecodeWarning::Corrupt);
    const auto Ref = Tiff2rgba(Path);
    ASSERT_TRUE(Ref);
    ExpectPixels(
        *L.Target, 0, L.Target->H, [&](int X, int Y) { return Ref->Argb(X, Y); }, "tiff2rgba");
  }
}

TEST(TiffDecode, ADamagedStripGivesACodeAndTheSamePixelsEveryTime) {
  const TTiff T{.Name = "deflate",
                .Compression = COMPRESSION_ADOBE_DEFLATE,
                .Predictor = PREDICTOR_HORIZONTAL,
                .Width = 64,
                .Height = 30,
                .RowsPerStrip = 10};
  const std::string Path = Write(T);
  const std::string Whole = ReadFile(Path);
  const auto Ref = Tifftopnm(Path, false);
  ASSERT_TRUE(Ref);
  std::uint64_t Offset = 0, Bytes = 0;
  {
    TIFF* Tif = TIFFOpen(Path.c_str(), "r");
    ASSERT_NE(Tif, nullptr);
    Offset = TIFFGetStrileOffset(Tif, 1);
    Bytes = TIFFGetStrileByteCount(Tif, 1);
    TIFFClose(Tif);
  }
  ASSERT_GT(Bytes, 16u);
  for (const std::uint64_t From : {std::uint64_t{2}, Bytes / 2, Bytes - 4}) {
    SCOPED_TRACE(From);
    std::string Damaged = Whole;
    for (std::uint64_t I = From; I < std::min(Bytes, From + 6); ++I)
      Damaged[Offset + I] = static_cast<char>(Damaged[Offset + I] ^ 0x5A);
    const TLoaded L = Load(Damaged);
    ASSERT_FALSE(L.Refused) << *L.Refused;
    ASSERT_TRUE(L.Result.Ok()) << static_cast<int>(L.Result.Failure);
    EXPECT_EQ(L.Result.Warning, TDecodeWarning::Corrupt);
    EXPECT_EQ(L.Unwritten(), 0);
    ExpectPixels(
        *L.Target, 0, 10, [&](int X, int Y) { return Ref->Colour.Argb(X, Y); }, "tifftopnm");
    ExpectPixels(
        *L.Target, 20, 30, [&](int X, int Y) { return Ref->Colour.Argb(X, Y); }, "tifftopnm");
    EXPECT_EQ(Load(Damaged).Target->Pixels, L.Target->Pixels);
  }
}

// Bytes damaged anywhere: a failure code, or pixels written throughout;
// never a crash or a read out of bounds (the sanitizers watch).
TEST(TiffDecode, DamageAnywhereEndsInACode) {
  const TTiff Fixtures[] = {
      {.Name = "LZW RGBA", .Samples = 4, .Compression = COMPRESSION_LZW, .Width = 30, .Height = 20},
      {.Name = "tiled", .Compression = COMPRESSION_ADOBE_DEFLATE, .Tiled = true, .Width = 40, .Height = 20},
      {.Name = "palette", .Photometric = PHOTOMETRIC_PALETTE, .Bits = 4, .Samples = 1, .Width = 30, .Height = 20},
      {.Name = "JPEG",
       .Photometric = PHOTOMETRIC_YCBCR,
       .Compression = COMPRESSION_JPEG,
       .Width = 32,
       .Height = 32,
       .RowsPerStrip = 16},
  };
  for (const TTiff& T : Fixtures) {
    SCOPED_TRACE(T.Name);
    const std::string Whole = ReadFile(Write(T));
    std::uint32_t Seed = 12345;
    auto Next = [&] { return Seed = Seed * 1103515245u + 12345u, Seed >> 8; };
    int Decoded = 0;
    for (int Round = 0; Round < 150; ++Round) {
      std::string Damaged = Whole;
      for (int K = 0; K < 1 + Round % 4; ++K) Damaged[Next() % Damaged.size()] = static_cast<char>(Next());
      const TLoaded L = Load(Damaged);
      if (L.Refused || !L.Target || !L.Result.Ok()) continue;
      ++Decoded;
      EXPECT_EQ(L.Unwritten(), 0) << "round " << Round;
    }
    EXPECT_GT(Decoded, 0);
  }
}

}  // namespace
}  // namespace skewpave
