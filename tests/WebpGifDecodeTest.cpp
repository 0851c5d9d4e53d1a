// The WebP and GIF decoders against their formats' own command-line
// decoders. WebP: dwebp, libwebp's own tool. GIF: giftopnm, netpbm's
// decoder, which has an LZW reader and interlace order of its own and
// gives the transparency as a mask (-alphaout); giflib's gif2rgb would
// share our decoder's library and shows no transparency. giftopnm writes
// the first frame at the frame's size, not the screen's: pixels outside
// the frame are checked to be transparent black.
// Fixtures are made here with libwebp's and giflib's own encoders.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/FormatDecoder.h"
#include "decode/PictureSource.h"
#include "tests/support/Bytes.h"
#include "tests/support/ReferenceTool.h"
#include "tests/support/TestFiles.h"

namespace skewpave {
namespace {

// A target that starts as a pattern no decoder writes, so that a pixel a
// decoder leaves unwritten shows; a request for the whole picture is
// cleared first, as the decoders are promised.
class TPatternTarget : public TRowTarget {
 public:
  TPatternTarget(int Width, int Height)
      : W(Width),
        H(Height),
        Pixels(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), 0xDEADBEEFu),
        Asked(static_cast<std::size_t>(Height), 0) {}
  std::uint32_t* Rows(int Y, int Count) override {
    if (Y == 0 && Count == H) std::fill(Pixels.begin(), Pixels.end(), 0u);
    for (int R = Y; R < Y + Count; ++R) ++Asked[static_cast<std::size_t>(R)];
    return Pixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(W);
  }
  std::uint32_t At(int X, int Y) const {
    return Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(W) + static_cast<std::size_t>(X)];
  }
  int W, H;
  std::vector<std::uint32_t> Pixels;
  std::vector<int> Asked;
};

struct TDecoded {
  TDecodeResult Result;
  TPictureMeta Meta;
  int Applied = 0;
  std::string HeaderWarning;
  std::unique_ptr<TPatternTarget> Target;
};

// The file through the header check and the decoder, as stored (or turned
// as its orientation says, Turned).
TDecoded DecodeFile(const std::string& Bytes, const char* Extension, bool Turned = false) {
  TDecoded Out;
  TMemorySource Source(reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size());
  const TPictureFormat& Format = *TPictureFormat::ByExtension(Extension);
  TPictureHeader Header;
  const auto Refused = Header.Parse(Format, Source);
  EXPECT_FALSE(Refused) << *Refused;
  if (Refused) return Out;
  Out.HeaderWarning = Header.Warning;
  auto Decoder = TFormatDecoder::Make(Format, Source, Header);
  EXPECT_TRUE(Decoder);
  if (!Decoder) return Out;
  Out.Result = Decoder->Run(Header, !Turned, Out.Meta, Out.Applied, [&](int W, int H) {
    Out.Target = std::make_unique<TPatternTarget>(W, H);
    return Out.Target.get();
  });
  if (Out.Result.Ok() && Out.Target) {
    for (std::size_t Y = 0; Y < Out.Target->Asked.size(); ++Y)
      EXPECT_EQ(Out.Target->Asked[Y], 1) << "row " << Y << " asked for once";
  }
  return Out;
}

// The tool's output for a fixture written to Folder, as a picture.
std::optional<TReferencePicture> Reference(const std::vector<std::string>& Argv) {
  const auto Out = RunTool(Argv);
  if (!Out) return std::nullopt;
  return ParsePam(*Out);
}

std::string Tool(const std::string& Name) {
  const std::string Path = FindTool(Name);
  EXPECT_FALSE(Path.empty()) << Name << " is not installed";
  return Path;
}

// ---------------------------------------------------------------- WebP

// RGBA samples with every channel changing and alpha across its range.
std::vector<std::uint8_t> WebpSamples(int W, int H, bool Alpha) {
  std::vector<std::uint8_t> S;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      S.push_back(static_cast<std::uint8_t>(X * 255 / std::max(W - 1, 1)));
      S.push_back(static_cast<std::uint8_t>(Y * 255 / std::max(H - 1, 1)));
      S.push_back(static_cast<std::uint8_t>((X * 37 + Y * 11) & 0xFF));
      S.push_back(static_cast<std::uint8_t>(Alpha ? (X + Y) * 255 / std::max(W + H - 2, 1) : 255));
    }
  return S;
}

enum class TWebpKind { Lossy, LossyAlpha, Lossless };

// libwebp's encoder output: a whole RIFF file.
std::string EncodeWebp(int W, int H, TWebpKind Kind) {
  const auto S = WebpSamples(W, H, Kind != TWebpKind::Lossy);
  std::uint8_t* Out = nullptr;
  std::size_t Size = 0;
  switch (Kind) {
    case TWebpKind::Lossy: {
      std::vector<std::uint8_t> Rgb;
      for (std::size_t I = 0; I < S.size(); ++I)
        if (I % 4 != 3) Rgb.push_back(S[I]);
      Size = WebPEncodeRGB(Rgb.data(), W, H, W * 3, 80, &Out);
      break;
    }
    case TWebpKind::LossyAlpha: Size = WebPEncodeRGBA(S.data(), W, H, W * 4, 80, &Out); break;
    case TWebpKind::Lossless: Size = WebPEncodeLosslessRGBA(S.data(), W, H, W * 4, &Out); break;
  }
  std::string File(reinterpret_cast<const char*>(Out), Size);
  WebPFree(Out);
  return File;
}

