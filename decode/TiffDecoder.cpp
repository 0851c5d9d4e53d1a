#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "decode/Exif.h"
#include "decode/FormatDecoder.h"

namespace skewpave {

namespace {

// ---------------------------------------------------------------- samples

// The K-th sample of a row as libtiff decodes it: packed from the high bit
// down below 8 bits, 16-bit samples already in the machine's byte order.
// 32 stands for 32-bit floating-point samples, whose range 0 to 1 is
// taken to 0 to 255 here, rounded, beyond it clamped (NaN as 0).
template <int Bits>
std::uint32_t Sample(const unsigned char* Row, std::size_t K) {
  if constexpr (Bits == 32) {
    float F;
    std::memcpy(&F, Row + 4 * K, 4);
    if (!(F > 0)) return 0;
    if (F >= 1) return 255;
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(F) * 255));
  } else if constexpr (Bits == 8) {
    return Row[K];
  } else if constexpr (Bits == 16) {
    std::uint16_t V;
    std::memcpy(&V, Row + 2 * K, 2);
    return V;
  } else {
    const std::size_t Bit = K * Bits;
    return static_cast<std::uint32_t>(Row[Bit >> 3] >> (8 - Bits - (Bit & 7))) & ((1u << Bits) - 1);
  }
}

// A sample at 8 bits, rounded; below 8 bits the steps divide 255 exactly.
// (Kept 16-bit samples skip this step: ConvertWideRow.)
template <int Bits>
std::uint32_t Eight(std::uint32_t V) {
  if constexpr (Bits == 8 || Bits == 32) {
    return V;
  } else if constexpr (Bits == 16) {
    return (V * 255 + 32767) / 65535;
  } else {
    return V * (255 / ((1u << Bits) - 1));
  }
}

// A premultiplied colour sample with its alpha, both at the file's depth,
// as the straight colour at 8 bits: 255 C / A rounded, in one step so that
// nothing is rounded twice. A colour beyond its alpha (which premultiplied
// data cannot hold) is full; a transparent pixel has no colour.
std::uint32_t Unmultiplied(std::uint32_t C, std::uint32_t A) {
  if (A == 0) return 0;
  return std::min<std::uint32_t>(255, (510 * C + A) / (2 * A));
}

enum class TColour { Grey, Rgb, Palette };
enum class TAlpha { None, Straight, Premultiplied };

// Where each channel of a pixel is in the rows libtiff decoded: channel C
// of pixel X is sample First[C] + X * Step[C] of Row[C]. Interleaved
// samples share one row; separate planes give each channel a row of its
// own. Channels: grey or red, green, blue, then alpha.
struct TChannels {
  const unsigned char* Row[4] = {};
  std::size_t First[4] = {};
  std::size_t Step[4] = {};
};

using TConvert = void (*)(const TChannels& In, const std::uint32_t* Palette, std::uint32_t Invert, int Count,
                          std::uint32_t* Out);