std::string Chunk(const std::string& FourCc, const std::string& Data) {
  std::string C = FourCc;
  Le32(C, static_cast<std::uint32_t>(Data.size()));
  C += Data;
  if (Data.size() % 2) C += '\0';
  return C;
}

std::string Riff(const std::string& Chunks) {
  std::string F = "RIFF";
  Le32(F, static_cast<std::uint32_t>(4 + Chunks.size()));
  return F + "WEBP" + Chunks;
}

// The chunks of an encoder's simple file (VP8 or VP8L), behind the RIFF
// header.
std::string ImageChunks(const std::string& File) { return File.substr(12); }

std::string Vp8x(std::uint8_t Flags, int W, int H) {
  std::string D(1, static_cast<char>(Flags));
  D += std::string(3, '\0');
  Le24(D, static_cast<std::uint32_t>(W - 1));
  Le24(D, static_cast<std::uint32_t>(H - 1));
  return Chunk("VP8X", D);
}

// The smallest ICC profile our profile check keeps: header, no tags.
std::string TinyProfile(std::size_t Size) {
  std::string P;
  Be32(P, static_cast<std::uint32_t>(Size));
  P += std::string(32, '\0') + "acsp" + std::string(Size - 40, '\x5A');
  for (int I = 128; I < 132; ++I) P[static_cast<std::size_t>(I)] = '\0';
  return P;
}

// A little-endian EXIF directory: orientation, and the resolution in
// pixels per inch.
std::string ExifTiff(int Orientation, std::uint32_t Dpi) {
  std::string B("II\x2A\0", 4);
  Le32(B, 8);
  Le16(B, 4);
  const std::uint32_t Data = 8 + 2 + 4 * 12 + 4;
  Le16(B, 0x0112), Le16(B, 3), Le32(B, 1), Le16(B, static_cast<std::uint32_t>(Orientation)), Le16(B, 0);
  Le16(B, 0x011A), Le16(B, 5), Le32(B, 1), Le32(B, Data);
  Le16(B, 0x011B), Le16(B, 5), Le32(B, 1), Le32(B, Data + 8);
  Le16(B, 0x0128), Le16(B, 3), Le32(B, 1), Le16(B, 2), Le16(B, 0);
  Le32(B, 0);
  Le32(B, Dpi), Le32(B, 1), Le32(B, Dpi), Le32(B, 1);
  return B;
}

// Every pixel as dwebp gives it.
void ExpectAsDwebp(const TTempFolder& Folder, const std::string& File, const TDecoded& Got) {
  ASSERT_TRUE(Got.Result.Ok()) << static_cast<int>(Got.Result.Failure);
  const std::string Path = Folder.File("picture.webp");
  WriteFile(Path, File);
  const auto Ref = Reference({Tool("dwebp"), "-quiet", Path, "-pam", "-o", "-"});
  ASSERT_TRUE(Ref);
  ASSERT_EQ(Got.Target->W, Ref->Width);
  ASSERT_EQ(Got.Target->H, Ref->Height);
  int Wrong = 0;
  for (int Y = 0; Y < Ref->Height; ++Y)
    for (int X = 0; X < Ref->Width; ++X)
      if (Got.Target->At(X, Y) != Ref->Argb(X, Y) && ++Wrong <= 3)
        ADD_FAILURE() << "(" << X << ", " << Y << "): " << std::hex << Got.Target->At(X, Y) << " for "
                      << Ref->Argb(X, Y);
  EXPECT_EQ(Wrong, 0);
}

TEST(WebpDecode, SimpleAndExtendedFilesAsDwebpDecodesThem) {
  const TTempFolder Folder("skewpave-webpgif");
  struct TCase {
    const char* Name;
    TWebpKind Kind;
    int W, H;
  };
  for (const TCase& Case :
       {TCase{"lossy", TWebpKind::Lossy, 67, 45}, TCase{"lossy with alpha", TWebpKind::LossyAlpha, 33, 70},
        TCase{"lossless", TWebpKind::Lossless, 61, 29}}) {
    SCOPED_TRACE(Case.Name);
    const std::string File = EncodeWebp(Case.W, Case.H, Case.Kind);
    const TDecoded Got = DecodeFile(File, "webp");
    ExpectAsDwebp(Folder, File, Got);
    EXPECT_EQ(Got.Result.Warning, TDecodeWarning::None);
    EXPECT_TRUE(Got.Meta == TPictureMeta{});
  }
}

TEST(WebpDecode, ExtendedFileGivesItsProfileAndExifWithOrWithoutTheJpegPrefix) {
  const TTempFolder Folder("skewpave-webpgif");
  const std::string Profile = TinyProfile(300);
  for (const bool Prefixed : {false, true}) {
    SCOPED_TRACE(Prefixed ? "Exif\\0\\0 first" : "TIFF structure alone");
    const std::string Exif = (Prefixed ? std::string("Exif\0\0", 6) : std::string()) + ExifTiff(6, 300);
    const std::string Lossless = EncodeWebp(24, 10, TWebpKind::Lossless);
    const std::string File =
        Riff(Vp8x(0x20 | 0x10 | 0x08, 24, 10) + Chunk("ICCP", Profile) + ImageChunks(Lossless) + Chunk("EXIF", Exif));
    const TDecoded Got = DecodeFile(File, "webp");
    ExpectAsDwebp(Folder, File, Got);
    EXPECT_EQ(std::string(Got.Meta.Profile.begin(), Got.Meta.Profile.end()), Profile);
    EXPECT_EQ(Got.Meta.Orientation, 6);
    EXPECT_DOUBLE_EQ(Got.Meta.XDpi, 300);
    EXPECT_DOUBLE_EQ(Got.Meta.YDpi, 300);
    const TDecoded Turned = DecodeFile(File, "webp", true);
    EXPECT_EQ(Turned.Applied, 6);
    ASSERT_TRUE(Turned.Target);
    EXPECT_EQ(Turned.Target->W, 10);
    // Orientation 6 shows stored (0, 0) at the top right.
    EXPECT_EQ(Turned.Target->At(9, 0), Got.Target->At(0, 0));
  }
}

// A picture of one colour that libwebp writes in fewer bytes than the
// longest first-chunk header: the header check reads only what a lossless
// chunk needs. Its colour, blue 1 under alpha 0, is kept exactly, and is
// not the 0 a whole-picture request starts as.
TEST(WebpDecode, OneColourLosslessFileShorterThanAnExtendedHeader) {
  const TTempFolder Folder("skewpave-webpgif");
  WebPConfig Config;
  ASSERT_TRUE(WebPConfigInit(&Config));
  Config.lossless = 1;
  Config.method = 6;
  Config.quality = 100;
  Config.exact = 1;
  WebPPicture Picture;
  ASSERT_TRUE(WebPPictureInit(&Picture));
  Picture.width = Picture.height = 16;
  Picture.use_argb = 1;
  std::vector<std::uint8_t> S(16 * 16 * 4, 0);
  for (std::size_t I = 2; I < S.size(); I += 4) S[I] = 1;
  ASSERT_TRUE(WebPPictureImportRGBA(&Picture, S.data(), 16 * 4));
  WebPMemoryWriter Writer;
  WebPMemoryWriterInit(&Writer);
  Picture.writer = WebPMemoryWrite;
  Picture.custom_ptr = &Writer;
  ASSERT_TRUE(WebPEncode(&Config, &Picture));
  const std::string File(reinterpret_cast<const char*>(Writer.mem), Writer.size);
  WebPMemoryWriterClear(&Writer);
  WebPPictureFree(&Picture);
  ASSERT_LT(File.size(), 30u) << "the fixture no longer shows the short file";
  ASSERT_EQ(File.substr(12, 4), "VP8L");
  const TDecoded Got = DecodeFile(File, "webp");
  ExpectAsDwebp(Folder, File, Got);
  EXPECT_EQ(Got.Target->At(5, 5), 0x00000001u);
}

// An animation shows its first frame at its place on a transparent
// canvas; the second frame, which covers the canvas, is not shown.
TEST(WebpDecode, AnimationShowsItsFirstFrameOnATransparentCanvas) {
  const TTempFolder Folder("skewpave-webpgif");
  const int CanvasW = 40, CanvasH = 30, X = 6, Y = 10, FrameW = 21, FrameH = 13;
  const auto Frame = [](int Left, int Top, int W, int H, const std::string& Image) {
    std::string D;
    Le24(D, static_cast<std::uint32_t>(Left / 2));
    Le24(D, static_cast<std::uint32_t>(Top / 2));
    Le24(D, static_cast<std::uint32_t>(W - 1));
    Le24(D, static_cast<std::uint32_t>(H - 1));
    Le24(D, 100);
    D += '\0';
    return Chunk("ANMF", D + ImageChunks(Image));
  };
  std::string Anim;
  Le32(Anim, 0xFF00FF00u);  // a background colour, which readers need not show
  Le16(Anim, 0);
  const std::string File = Riff(Vp8x(0x02 | 0x10, CanvasW, CanvasH) + Chunk("ANIM", Anim) +
                                Frame(X, Y, FrameW, FrameH, EncodeWebp(FrameW, FrameH, TWebpKind::Lossless)) +
                                Frame(0, 0, CanvasW, CanvasH, EncodeWebp(CanvasW, CanvasH, TWebpKind::Lossy)));
  const TDecoded Got = DecodeFile(File, "webp");
  ASSERT_TRUE(Got.Result.Ok()) << static_cast<int>(Got.Result.Failure);
  const std::string Path = Folder.File("animation.webp"), First = Folder.File("first.webp");
  WriteFile(Path, File);
  ASSERT_TRUE(RunTool({Tool("webpmux"), "-get", "frame", "1", Path, "-o", First}));
  const auto Ref = Reference({Tool("dwebp"), "-quiet", First, "-pam", "-o", "-"});
  ASSERT_TRUE(Ref);
  ASSERT_EQ(Ref->Width, FrameW);
  ASSERT_EQ(Ref->Height, FrameH);
  int Wrong = 0;
  for (int Cy = 0; Cy < CanvasH; ++Cy)
    for (int Cx = 0; Cx < CanvasW; ++Cx) {
      const bool Inside = Cx >= X && Cx < X + FrameW && Cy >= Y && Cy < Y + FrameH;
      const std::uint32_t Want = Inside ? Ref->Argb(Cx - X, Cy - Y) : 0u;
      if (Got.Target->At(Cx, Cy) != Want && ++Wrong <= 3)
        ADD_FAILURE() << "(" << Cx << ", " << Cy << "): " << std::hex << Got.Target->At(Cx, Cy) << " for " << Want;
    }
  EXPECT_EQ(Wrong, 0);
}