// Count pixels of one row into 0xAARRGGBB. Invert is the largest sample
// for grey stored white-is-zero (each sample is taken from it), else 0.
template <int Bits, TColour Colour, TAlpha Alpha>
void ConvertRow(const TChannels& In, const std::uint32_t* Palette, std::uint32_t Invert, int Count,
                std::uint32_t* Out) {
  constexpr int AlphaChannel = Colour == TColour::Rgb ? 3 : 1;
  const auto N = static_cast<std::size_t>(Count);
  // The commonest layout, 8-bit RGB samples side by side, in a loop of its
  // own that the compiler can vectorise.
  if constexpr (Bits == 8 && Colour == TColour::Rgb && Alpha != TAlpha::Premultiplied) {
    constexpr std::size_t Samples = Alpha == TAlpha::None ? 3 : 4;
    if (In.Row[0] == In.Row[1] && In.Row[1] == In.Row[2] && (Alpha == TAlpha::None || In.Row[3] == In.Row[0]) &&
        In.Step[0] == Samples && In.Step[1] == Samples && In.Step[2] == Samples &&
        (Alpha == TAlpha::None || In.Step[3] == Samples) && In.First[1] == In.First[0] + 1 &&
        In.First[2] == In.First[0] + 2 && (Alpha == TAlpha::None || In.First[3] == In.First[0] + 3)) {
      const unsigned char* P = In.Row[0] + In.First[0];
      for (std::size_t X = 0; X < N; ++X, P += Samples) {
        const std::uint32_t A = Alpha == TAlpha::None ? 0xFFu : P[3];
        Out[X] = A << 24 | static_cast<std::uint32_t>(P[0]) << 16 | static_cast<std::uint32_t>(P[1]) << 8 | P[2];
      }
      return;
    }
  }
  for (std::size_t X = 0; X < N; ++X) {
    auto At = [&](int C) {
      const auto I = static_cast<std::size_t>(C);
      return Sample<Bits>(In.Row[I], In.First[I] + X * In.Step[I]);
    };
    if constexpr (Colour == TColour::Palette) {
      Out[X] = Palette[At(0)];
      continue;
    }
    std::uint32_t A = 255, R, G, B;
    if constexpr (Colour == TColour::Grey) {
      R = G = B = At(0) ^ Invert;
    } else {
      R = At(0);
      G = At(1);
      B = At(2);
    }
    if constexpr (Alpha == TAlpha::Premultiplied) {
      const std::uint32_t Raw = At(AlphaChannel);
      R = Unmultiplied(R, Raw);
      G = Colour == TColour::Grey ? R : Unmultiplied(G, Raw);
      B = Colour == TColour::Grey ? R : Unmultiplied(B, Raw);
      A = Eight<Bits>(Raw);
    } else {
      R = Eight<Bits>(R);
      G = Colour == TColour::Grey ? R : Eight<Bits>(G);
      B = Colour == TColour::Grey ? R : Eight<Bits>(B);
      if constexpr (Alpha == TAlpha::Straight) A = Eight<Bits>(At(AlphaChannel));
    }
    Out[X] = A << 24 | R << 16 | G << 8 | B;
  }
}

// 16-bit samples kept whole: Count pixels of one row into
// 0xAAAARRRRGGGGBBBB. Premultiplied colour is divided out at 16 bits,
// 65535 C / A rounded, as 8-bit pictures are at 8.
using TConvertWide = void (*)(const TChannels& In, std::uint32_t Invert, int Count, std::uint64_t* Out);

std::uint64_t UnmultipliedWide(std::uint64_t C, std::uint64_t A) {
  if (A == 0) return 0;
  return std::min<std::uint64_t>(65535, (2 * 65535 * C + A) / (2 * A));
}

template <TColour Colour, TAlpha Alpha>
void ConvertWideRow(const TChannels& In, std::uint32_t Invert, int Count, std::uint64_t* Out) {
  constexpr int AlphaChannel = Colour == TColour::Rgb ? 3 : 1;
  const auto N = static_cast<std::size_t>(Count);
  for (std::size_t X = 0; X < N; ++X) {
    auto At = [&](int C) -> std::uint64_t {
      const auto I = static_cast<std::size_t>(C);
      return Sample<16>(In.Row[I], In.First[I] + X * In.Step[I]);
    };
    std::uint64_t A = 0xFFFF, R, G, B;
    if constexpr (Colour == TColour::Grey) {
      R = G = B = At(0) ^ Invert;
    } else {
      R = At(0);
      G = At(1);
      B = At(2);
    }
    if constexpr (Alpha != TAlpha::None) A = At(AlphaChannel);
    if constexpr (Alpha == TAlpha::Premultiplied) {
      R = UnmultipliedWide(R, A);
      G = Colour == TColour::Grey ? R : UnmultipliedWide(G, A);
      B = Colour == TColour::Grey ? R : UnmultipliedWide(B, A);
    }
    Out[X] = A << 48 | R << 32 | G << 16 | B;
  }
}

TConvertWide PickWide(TColour Colour, TAlpha Alpha) {
  const bool Rgb = Colour == TColour::Rgb;
  switch (Alpha) {
    case TAlpha::None:
      return Rgb ? ConvertWideRow<TColour::Rgb, TAlpha::None> : ConvertWideRow<TColour::Grey, TAlpha::None>;
    case TAlpha::Straight:
      return Rgb ? ConvertWideRow<TColour::Rgb, TAlpha::Straight> : ConvertWideRow<TColour::Grey, TAlpha::Straight>;
    case TAlpha::Premultiplied:
      return Rgb ? ConvertWideRow<TColour::Rgb, TAlpha::Premultiplied>
                 : ConvertWideRow<TColour::Grey, TAlpha::Premultiplied>;
  }
  return nullptr;
}

template <int Bits, TColour Colour>
TConvert PickAlpha(TAlpha Alpha) {
  switch (Alpha) {
    case TAlpha::None: return ConvertRow<Bits, Colour, TAlpha::None>;
    case TAlpha::Straight: return ConvertRow<Bits, Colour, TAlpha::Straight>;
    case TAlpha::Premultiplied: return ConvertRow<Bits, Colour, TAlpha::Premultiplied>;
  }
  return nullptr;
}

template <int Bits>
TConvert PickColour(TColour Colour, TAlpha Alpha) {
  switch (Colour) {
    case TColour::Grey: return PickAlpha<Bits, TColour::Grey>(Alpha);
    case TColour::Rgb: return PickAlpha<Bits, TColour::Rgb>(Alpha);
    case TColour::Palette: return ConvertRow<Bits, TColour::Palette, TAlpha::None>;
  }
  return nullptr;
}

// Our own conversion covers grey, palette and RGB at these depths, and
// grey and RGB of 32-bit floats; the rest goes through libtiff's RGBA
// reading.
TConvert Pick(int Bits, bool Floats, TColour Colour, TAlpha Alpha) {
  const bool Rgb = Colour == TColour::Rgb;
  if (Floats) return Bits == 32 && Colour != TColour::Palette ? PickColour<32>(Colour, Alpha) : nullptr;
  switch (Bits) {
    case 1: return Rgb ? nullptr : PickColour<1>(Colour, Alpha);
    case 2: return Rgb ? nullptr : PickColour<2>(Colour, Alpha);
    case 4: return Rgb ? nullptr : PickColour<4>(Colour, Alpha);
    case 8: return PickColour<8>(Colour, Alpha);
    case 16: return PickColour<16>(Colour, Alpha);
    default: return nullptr;
  }
}

// ---------------------------------------------------------------- messages

// libtiff's process-wide handlers print to standard error; every handle we
// open has handlers of its own, and these catch whatever is said without a
// handle.
void Quiet() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandlerExt(nullptr);
  });
}

bool Says(const char* Text, const char* Word) { return Text && std::strstr(Text, Word) != nullptr; }

// The largest single block libtiff may take beside the strip or tile
// buffer the header check counted: directories, tags, codec state.
constexpr std::uint64_t FixedAllocation = std::uint64_t{32} << 20;

class TTiffDecoder : public TFormatDecoder {
 public:
  TTiffDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Checked) : Src(Source), Head(Checked) {}
  ~TTiffDecoder() override {
    if (Tif) TIFFClose(Tif);
  }
  TTiffDecoder(const TTiffDecoder&) = delete;
  TTiffDecoder& operator=(const TTiffDecoder&) = delete;

  TDecodeResult Start(TPictureMeta& Meta) override;
  TDecodeResult Decode(TRowTarget& Target) override;
  bool Wide() const override { return ConvertWide != nullptr; }

 private:
  // What libtiff says while the file is opened and decoded.
  static int OnError(TIFF*, void* Self, const char* Module, const char* Format, va_list) {
    static_cast<TTiffDecoder*>(Self)->Heard(true, Module, Format);
    return 1;
  }
  static int OnWarning(TIFF*, void* Self, const char* Module, const char* Format, va_list) {
    static_cast<TTiffDecoder*>(Self)->Heard(false, Module, Format);
    return 1;
  }
  void Heard(bool Error, const char* Module, const char* Format);

  static tmsize_t ReadProc(thandle_t Self, void* Buffer, tmsize_t Count);
  static tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
  static toff_t SeekProc(thandle_t Self, toff_t Offset, int Whence);
  static int CloseProc(thandle_t) { return 0; }
  static toff_t SizeProc(thandle_t Self) { return static_cast<TTiffDecoder*>(Self)->Src.Size(); }
  static int MapProc(thandle_t, void**, toff_t*) { return 0; }
  static void UnmapProc(thandle_t, void*, toff_t) {}

  bool ReadChunk(std::uint32_t Index, unsigned char* Buffer, tmsize_t Bytes);
  bool ChunkPastEnd() const;
  TDecodeResult Finished() const;
  TDecodeResult DecodeStrips(TRowTarget& Target);
  TDecodeResult DecodeTiles(TRowTarget& Target);
  TDecodeResult DecodeRgba(TRowTarget& Target);
  bool Scratch(std::uint64_t Bytes);
  TChannels ChannelsAt(std::size_t PlaneBytes, std::size_t RowBytes, int Row) const;
  // The target's rows Y to Y + Rows, of the picture's width of pixel.
  unsigned char* Ask(TRowTarget& Target, std::uint32_t Y, std::uint32_t Rows) const {
    if (ConvertWide)
      return reinterpret_cast<unsigned char*>(Target.WideRows(static_cast<int>(Y), static_cast<int>(Rows)));
    return reinterpret_cast<unsigned char*>(Target.Rows(static_cast<int>(Y), static_cast<int>(Rows)));
  }
  // Count pixels of one row converted to Out, of either width.
  void ConvertInto(const TChannels& In, std::uint32_t Count, unsigned char* Out) const {
    if (ConvertWide)
      ConvertWide(In, Invert, static_cast<int>(Count), reinterpret_cast<std::uint64_t*>(Out));
    else
      Convert(In, Palette.data(), Invert, static_cast<int>(Count), reinterpret_cast<std::uint32_t*>(Out));
  }

  TPictureHeader::TSource& Src;
  const TPictureHeader& Head;
  TIFF* Tif = nullptr;
  std::uint64_t At = 0;

  // Once the directory is read, what libtiff says is about the pixels.
  bool Decoding = false;
  TDecodeFailure Memory = TDecodeFailure::None;
  bool Unsupported = false;
  bool ErrorSaid = false, WarningSaid = false;
  // A strip or tile libtiff could not decode.
  bool Damaged = false;

  std::uint32_t W = 0, H = 0;
  bool Tiled = false, Separate = false;
  std::uint32_t BandRows = 1, TileW = 0;
  // Our own conversion, or null for libtiff's RGBA reading; and where the
  // header keeps 16-bit samples, the conversion that keeps them.
  TConvert Convert = nullptr;
  TConvertWide ConvertWide = nullptr;
  std::size_t PixelBytes = 4;
  std::uint32_t Invert = 0;
  std::vector<std::uint32_t> Palette;
  // The sample (plane, when separate) each channel is taken from.
  int Channels = 1;
  std::uint16_t ChannelSample[4] = {0, 1, 2, 3};
  std::uint16_t SamplesPerPixel = 1;
  std::vector<unsigned char> Buffer;
};