TEST(WebpDecode, DataTheHeaderCannotSeeIsRefusedWithItsReason) {
  const TTempFolder Folder("skewpave-webpgif");
  const std::string Good = EncodeWebp(40, 40, TWebpKind::Lossless);
  // Cut inside the picture data, with the RIFF size mended to fit: the
  // chunk still promises more than the file holds, which libwebp's
  // lossless decoder calls a bitstream error.
  std::string Cut = Good.substr(0, Good.size() / 2);
  std::string Size;
  Le32(Size, static_cast<std::uint32_t>(Cut.size() - 8));
  Cut.replace(4, 4, Size);
  // The signature and size kept, the entropy codes after them overwritten.
  std::string Garbled = Good;
  for (std::size_t I = 25; I < Garbled.size(); ++I) Garbled[I] = '\xFF';
  struct TCase {
    const char* Name;
    std::string File;
    TDecodeFailure Want;
  };
  for (const TCase& Case :
       {TCase{"cut", Cut, TDecodeFailure::Damaged}, TCase{"garbled", Garbled, TDecodeFailure::Damaged}}) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = Folder.File("damaged.webp");
    WriteFile(Path, Case.File);
    EXPECT_FALSE(RunTool({Tool("dwebp"), "-quiet", Path, "-pam", "-o", "-"})) << "dwebp refuses it too";
    const TDecoded Got = DecodeFile(Case.File, "webp");
    EXPECT_EQ(Got.Result.Failure, Case.Want);
  }
}

// Every file cut short (with its RIFF size mended to fit, or not) or with
// one byte changed, anywhere: refused by the header check, or decoded, or
// a failure the decoder names; never more than that.
TEST(WebpDecode, CutOrChangedAnywhereGivesACode) {
  for (const TWebpKind Kind : {TWebpKind::LossyAlpha, TWebpKind::Lossless}) {
    const std::string File = EncodeWebp(12, 9, Kind);
    std::vector<std::string> Variants;
    for (std::size_t Cut = 0; Cut < File.size(); ++Cut) {
      std::string Short = File.substr(0, Cut);
      Variants.push_back(Short);
      if (Cut >= 8) {
        std::string Size;
        Le32(Size, static_cast<std::uint32_t>(Cut - 8));
        Short.replace(4, 4, Size);
        Variants.push_back(Short);
      }
    }
    for (std::size_t At = 0; At < File.size(); ++At) {
      std::string Changed = File;
      Changed[At] = static_cast<char>(Changed[At] ^ 0x5A);
      Variants.push_back(Changed);
    }
    int Decoded = 0;
    for (std::size_t V = 0; V < Variants.size(); ++V) {
      SCOPED_TRACE(testing::Message() << (Kind == TWebpKind::Lossless ? "lossless, " : "lossy, ") << "variant " << V);
      TMemorySource Source(reinterpret_cast<const unsigned char*>(Variants[V].data()), Variants[V].size());
      TPictureHeader Header;
      if (Header.Parse(*TPictureFormat::ByExtension("webp"), Source)) continue;
      if (Header.Width * Header.Height > 4096) continue;  // a size byte changed
      const TDecoded Got = DecodeFile(Variants[V], "webp");
      const TDecodeFailure F = Got.Result.Failure;
      EXPECT_TRUE(F == TDecodeFailure::None || F == TDecodeFailure::Damaged || F == TDecodeFailure::Truncated ||
                  F == TDecodeFailure::Unsupported)
          << static_cast<int>(F);
      Decoded += Got.Result.Ok();
    }
    EXPECT_GT(Decoded, 0);
  }
}

// ---------------------------------------------------------------- GIF

struct TGifFrame {
  int Left = 0, Top = 0, W = 0, H = 0;
  bool Interlaced = false;
  std::vector<GifColorType> Local;  // none: the global map
  int Transparent = -1;
};

struct TGif {
  int ScreenW = 0, ScreenH = 0;
  std::vector<GifColorType> Global;
  TGifFrame Frame;
  std::function<int(int X, int Y)> Index;  // the colour index at a frame pixel
  bool SecondFrame = false;                // a later frame over the whole screen, never shown
  std::string Profile;                     // an ICC profile in its application extension
};

std::vector<GifColorType> Colours(int Count, int Seed) {
  std::vector<GifColorType> C;
  for (int I = 0; I < Count; ++I)
    C.push_back({static_cast<GifByteType>((I * 53 + Seed) & 0xFF), static_cast<GifByteType>((I * 97 + 2 * Seed) & 0xFF),
                 static_cast<GifByteType>((I * 29 + 3 * Seed) & 0xFF)});
  return C;
}

int Collect(GifFileType* Gif, const GifByteType* Data, int Count) {
  static_cast<std::string*>(Gif->UserData)
      ->append(reinterpret_cast<const char*>(Data), static_cast<std::size_t>(Count));
  return Count;
}