void TTiffDecoder::Heard(bool Error, const char* Module, const char* Format) {
  if (!Error) {
    // Unknown tags and other asides while the directory is read leave the
    // pixels as they are; while decoding, libtiff warns of data it reads
    // past; what codecs say as they set up (an old form of LZW or JPEG)
    // is about the file's form, not its data.
    if (Decoding && !Says(Module, "SetupDecode") && !Says(Module, "PreDecode")) WarningSaid = true;
    return;
  }
  ErrorSaid = true;
  if (Memory == TDecodeFailure::None) {
    if (Says(Module, "_TIFF") && Says(Format, "limit"))
      Memory = TDecodeFailure::AllocationLimit;
    else if (Says(Format, "emory") || Says(Format, "No space") || Says(Format, "alloc"))
      Memory = TDecodeFailure::OutOfMemory;
  }
  if (Says(Format, "Sorry") || Says(Format, "not configured") || Says(Format, "not implemented") ||
      Says(Format, "unsupported") || Says(Format, "Unsupported"))
    Unsupported = true;
}

tmsize_t TTiffDecoder::ReadProc(thandle_t Handle, void* Buffer, tmsize_t Count) {
  auto* Self = static_cast<TTiffDecoder*>(Handle);
  if (Count <= 0) return 0;
  const std::size_t Got =
      Self->Src.ReadAt(Self->At, static_cast<unsigned char*>(Buffer), static_cast<std::size_t>(Count));
  Self->At += Got;
  return static_cast<tmsize_t>(Got);
}

toff_t TTiffDecoder::SeekProc(thandle_t Handle, toff_t Offset, int Whence) {
  auto* Self = static_cast<TTiffDecoder*>(Handle);
  if (Whence == SEEK_SET) {
    Self->At = Offset;
    return Offset;
  }
  // A move from here or from the end may go back: libtiff hands it over
  // as its two's complement.
  const std::uint64_t From = Whence == SEEK_CUR ? Self->At : Self->Src.Size();
  const auto Move = static_cast<std::int64_t>(Offset);
  if (Move < 0 && static_cast<std::uint64_t>(-(Move + 1)) >= From) return static_cast<toff_t>(-1);
  Self->At = From + Offset;
  return Self->At;
}

TDecodeResult TTiffDecoder::Start(TPictureMeta& Meta) {
  Quiet();
  TIFFOpenOptions* Options = TIFFOpenOptionsAlloc();
  if (!Options) return TDecodeResult::Failed(TDecodeFailure::OutOfMemory);
  TIFFOpenOptionsSetMaxSingleMemAlloc(Options, static_cast<tmsize_t>(Head.WorkBytes + FixedAllocation));
  TIFFOpenOptionsSetErrorHandlerExtR(Options, OnError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(Options, OnWarning, this);
  Tif = TIFFClientOpenExt("picture", "rm", this, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
                          Options);
  TIFFOpenOptionsFree(Options);
  if (!Tif) {
    if (Memory != TDecodeFailure::None) return TDecodeResult::Failed(Memory);
    return TDecodeResult::Failed(Unsupported ? TDecodeFailure::Unsupported : TDecodeFailure::Damaged);
  }
  // A tag libtiff could not read, or would not take in, is left out.
  Memory = TDecodeFailure::None;
  Unsupported = ErrorSaid = false;

  TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &W);
  TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &H);
  if (W != Head.Width || H != Head.Height) {
    TDecodeResult Differs = TDecodeResult::Failed(TDecodeFailure::SizeDiffers);
    Differs.Width = static_cast<std::int32_t>(std::min<std::uint32_t>(W, 0x7FFFFFFF));
    Differs.Height = static_cast<std::int32_t>(std::min<std::uint32_t>(H, 0x7FFFFFFF));
    return Differs;
  }

  TDecodeResult Result;
  std::uint32_t ProfileBytes = 0;
  void* Profile = nullptr;
  if (TIFFGetField(Tif, TIFFTAG_ICCPROFILE, &ProfileBytes, &Profile) && Profile && ProfileBytes > 0) {
    if (ProfileBytes <= TPictureMeta::MaxProfileBytes) {
      const auto* P = static_cast<const unsigned char*>(Profile);
      Meta.Profile.assign(P, P + ProfileBytes);
    } else {
      Result.Warn(TDecodeWarning::ProfileDropped);
    }
  }
  float XResolution = 0, YResolution = 0;
  std::uint16_t Unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(Tif, TIFFTAG_RESOLUTIONUNIT, &Unit);
  if (TIFFGetField(Tif, TIFFTAG_XRESOLUTION, &XResolution) && TIFFGetField(Tif, TIFFTAG_YRESOLUTION, &YResolution)) {
    const double X = PixelsPerInch(XResolution, Unit), Y = PixelsPerInch(YResolution, Unit);
    if (X > 0 && Y > 0) {
      Meta.XDpi = X;
      Meta.YDpi = Y;
    }
  }
  std::uint16_t Orientation = ORIENTATION_TOPLEFT;
  if (TIFFGetField(Tif, TIFFTAG_ORIENTATION, &Orientation) && Orientation >= 1 && Orientation <= 8)
    Meta.Orientation = static_cast<std::uint8_t>(Orientation);

  std::uint16_t Compression = COMPRESSION_NONE, Photometric = PHOTOMETRIC_MINISWHITE, Bits = 1,
                SampleFormat = SAMPLEFORMAT_UINT, Planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &Compression);
  TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &Photometric);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_BITSPERSAMPLE, &Bits);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_SAMPLESPERPIXEL, &SamplesPerPixel);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_SAMPLEFORMAT, &SampleFormat);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_PLANARCONFIG, &Planar);
  if (!TIFFIsCODECConfigured(Compression)) return TDecodeResult::Failed(TDecodeFailure::Unsupported);
  Tiled = TIFFIsTiled(Tif) != 0;
  Separate = Planar == PLANARCONFIG_SEPARATE && SamplesPerPixel > 1;
  if (Tiled) {
    std::uint32_t TileH = 0;
    TIFFGetField(Tif, TIFFTAG_TILEWIDTH, &TileW);
    TIFFGetField(Tif, TIFFTAG_TILELENGTH, &TileH);
    if (TileW == 0 || TileH == 0) return TDecodeResult::Failed(TDecodeFailure::Damaged);
    BandRows = TileH;
  } else {
    std::uint32_t RowsPerStrip = 0;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_ROWSPERSTRIP, &RowsPerStrip);
    BandRows = std::clamp<std::uint32_t>(RowsPerStrip, 1, H);
  }

  const bool Integers = SampleFormat == SAMPLEFORMAT_UINT || SampleFormat == SAMPLEFORMAT_VOID;
  const bool Floats = SampleFormat == SAMPLEFORMAT_IEEEFP && Bits == 32;
  TColour Colour = TColour::Grey;
  bool Ours = (Integers || Floats) && Compression != COMPRESSION_OJPEG;
  switch (Photometric) {
    case PHOTOMETRIC_MINISWHITE: Invert = Floats ? 255 : Bits >= 16 ? 0xFFFF : (1u << Bits) - 1; break;
    case PHOTOMETRIC_MINISBLACK: break;
    case PHOTOMETRIC_RGB:
      Colour = TColour::Rgb;
      Ours = Ours && SamplesPerPixel >= 3;
      break;
    case PHOTOMETRIC_PALETTE: Colour = TColour::Palette; break;
    default: Ours = false; break;
  }
  const int ColourChannels = Colour == TColour::Rgb ? 3 : 1;
  TAlpha Alpha = TAlpha::None;
  if (Colour != TColour::Palette && SamplesPerPixel > ColourChannels) {
    std::uint16_t ExtraCount = 0;
    std::uint16_t* Extra = nullptr;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_EXTRASAMPLES, &ExtraCount, &Extra);
    const std::uint16_t First = ExtraCount > 0 && Extra ? Extra[0] : EXTRASAMPLE_UNSPECIFIED;
    // As libtiff's own RGBA reading takes them: an alpha of no stated kind
    // beside three or more samples, and the fourth sample of an RGB
    // picture that names no extra samples, are premultiplied alpha.
    if (First == EXTRASAMPLE_UNASSALPHA)
      Alpha = TAlpha::Straight;
    else if (First == EXTRASAMPLE_ASSOCALPHA || (First == EXTRASAMPLE_UNSPECIFIED && SamplesPerPixel > 3) ||
             (ExtraCount == 0 && SamplesPerPixel == 4 && Colour == TColour::Rgb))
      Alpha = TAlpha::Premultiplied;
  }
  if (Ours) Convert = Pick(Bits, Floats, Colour, Alpha);
  if (Convert && Head.Wide() && Bits == 16 && Integers && Colour != TColour::Palette) {
    ConvertWide = PickWide(Colour, Alpha);
    PixelBytes = 8;
  }
  // The header check keeps 16 bits for the layouts read raw; one it took
  // for such a layout and libtiff reads otherwise is not decoded at a
  // depth it does not have.
  if (Head.Wide() && !ConvertWide) return TDecodeResult::Failed(TDecodeFailure::Unsupported);
  if (Convert) {
    Channels = ColourChannels + (Alpha != TAlpha::None ? 1 : 0);
    if (Alpha != TAlpha::None) ChannelSample[Channels - 1] = static_cast<std::uint16_t>(ColourChannels);
    if (Colour == TColour::Palette) {
      std::uint16_t *Red = nullptr, *Green = nullptr, *Blue = nullptr;
      if (!TIFFGetField(Tif, TIFFTAG_COLORMAP, &Red, &Green, &Blue) || !Red || !Green || !Blue)
        return TDecodeResult::Failed(TDecodeFailure::Damaged);
      const std::size_t Entries = std::size_t{1} << Bits;
      // Like libtiff's own reading, a map whose entries all fit 8 bits was
      // written at 8 bits (as some writers do) rather than nearly black.
      bool EightBit = true;
      for (std::size_t I = 0; I < Entries; ++I) EightBit = EightBit && Red[I] < 256 && Green[I] < 256 && Blue[I] < 256;
      auto Scaled = [EightBit](std::uint32_t V) { return EightBit ? V : Eight<16>(V); };
      try {
        Palette.resize(Entries);
      } catch (const std::bad_alloc&) {
        return TDecodeResult::Failed(TDecodeFailure::OutOfMemory);
      }
      for (std::size_t I = 0; I < Entries; ++I)
        Palette[I] = 0xFF000000u | Scaled(Red[I]) << 16 | Scaled(Green[I]) << 8 | Scaled(Blue[I]);
    }
  } else {
    char Message[1024];
    if (!TIFFRGBAImageOK(Tif, Message)) return TDecodeResult::Failed(TDecodeFailure::Unsupported);
    // Floating-point and signed samples would be read as if unsigned;
    // LogLuv's codec gives the RGBA reading data of its own.
    if (!Integers && Photometric != PHOTOMETRIC_LOGLUV && Photometric != PHOTOMETRIC_LOGL)
      return TDecodeResult::Failed(TDecodeFailure::Unsupported);
  }
  return Result;
}