// The GIF giflib's encoder writes; an interlaced frame's rows are handed
// to it in the order they are stored, pass by pass.
std::string EncodeGif(const TGif& G) {
  std::string Out;
  int Error = 0;
  GifFileType* Gif = EGifOpen(&Out, Collect, &Error);
  EXPECT_TRUE(Gif);
  if (!Gif) return {};
  EGifSetGifVersion(Gif, true);
  const auto Map = [](const std::vector<GifColorType>& C) {
    return C.empty() ? nullptr : GifMakeMapObject(static_cast<int>(C.size()), C.data());
  };
  ColorMapObject* Global = Map(G.Global);
  ColorMapObject* Local = Map(G.Frame.Local);
  EXPECT_EQ(EGifPutScreenDesc(Gif, G.ScreenW, G.ScreenH, 8, 0, Global), GIF_OK);
  if (!G.Profile.empty()) {
    EGifPutExtensionLeader(Gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(Gif, 11, "ICCRGBG1012");
    for (std::size_t At = 0; At < G.Profile.size(); At += 255) {
      const std::string Block = G.Profile.substr(At, 255);
      EGifPutExtensionBlock(Gif, static_cast<int>(Block.size()), Block.data());
    }
    EGifPutExtensionTrailer(Gif);
  }
  if (G.Frame.Transparent >= 0) {
    GraphicsControlBlock Control{};
    Control.TransparentColor = G.Frame.Transparent;
    GifByteType Ext[4];
    const std::size_t Size = EGifGCBToExtension(&Control, Ext);
    EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(Size), Ext);
  }
  const TGifFrame& F = G.Frame;
  EXPECT_EQ(EGifPutImageDesc(Gif, F.Left, F.Top, F.W, F.H, F.Interlaced, Local), GIF_OK);
  std::vector<int> Order;
  if (F.Interlaced) {
    for (const auto& [Start, Step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
      for (int Y = Start; Y < F.H; Y += Step) Order.push_back(Y);
  } else {
    for (int Y = 0; Y < F.H; ++Y) Order.push_back(Y);
  }
  std::vector<GifPixelType> Row(static_cast<std::size_t>(F.W));
  for (const int Y : Order) {
    for (int X = 0; X < F.W; ++X) Row[static_cast<std::size_t>(X)] = static_cast<GifPixelType>(G.Index(X, Y));
    EXPECT_EQ(EGifPutLine(Gif, Row.data(), F.W), GIF_OK);
  }
  if (G.SecondFrame) {
    EGifPutImageDesc(Gif, 0, 0, G.ScreenW, G.ScreenH, false, nullptr);
    std::vector<GifPixelType> Full(static_cast<std::size_t>(G.ScreenW), 1);
    for (int Y = 0; Y < G.ScreenH; ++Y) EGifPutLine(Gif, Full.data(), G.ScreenW);
  }
  EXPECT_EQ(EGifCloseFile(Gif, &Error), GIF_OK);
  GifFreeMapObject(Global);
  GifFreeMapObject(Local);
  return Out;
}

// The first frame as giftopnm decodes it, with its transparency mask.
struct TGifReference {
  TReferencePicture Picture, Mask;
};

std::optional<TGifReference> Giftopnm(const TTempFolder& Folder, const std::string& File) {
  const std::string Path = Folder.File("picture.gif"), MaskPath = Folder.File("mask.pbm");
  WriteFile(Path, File);
  std::filesystem::remove(MaskPath);
  // giftopnm writes PBM or PGM where the colours allow; pamtopam makes
  // every one of them a PAM.
  const std::string Sh = Tool("sh"), Giftopnm = Tool("giftopnm"), Pamtopam = Tool("pamtopam");
  const auto Picture = Reference({Sh, "-c", Giftopnm + " -alphaout=" + MaskPath + " " + Path + " | " + Pamtopam});
  const auto Mask = Reference({Sh, "-c", Pamtopam + " < " + MaskPath});
  if (!Picture || !Mask) return std::nullopt;
  return TGifReference{*Picture, *Mask};
}

// The pixel the frame's (X, Y) must show: giftopnm's colour, or 0 where
// its mask says transparent.
std::uint32_t GifWant(const TGifReference& Ref, int X, int Y) {
  if (Ref.Mask.Sample(X, Y, 0) == 0) return 0;
  return Ref.Picture.Argb(X, Y);
}

// Every pixel of the screen: the frame's as giftopnm gives them, Wanted
// where it says otherwise, 0 outside the frame.
int CountWrongGif(const TGif& G, const TGifReference& Ref, const TPatternTarget& Got,
                  const std::function<std::optional<std::uint32_t>(int X, int Y)>& Wanted = {}) {
  int Wrong = 0;
  for (int Y = 0; Y < Got.H; ++Y)
    for (int X = 0; X < Got.W; ++X) {
      const int Fx = X - G.Frame.Left, Fy = Y - G.Frame.Top;
      const bool Inside = Fx >= 0 && Fy >= 0 && Fx < G.Frame.W && Fy < G.Frame.H;
      std::uint32_t Want = Inside ? GifWant(Ref, Fx, Fy) : 0u;
      if (Inside && Wanted) {
        if (const auto Other = Wanted(Fx, Fy)) Want = *Other;
      }
      if (Got.At(X, Y) != Want && ++Wrong <= 3)
        ADD_FAILURE() << "(" << X << ", " << Y << "): " << std::hex << Got.At(X, Y) << " for " << Want;
    }
  return Wrong;
}

// The same frame on a screen that holds it whole, which giftopnm asks for
// (the frame's data is the same).
TGif Covering(TGif G) {
  G.ScreenW = std::max(G.ScreenW, G.Frame.Left + G.Frame.W);
  G.ScreenH = std::max(G.ScreenH, G.Frame.Top + G.Frame.H);
  return G;
}

int Pattern(int X, int Y) { return (X * 3 + Y * 5 + X * Y) & 15; }

TEST(GifDecode, FirstFramesAsGiftopnmDecodesThem) {
  const TTempFolder Folder("skewpave-webpgif");
  struct TCase {
    const char* Name;
    TGif Gif;
  };
  const auto Whole = [](int W, int H, bool Interlaced = false) {
    TGif G;
    G.ScreenW = W, G.ScreenH = H;
    G.Global = Colours(16, 1);
    G.Frame.W = W, G.Frame.H = H, G.Frame.Interlaced = Interlaced;
    G.Index = Pattern;
    return G;
  };
  std::vector<TCase> Cases = {
      {"global map", Whole(7, 5)},
      {"interlaced, 3 rows", Whole(6, 3, true)},
      {"interlaced, 4 rows", Whole(5, 4, true)},
      {"interlaced, 9 rows", Whole(5, 9, true)},
      {"interlaced, 1 row", Whole(4, 1, true)},
  };
  {
    TGif G = Whole(9, 6);
    G.Frame.Local = Colours(16, 77);
    Cases.push_back({"local map over a different global one", G});
  }
  {
    TGif G = Whole(8, 7);
    G.Frame.Transparent = 3;
    Cases.push_back({"transparent index", G});
  }
  {
    TGif G = Whole(12, 9);
    G.Frame = {3, 2, 5, 4, false, {}, 6};
    G.SecondFrame = true;
    Cases.push_back({"frame inside a larger screen, a second frame after it", G});
  }
  {
    TGif G = Whole(11, 12);
    G.Frame = {2, 5, 7, 9, true, Colours(8, 5), -1};
    G.Index = [](int X, int Y) { return Pattern(X, Y) & 7; };
    Cases.push_back({"interlaced frame running past the screen's bottom", G});
  }
  {
    TGif G = Whole(10, 8);
    G.Frame = {6, 5, 6, 5, false, {}, -1};
    Cases.push_back({"frame running past the screen's right and bottom", G});
  }
  {
    // Several bands, each with rows and columns outside the frame; all
    // 256 colours.
    TGif G = Whole(300, 700);
    G.Frame = {5, 3, 280, 690, false, {}, -1};
    G.Global = Colours(256, 9);
    G.Index = [](int X, int Y) { return (X * 7 + Y * 13) & 255; };
    Cases.push_back({"256 colours in several bands", G});
  }
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string File = EncodeGif(Case.Gif);
    const auto Ref = Giftopnm(Folder, EncodeGif(Covering(Case.Gif)));
    ASSERT_TRUE(Ref);
    ASSERT_EQ(Ref->Picture.Width, Case.Gif.Frame.W);
    ASSERT_EQ(Ref->Picture.Height, Case.Gif.Frame.H);
    const TDecoded Got = DecodeFile(File, "gif");
    ASSERT_TRUE(Got.Result.Ok()) << static_cast<int>(Got.Result.Failure);
    EXPECT_EQ(Got.Result.Warning, TDecodeWarning::None);
    ASSERT_EQ(Got.Target->W, Case.Gif.ScreenW);
    ASSERT_EQ(Got.Target->H, Case.Gif.ScreenH);
    EXPECT_EQ(CountWrongGif(Case.Gif, *Ref, *Got.Target), 0);
  }
}

TEST(GifDecode, IndicesBeyondTheMapShowOpaqueBlackWithAWarning) {
  const TTempFolder Folder("skewpave-webpgif");
  TGif G;
  G.ScreenW = G.Frame.W = 6;
  G.ScreenH = G.Frame.H = 5;
  G.Global = Colours(4, 3);
  G.Index = [](int X, int Y) { return (X + Y) % 4; };
  const std::string Full = EncodeGif(G);
  // The same data with the global map cut to its first two colours: the
  // code size stays 2, indices 2 and 3 name no colour.
  std::string Short = Full;
  ASSERT_EQ(static_cast<unsigned char>(Short[10]) & 7, 1);
  Short[10] = static_cast<char>(Short[10] & ~7);
  Short.erase(13 + 6, 6);
  const auto Ref = Giftopnm(Folder, Full);
  ASSERT_TRUE(Ref);
  const TDecoded Got = DecodeFile(Short, "gif");
  ASSERT_TRUE(Got.Result.Ok());
  EXPECT_EQ(Got.Result.Warning, TDecodeWarning::PaletteIndex);
  EXPECT_EQ(CountWrongGif(G, *Ref, *Got.Target,
                          [&](int X, int Y) -> std::optional<std::uint32_t> {
                            if (G.Index(X, Y) >= 2) return 0xFF000000u;
                            return std::nullopt;
                          }),
            0);
}

// The pixels of a damaged frame: as giftopnm gives the undamaged one up to
// some pixel in the order stored (at least one row), 0 from there on.
void ExpectPrefixThenClear(const TGifReference& Ref, const TPatternTarget& Got) {
  const int Total = Got.W * Got.H, Known = Ref.Picture.Width * Ref.Picture.Height;
  int Given = 0;
  while (Given < Known && Got.At(Given % Got.W, Given / Got.W) == GifWant(Ref, Given % Got.W, Given / Got.W)) ++Given;
  EXPECT_GE(Given, Got.W);
  EXPECT_LT(Given, Total);
  int Left = 0;
  for (int I = Given; I < Total; ++I) Left += Got.At(I % Got.W, I / Got.W) != 0;
  EXPECT_EQ(Left, 0) << "pixels after the first one giflib did not give";
}

TEST(GifDecode, CutOrShortDataKeepsWhatGiflibGaveAndClearsTheRest) {
  const TTempFolder Folder("skewpave-webpgif");
  TGif G;
  G.ScreenW = G.Frame.W = 64;
  G.ScreenH = G.Frame.H = 48;
  G.Global = Colours(16, 4);
  G.Index = [](int X, int Y) { return (X * X + Y * 3) & 15; };
  const std::string File = EncodeGif(G);
  const auto Ref = Giftopnm(Folder, File);
  ASSERT_TRUE(Ref);
  ASSERT_EQ(File.substr(File.size() - 2), std::string("\0;", 2));
  struct TCase {
    const char* Name;
    std::string File;
    TDecodeWarning Want;
  };
  // The frame's height made larger than the data holds: the end code comes
  // early (the screen grows with it).
  std::string Taller = File;
  Taller[8] = static_cast<char>(60);
  const std::size_t Descriptor = File.find('\x2C', 13 + 48);
  ASSERT_NE(Descriptor, std::string::npos);
  Taller[Descriptor + 7] = static_cast<char>(60);
  for (const TCase& Case :
       {TCase{"cut in the middle", File.substr(0, File.size() / 2), TDecodeWarning::Truncated},
        TCase{"last data block cut short", File.substr(0, File.size() - 5), TDecodeWarning::Truncated},
        TCase{"end code before the frame is full", Taller, TDecodeWarning::Corrupt}}) {
    SCOPED_TRACE(Case.Name);
    const TDecoded Got = DecodeFile(Case.File, "gif");
    EXPECT_FALSE(Got.HeaderWarning.empty()) << "the header check lets it through with a warning";
    ASSERT_TRUE(Got.Result.Ok()) << static_cast<int>(Got.Result.Failure);
    EXPECT_EQ(Got.Result.Warning, Case.Want);
    ExpectPrefixThenClear(*Ref, *Got.Target);
  }
}

// Every file cut short or with one byte changed, anywhere: the header
// check refuses it, or the decoder reads it through (every pixel
// written) with a warning where the header check gave one.
TEST(GifDecode, CutOrChangedAnywhereEveryPixelIsWritten) {
  TGif G;
  G.ScreenW = 13, G.ScreenH = 11;
  G.Global = Colours(16, 6);
  G.Frame = {1, 2, 11, 9, false, {}, 5};
  G.Index = Pattern;
  for (const bool Interlaced : {false, true}) {
    G.Frame.Interlaced = Interlaced;
    const std::string File = EncodeGif(G);
    std::vector<std::string> Variants;
    for (std::size_t Cut = 0; Cut < File.size(); ++Cut) Variants.push_back(File.substr(0, Cut));
    for (std::size_t At = 0; At < File.size(); ++At) {
      std::string Changed = File;
      Changed[At] = static_cast<char>(Changed[At] ^ 0x5A);
      Variants.push_back(Changed);
    }
    int Read = 0;
    for (std::size_t V = 0; V < Variants.size(); ++V) {
      SCOPED_TRACE(testing::Message() << (Interlaced ? "interlaced, " : "") << "variant " << V);
      // The signature tells the format; a file without it is not a GIF.
      if (Variants[V].compare(0, 3, "GIF") != 0) continue;
      TMemorySource Source(reinterpret_cast<const unsigned char*>(Variants[V].data()), Variants[V].size());
      TPictureHeader Header;
      if (Header.Parse(*TPictureFormat::ByExtension("gif"), Source)) continue;
      if (Header.Width * Header.Height > 4096) continue;  // a size byte changed: a large, blank picture
      const TDecoded Got = DecodeFile(Variants[V], "gif");
      ASSERT_TRUE(Got.Result.Ok()) << static_cast<int>(Got.Result.Failure);
      ++Read;
      if (!Got.HeaderWarning.empty()) {
        EXPECT_NE(Got.Result.Warning, TDecodeWarning::None) << Got.HeaderWarning;
      }
      for (const std::uint32_t P : Got.Target->Pixels) ASSERT_NE(P, 0xDEADBEEFu);
    }
    EXPECT_GT(Read, static_cast<int>(File.size()));
  }
}

int ReadString(GifFileType* Gif, GifByteType* Buffer, int Count) {
  auto* Left = static_cast<std::string*>(Gif->UserData);
  const std::size_t Got = std::min(static_cast<std::size_t>(Count), Left->size());
  std::memcpy(Buffer, Left->data(), Got);
  Left->erase(0, Got);
  return static_cast<int>(Got);
}

// A W x H GIF of one frame whose LZW data starts at MinCodeSize bits,
// written here (giflib writes up to 8): every pixel a literal code, the
// table cleared every thousand codes, as an encoder may; 16 colours.
std::string WideCodeGif(int W, int H, unsigned MinCodeSize, const std::function<int(int X, int Y)>& Index) {
  std::string F = "GIF89a";
  const auto U16 = [&F](int V) {
    F += static_cast<char>(V & 0xFF);
    F += static_cast<char>(V >> 8);
  };
  U16(W), U16(H);
  F += std::string("\xF3\0\0", 3);
  for (const GifColorType& C : Colours(16, 5))
    F += static_cast<char>(C.Red), F += static_cast<char>(C.Green), F += static_cast<char>(C.Blue);
  F += '\x2C';
  U16(0), U16(0), U16(W), U16(H);
  F += '\0';
  F += static_cast<char>(MinCodeSize);
  const unsigned Clear = 1u << MinCodeSize;
  std::string Data;
  std::uint32_t Bits = 0;
  unsigned Held = 0, Width = MinCodeSize + 1, Free = Clear + 2, Since = 0;
  const auto Put = [&](unsigned Code) {
    Bits |= Code << Held;
    Held += Width;
    while (Held >= 8) {
      Data += static_cast<char>(Bits & 0xFF);
      Bits >>= 8;
      Held -= 8;
    }
  };
  Put(Clear);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      if (Since == 1000) {
        Put(Clear);
        Width = MinCodeSize + 1, Free = Clear + 2, Since = 0;
      }
      Put(static_cast<unsigned>(Index(X, Y)));
      // The decoder makes an entry of every code but a clear's first.
      if (Since++ > 0 && Free < 4096 && ++Free == (1u << Width) && Width < 12) ++Width;
    }
  Put(Clear + 1);
  if (Held > 0) Data += static_cast<char>(Bits & 0xFF);
  for (std::size_t At = 0; At < Data.size(); At += 255) {
    const std::size_t Count = std::min<std::size_t>(255, Data.size() - At);
    F += static_cast<char>(Count);
    F += Data.substr(At, Count);
  }
  return F + std::string("\0\x3B", 2);
}