bool TTiffDecoder::Scratch(std::uint64_t Bytes) {
  if (Bytes > Head.WorkBytes + FixedAllocation) {
    Memory = TDecodeFailure::AllocationLimit;
    return false;
  }
  try {
    Buffer.resize(static_cast<std::size_t>(Bytes));
  } catch (const std::bad_alloc&) {
    Memory = TDecodeFailure::OutOfMemory;
    return false;
  }
  return true;
}

// Decodes one strip or tile into Buffer. One libtiff cannot decode keeps
// what the codec gave before it stopped, the rest as zero samples: it is
// decoded again into zeros, so that the same file gives the same pixels
// every time without clearing every strip first.
bool TTiffDecoder::ReadChunk(std::uint32_t Index, unsigned char* Into, tmsize_t Bytes) {
  auto Read = [&] {
    return Tiled ? TIFFReadEncodedTile(Tif, Index, Into, Bytes) : TIFFReadEncodedStrip(Tif, Index, Into, Bytes);
  };
  if (Read() >= 0) return true;
  if (Memory != TDecodeFailure::None) return false;
  Damaged = true;
  std::memset(Into, 0, static_cast<std::size_t>(Bytes));
  Read();
  return Memory == TDecodeFailure::None;
}

bool TTiffDecoder::ChunkPastEnd() const {
  const std::uint32_t Count = Tiled ? TIFFNumberOfTiles(Tif) : TIFFNumberOfStrips(Tif);
  const std::uint64_t Size = Src.Size();
  for (std::uint32_t I = 0; I < Count; ++I) {
    const std::uint64_t Offset = TIFFGetStrileOffset(Tif, I), Bytes = TIFFGetStrileByteCount(Tif, I);
    if (Offset > Size || Bytes > Size - Offset) return true;
  }
  return false;
}

TDecodeResult TTiffDecoder::Finished() const {
  if (Memory != TDecodeFailure::None) return TDecodeResult::Failed(Memory);
  TDecodeResult Result;
  if (Damaged || ErrorSaid) Result.Warn(ChunkPastEnd() ? TDecodeWarning::Truncated : TDecodeWarning::Corrupt);
  if (WarningSaid) Result.Warn(TDecodeWarning::Corrupt);
  return Result;
}

TChannels TTiffDecoder::ChannelsAt(std::size_t PlaneBytes, std::size_t RowBytes, int Row) const {
  TChannels In;
  for (int C = 0; C < Channels; ++C) {
    const std::uint16_t S = ChannelSample[C];
    if (Separate) {
      In.Row[C] = Buffer.data() + PlaneBytes * static_cast<std::size_t>(C) + RowBytes * static_cast<std::size_t>(Row);
      In.First[C] = 0;
      In.Step[C] = 1;
    } else {
      In.Row[C] = Buffer.data() + RowBytes * static_cast<std::size_t>(Row);
      In.First[C] = S;
      In.Step[C] = SamplesPerPixel;
    }
  }
  return In;
}

TDecodeResult TTiffDecoder::Decode(TRowTarget& Target) {
  Decoding = true;
  if (!Convert) return DecodeRgba(Target);
  return Tiled ? DecodeTiles(Target) : DecodeStrips(Target);
}

TDecodeResult TTiffDecoder::DecodeStrips(TRowTarget& Target) {
  // Separate planes: one strip of each plane a channel is taken from.
  const std::uint64_t PlaneBytes = TIFFStripSize64(Tif), RowBytes = TIFFScanlineSize64(Tif);
  if (PlaneBytes == 0 || RowBytes == 0) return TDecodeResult::Failed(TDecodeFailure::Damaged);
  if (!Scratch(PlaneBytes * static_cast<std::uint64_t>(Separate ? Channels : 1))) return Finished();
  const auto Width = static_cast<std::size_t>(W);
  for (std::uint32_t Y = 0; Y < H; Y += BandRows) {
    const std::uint32_t Rows = std::min(BandRows, H - Y);
    for (int C = 0; C < (Separate ? Channels : 1); ++C) {
      const std::uint32_t Strip = TIFFComputeStrip(Tif, Y, Separate ? ChannelSample[C] : 0);
      if (!ReadChunk(Strip, Buffer.data() + PlaneBytes * static_cast<std::uint64_t>(C),
                     static_cast<tmsize_t>(PlaneBytes)))
        return Finished();
    }
    unsigned char* Out = Ask(Target, Y, Rows);
    if (!Out) return TDecodeResult::Failed(TDecodeFailure::OutOfMemory);
    for (std::uint32_t R = 0; R < Rows; ++R)
      ConvertInto(ChannelsAt(PlaneBytes, RowBytes, static_cast<int>(R)), W, Out + Width * R * PixelBytes);
  }
  return Finished();
}