// Code sizes of 9 to 11 bits make LZW data that holds together, which
// giflib nonetheless refuses: the decoder reads those codes itself, with
// giftopnm's pixels; indices beyond the colour map show opaque black.
TEST(GifDecode, CodeSizesGiflibRefusesAreReadHere) {
  const TTempFolder Folder("skewpave-webpgif");
  for (const unsigned Bits : {9u, 10u, 11u}) {
    SCOPED_TRACE(Bits);
    const std::string File = WideCodeGif(61, 47, Bits, Pattern);
    std::string Left = File;
    int Error = 0;
    GifFileType* Gif = DGifOpen(&Left, ReadString, &Error);
    ASSERT_TRUE(Gif);
    GifRecordType Record = UNDEFINED_RECORD_TYPE;
    EXPECT_EQ(DGifGetRecordType(Gif, &Record), GIF_OK);
    EXPECT_EQ(DGifGetImageDesc(Gif), GIF_ERROR) << "giflib reads the file after all";
    DGifCloseFile(Gif, &Error);
    const auto Ref = Giftopnm(Folder, File);
    ASSERT_TRUE(Ref);
    const TDecoded Got = DecodeFile(File, "gif");
    ASSERT_TRUE(Got.Result.Ok());
    EXPECT_EQ(Got.Result.Warning, TDecodeWarning::None);
    TGif G;
    G.ScreenW = G.Frame.W = 61;
    G.ScreenH = G.Frame.H = 47;
    EXPECT_EQ(CountWrongGif(G, *Ref, *Got.Target), 0);
  }
  // An index past the 16 colours, and data cut short.
  const std::string Beyond = WideCodeGif(20, 10, 11, [](int X, int Y) { return X == 3 && Y == 2 ? 1500 : X & 15; });
  const TDecoded Black = DecodeFile(Beyond, "gif");
  ASSERT_TRUE(Black.Result.Ok());
  EXPECT_EQ(Black.Result.Warning, TDecodeWarning::PaletteIndex);
  EXPECT_EQ(Black.Target->At(3, 2), 0xFF000000u);
  const std::string Whole = WideCodeGif(40, 30, 10, Pattern);
  const std::string Cut = Whole.substr(0, Whole.size() / 2);
  const TDecoded Short = DecodeFile(Cut, "gif");
  ASSERT_TRUE(Short.Result.Ok());
  EXPECT_EQ(Short.Result.Warning, TDecodeWarning::Truncated);
  for (const std::uint32_t P : Short.Target->Pixels) EXPECT_NE(P, 0xDEADBEEFu) << "every pixel written";
  // Past 11 bits, or none at all, the data cannot hold together.
  for (const int Size : {12, 0}) {
    std::string Changed = WideCodeGif(4, 4, 9, Pattern);
    Changed[13 + 16 * 3 + 10] = static_cast<char>(Size);
    TMemorySource Source(reinterpret_cast<const unsigned char*>(Changed.data()), Changed.size());
    TPictureHeader Header;
    const auto Refused = Header.Parse(*TPictureFormat::ByExtension("gif"), Source);
    ASSERT_TRUE(Refused) << Size;
    EXPECT_EQ(Refused->rfind("damaged:", 0), 0u) << *Refused;
  }
}

TEST(GifDecode, ProfileFromItsApplicationExtensionUnchanged) {
  TGif G;
  G.ScreenW = G.Frame.W = 3;
  G.ScreenH = G.Frame.H = 2;
  G.Global = Colours(4, 1);
  G.Index = [](int X, int) { return X; };
  G.Profile = TinyProfile(700);  // three data blocks
  const TDecoded Got = DecodeFile(EncodeGif(G), "gif");
  ASSERT_TRUE(Got.Result.Ok());
  EXPECT_EQ(std::string(Got.Meta.Profile.begin(), Got.Meta.Profile.end()), G.Profile);
}

}  // namespace
}  // namespace skewpave