TDecodeResult TTiffDecoder::DecodeTiles(TRowTarget& Target) {
  const std::uint64_t PlaneBytes = TIFFTileSize64(Tif), RowBytes = TIFFTileRowSize64(Tif);
  if (PlaneBytes == 0 || RowBytes == 0) return TDecodeResult::Failed(TDecodeFailure::Damaged);
  if (!Scratch(PlaneBytes * static_cast<std::uint64_t>(Separate ? Channels : 1))) return Finished();
  const auto Width = static_cast<std::size_t>(W);
  for (std::uint32_t Y = 0; Y < H; Y += BandRows) {
    const std::uint32_t Rows = std::min(BandRows, H - Y);
    unsigned char* Out = Ask(Target, Y, Rows);
    if (!Out) return TDecodeResult::Failed(TDecodeFailure::OutOfMemory);
    for (std::uint32_t X = 0; X < W; X += TileW) {
      const std::uint32_t Columns = std::min(TileW, W - X);
      for (int C = 0; C < (Separate ? Channels : 1); ++C) {
        const std::uint32_t Tile = TIFFComputeTile(Tif, X, Y, 0, Separate ? ChannelSample[C] : 0);
        if (!ReadChunk(Tile, Buffer.data() + PlaneBytes * static_cast<std::uint64_t>(C),
                       static_cast<tmsize_t>(PlaneBytes)))
          return Finished();
      }
      for (std::uint32_t R = 0; R < Rows; ++R)
        ConvertInto(ChannelsAt(PlaneBytes, RowBytes, static_cast<int>(R)), Columns, Out + (Width * R + X) * PixelBytes);
    }
  }
  return Finished();
}

// Layouts we do not convert ourselves (YCbCr, CMYK, CIE L*a*b*, LogLuv ...)
// through libtiff's RGBA reading, a strip or a row of tiles at a time, told
// that the file's rows are where they are to be shown so that it turns
// nothing (the orientation is applied after the decode, for every format
// alike). It gives premultiplied alpha, which is divided out.
TDecodeResult TTiffDecoder::DecodeRgba(TRowTarget& Target) {
  char Message[1024];
  TIFFRGBAImage Image;
  std::memset(&Image, 0, sizeof Image);
  if (!TIFFRGBAImageBegin(&Image, Tif, 0, Message)) {
    if (Memory != TDecodeFailure::None) return TDecodeResult::Failed(Memory);
    return TDecodeResult::Failed(TDecodeFailure::Unsupported);
  }
  Image.orientation = ORIENTATION_TOPLEFT;
  Image.req_orientation = ORIENTATION_TOPLEFT;
  const bool Alpha = Image.alpha != 0;
  const auto Width = static_cast<std::size_t>(W);
  for (std::uint32_t Y = 0; Y < H; Y += BandRows) {
    const std::uint32_t Rows = std::min(BandRows, H - Y);
    std::uint32_t* Out = Target.Rows(static_cast<int>(Y), static_cast<int>(Rows));
    if (!Out) {
      Memory = TDecodeFailure::OutOfMemory;
      break;
    }
    const std::size_t Count = Width * Rows;
    // Rows libtiff does not reach stay transparent black.
    std::memset(Out, 0, Count * 4);
    Image.row_offset = static_cast<int>(Y);
    Image.col_offset = 0;
    if (!TIFFRGBAImageGet(&Image, Out, W, Rows)) Damaged = true;
    if (Memory != TDecodeFailure::None) break;
    for (std::size_t I = 0; I < Count; ++I) {
      const std::uint32_t P = Out[I];
      std::uint32_t R = TIFFGetR(P), G = TIFFGetG(P), B = TIFFGetB(P);
      const std::uint32_t A = TIFFGetA(P);
      if (Alpha && A != 255) {
        R = Unmultiplied(R, A);
        G = Unmultiplied(G, A);
        B = Unmultiplied(B, A);
      }
      Out[I] = A << 24 | R << 16 | G << 8 | B;
    }
  }
  TIFFRGBAImageEnd(&Image);
  return Finished();
}

}  // namespace

std::unique_ptr<TFormatDecoder> MakeTiffDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header) {
  return std::make_unique<TTiffDecoder>(Source, Header);
}

}  // namespace skewpave
