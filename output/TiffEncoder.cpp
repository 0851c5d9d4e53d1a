#include "output/TiffEncoder.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "geometry/VectorClones.h"
#include "output/Deflate.h"
#include "output/TileLimits.h"

namespace skewpave {

using namespace deflater;

// libtiff sees one file that grows at its end. Before the strips (Head)
// and after them (Tail) its bytes are gathered in Gathered; while the
// bands are placed, what it appends goes straight to Put. A write before
// the bytes already handed on (Handed) can only be made once the file is
// whole: it becomes a patch.
struct TTiffEncoder::TFile {
  std::uint64_t Position = 0;
  std::uint64_t Size = 0;
  std::uint64_t Handed = 0;
  std::string Gathered;
  const TPut* Put = nullptr;
  // Put said stop: libtiff's complaint about it is no error of ours.
  bool Stopped = false;
  // Being closed after a failure: nothing more is written.
  bool Discarding = false;
  std::vector<TPatch> Patches;
  std::string Error;
  TIFF* Tiff = nullptr;

  tmsize_t Write(const void* Data, tmsize_t Count) {
    if (Discarding || Count < 0) return -1;
    std::string_view Bytes(static_cast<const char*>(Data), static_cast<std::size_t>(Count));
    if (Put != nullptr) {
      if (Position != Size) return -1;
      if (!(*Put)(Bytes)) {
        Stopped = true;
        return -1;
      }
      Size += Bytes.size();
      Position = Handed = Size;
      return Count;
    }
    if (Position < Handed) {
      const std::size_t Before = static_cast<std::size_t>(std::min<std::uint64_t>(Handed - Position, Bytes.size()));
      Patches.push_back({Position, std::string(Bytes.substr(0, Before))});
      Bytes.remove_prefix(Before);
      Position += Before;
    }
    if (!Bytes.empty()) {
      const std::size_t At = static_cast<std::size_t>(Position - Handed);
      if (Gathered.size() < At + Bytes.size()) Gathered.resize(At + Bytes.size(), '\0');
      Gathered.replace(At, Bytes.size(), Bytes);
      Position += Bytes.size();
    }
    Size = std::max(Size, Position);
    return Count;
  }

  // The bytes gathered so far, handed on: what follows goes after them.
  std::string Take() {
    Handed = Size;
    std::string Bytes;
    Bytes.swap(Gathered);
    return Bytes;
  }
};

namespace {

using TFile = TTiffEncoder::TFile;

TFile& Of(thandle_t Handle) { return *static_cast<TFile*>(Handle); }

extern "C" {

tmsize_t ReadProc(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t WriteProc(thandle_t Handle, void* Data, tmsize_t Count) { return Of(Handle).Write(Data, Count); }

toff_t SeekProc(thandle_t Handle, toff_t Offset, int Whence) {
  TFile& File = Of(Handle);
  const std::uint64_t Base = Whence == SEEK_CUR ? File.Position : Whence == SEEK_END ? File.Size : 0;
  File.Position = Base + Offset;
  return File.Position;
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t Handle) { return Of(Handle).Size; }

int MapProc(thandle_t, void**, toff_t*) { return 0; }

void UnmapProc(thandle_t, void*, toff_t) {}

int ErrorProc(TIFF*, void* User, const char* Module, const char* Format, va_list Arguments) {
  TFile& File = *static_cast<TFile*>(User);
  if (File.Error.empty()) {
    char Message[512];
    std::vsnprintf(Message, sizeof Message, Format, Arguments);
    File.Error = std::string(Module ? Module : "libtiff") + ": " + Message;
  }
  return 1;
}

int WarningProc(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // extern "C"

// Bytes predicted and deflated at a time, a whole number of pixels of
// either kind and at most a stored block's 65535: still in the cache when
// they are checksummed and compressed, and one stored block each where a
// strip is kept stored.
constexpr std::size_t ChunkPixels(bool Alpha, bool Wide) {
  return Wide ? (Alpha ? 8191 : 10922) : (Alpha ? 16383 : 21845);
}

// Byte by byte A - B modulo 256 of two pixels: the horizontal predictor's
// difference of every channel at once.
inline std::uint32_t ByteDifference(std::uint32_t A, std::uint32_t B) {
  constexpr std::uint32_t High = 0x80808080u;
  return ((A | High) - (B & ~High)) ^ ((A ^ ~B) & High);
}

// Pixels [X, X + Count) of Row as the predictor leaves them, red, green,
// blue (and alpha) bytes, each the difference from the pixel on its left
// (the first of a row kept as it is).
template <bool Alpha>
inline __attribute__((always_inline)) void PredictRow(const std::uint32_t* __restrict Row, std::size_t X,
                                                      std::size_t Count, unsigned char* __restrict Out) {
  constexpr std::size_t Bytes = Alpha ? 4 : 3;
  const std::size_t End = X + Count;
  if (X == 0 && Count > 0) {
    const std::uint32_t P = Row[0];
    Out[0] = static_cast<unsigned char>(P >> 16);
    Out[1] = static_cast<unsigned char>(P >> 8);
    Out[2] = static_cast<unsigned char>(P);
    if constexpr (Alpha) Out[3] = static_cast<unsigned char>(P >> 24);
    Out += Bytes;
    X = 1;
  }
#if defined(__GNUC__)
  if constexpr (std::endian::native == std::endian::little) {
    // Sixteen differences at once, then one shuffle of their 64 bytes
    // (blue, green, red, alpha in memory) into the file's order.
    typedef unsigned char TBytes __attribute__((vector_size(64)));
    for (; X + 16 <= End; X += 16) {
      std::uint32_t D[16];
      for (std::size_t I = 0; I < 16; ++I) D[I] = ByteDifference(Row[X + I], Row[X + I - 1]);
      TBytes Pixels;
      std::memcpy(&Pixels, D, sizeof Pixels);
      if constexpr (Alpha) {
        const TBytes Ordered = __builtin_shufflevector(
            Pixels, Pixels, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 18, 17, 16, 19, 22, 21, 20, 23, 26,
            25, 24, 27, 30, 29, 28, 31, 34, 33, 32, 35, 38, 37, 36, 39, 42, 41, 40, 43, 46, 45, 44, 47, 50, 49, 48, 51,
            54, 53, 52, 55, 58, 57, 56, 59, 62, 61, 60, 63);
        std::memcpy(Out, &Ordered, 64);
      } else {
        const TBytes Packed =
            __builtin_shufflevector(Pixels, Pixels, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 18, 17, 16, 22, 21, 20, 26,
                                    25, 24, 30, 29, 28, 34, 33, 32, 38, 37, 36, 42, 41, 40, 46, 45, 44, 50, 49, 48, 54,
                                    53, 52, 58, 57, 56, 62, 61, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        std::memcpy(Out, &Packed, 48);
      }
      Out += 16 * Bytes;
    }
  }
#endif
  for (; X < End; ++X) {
    const std::uint32_t D = ByteDifference(Row[X], Row[X - 1]);
    Out[0] = static_cast<unsigned char>(D >> 16);
    Out[1] = static_cast<unsigned char>(D >> 8);
    Out[2] = static_cast<unsigned char>(D);
    if constexpr (Alpha) Out[3] = static_cast<unsigned char>(D >> 24);
    Out += Bytes;
  }
}

// Sample by sample A - B modulo 65536 of two wide pixels: the horizontal
// predictor's difference of 16-bit samples, every channel at once.
inline std::uint64_t SampleDifference(std::uint64_t A, std::uint64_t B) {
  constexpr std::uint64_t High = 0x8000800080008000u;
  return ((A | High) - (B & ~High)) ^ ((A ^ ~B) & High);
}

inline unsigned char* PutSample(unsigned char* Out, std::uint64_t Pixel, int Shift) {
  Out[0] = static_cast<unsigned char>(Pixel >> Shift);
  Out[1] = static_cast<unsigned char>(Pixel >> (Shift + 8));
  return Out + 2;
}

// PredictRow of wide pixels: red, green, blue (and alpha) samples of 16
// bits, low byte first as the file is little-endian, each the difference
// modulo 65536 from the sample on its left.
template <bool Alpha>
inline __attribute__((always_inline)) void PredictWideRow(const std::uint64_t* __restrict Row, std::size_t X,
                                                          std::size_t Count, unsigned char* __restrict Out) {
  constexpr std::size_t Bytes = Alpha ? 8 : 6;
  const std::size_t End = X + Count;
  const auto Put = [&Out](std::uint64_t D) {
    Out = PutSample(PutSample(PutSample(Out, D, 32), D, 16), D, 0);
    if constexpr (Alpha) Out = PutSample(Out, D, 48);
  };
  if (X == 0 && Count > 0) {
    Put(Row[0]);
    X = 1;
  }
#if defined(__GNUC__)
  if constexpr (std::endian::native == std::endian::little) {
    // Eight pixels' 32 samples at once, then one shuffle of their 64
    // bytes (blue, green, red, alpha in memory, each low byte first) into
    // the file's order.
    typedef std::uint16_t TSamples __attribute__((vector_size(64)));
    typedef unsigned char TBytes __attribute__((vector_size(64)));
    for (; X + 8 <= End; X += 8) {
      TSamples Pixels, Left;
      std::memcpy(&Pixels, Row + X, sizeof Pixels);
      std::memcpy(&Left, Row + X - 1, sizeof Left);
      const TSamples Difference = Pixels - Left;
      TBytes D;
      std::memcpy(&D, &Difference, sizeof D);
      if constexpr (Alpha) {
        const TBytes Ordered =
            __builtin_shufflevector(D, D, 4, 5, 2, 3, 0, 1, 6, 7, 12, 13, 10, 11, 8, 9, 14, 15, 20, 21, 18, 19, 16, 17,
                                    22, 23, 28, 29, 26, 27, 24, 25, 30, 31, 36, 37, 34, 35, 32, 33, 38, 39, 44, 45, 42,
                                    43, 40, 41, 46, 47, 52, 53, 50, 51, 48, 49, 54, 55, 60, 61, 58, 59, 56, 57, 62, 63);
        std::memcpy(Out, &Ordered, 64);
      } else {
        const TBytes Packed =
            __builtin_shufflevector(D, D, 4, 5, 2, 3, 0, 1, 12, 13, 10, 11, 8, 9, 20, 21, 18, 19, 16, 17, 28, 29, 26,
                                    27, 24, 25, 36, 37, 34, 35, 32, 33, 44, 45, 42, 43, 40, 41, 52, 53, 50, 51, 48, 49,
                                    60, 61, 58, 59, 56, 57, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        std::memcpy(Out, &Packed, 48);
      }
      Out += 8 * Bytes;
    }
  }
#endif
  for (; X < End; ++X) Put(SampleDifference(Row[X], Row[X - 1]));
}

// The predictor for each layout, compiled for each vector width (the
// clones take no templates).
SKEWPAVE_VECTOR_CLONES void PredictRgb(const std::uint32_t* __restrict Row, std::size_t X, std::size_t Count,
                                       unsigned char* __restrict Out) {
  PredictRow<false>(Row, X, Count, Out);
}
SKEWPAVE_VECTOR_CLONES void PredictRgba(const std::uint32_t* __restrict Row, std::size_t X, std::size_t Count,
                                        unsigned char* __restrict Out) {
  PredictRow<true>(Row, X, Count, Out);
}
SKEWPAVE_VECTOR_CLONES void PredictWideRgb(const std::uint64_t* __restrict Row, std::size_t X, std::size_t Count,
                                           unsigned char* __restrict Out) {
  PredictWideRow<false>(Row, X, Count, Out);
}
SKEWPAVE_VECTOR_CLONES void PredictWideRgba(const std::uint64_t* __restrict Row, std::size_t X, std::size_t Count,
                                            unsigned char* __restrict Out) {
  PredictWideRow<true>(Row, X, Count, Out);
}

template <bool Alpha>
void Predict(const std::uint32_t* Row, std::size_t X, std::size_t Count, unsigned char* Out) {
  (Alpha ? PredictRgba : PredictRgb)(Row, X, Count, Out);
}
template <bool Alpha>
void Predict(const std::uint64_t* Row, std::size_t X, std::size_t Count, unsigned char* Out) {
  (Alpha ? PredictWideRgba : PredictWideRgb)(Row, X, Count, Out);
}

// A strip's predicted bytes, chunk by chunk, to Emit(Data, Size); every
// chunk but the last is full.
template <bool Alpha, typename TPixel, typename TEmit>
void EachChunk(const TPixel* Rows, std::size_t Width, std::size_t RowCount, std::vector<unsigned char>& Chunk,
               const TEmit& Emit) {
  constexpr bool Wide = sizeof(TPixel) == 8;
  constexpr std::size_t Bytes = (Alpha ? 4 : 3) * (Wide ? 2 : 1);
  const std::size_t Most = ChunkPixels(Alpha, Wide);
  Chunk.resize(Most * Bytes);
  std::size_t Filled = 0;
  for (std::size_t Y = 0; Y < RowCount; ++Y) {
    const TPixel* Row = Rows + Y * Width;
    for (std::size_t X = 0; X < Width;) {
      const std::size_t Count = std::min(Width - X, Most - Filled);
      Predict<Alpha>(Row, X, Count, Chunk.data() + Filled * Bytes);
      Filled += Count;
      X += Count;
      if (Filled == Most) {
        Emit(Chunk.data(), Filled * Bytes);
        Filled = 0;
      }
    }
  }
  if (Filled > 0) Emit(Chunk.data(), Filled * Bytes);
}

void PutBig32(std::string& Out, std::uint32_t Value) {
  const char Bytes[4] = {static_cast<char>(Value >> 24), static_cast<char>(Value >> 16), static_cast<char>(Value >> 8),
                         static_cast<char>(Value)};
  Out.append(Bytes, 4);
}

// Deflates a band's strips into Out, each a zlib stream of its own, and
// notes their lengths. A strip that comes out larger than it is stored is
// written again as stored blocks (by hand: zlib's own stored output has
// no block size to count on), so that no strip exceeds the bound
// TTileLimits::TiffFileBound counts with.
template <bool Alpha, typename TPixel, typename TDeflate>
void DeflateStrips(const TPixel* Rows, std::size_t Width, std::size_t RowCount, std::size_t StripRows,
                   std::string_view Header, TDeflate& Deflate, TEncodedBand& Out) {
  std::vector<unsigned char> Chunk;
  for (std::size_t Y = 0; Y < RowCount; Y += StripRows) {
    const std::size_t Count = std::min(StripRows, RowCount - Y);
    const TPixel* Strip = Rows + Y * Width;
    const std::size_t Begin = Out.Bytes.size();
    Out.Bytes.append(Header);
    Deflate.Restart();
    std::uint32_t Check = 1;
    std::uint64_t Raw = 0;
    std::uint64_t Chunks = 0;
    EachChunk<Alpha>(Strip, Width, Count, Chunk, [&](const unsigned char* Data, std::size_t Size) {
      Check = Adler32(Check, Data, Size);
      Raw += Size;
      ++Chunks;
      Deflate.Put(Data, Size, TEnd::None);
    });
    Deflate.Put(nullptr, 0, TEnd::Final);
    Deflate.Finish();
    if (Out.Bytes.size() - Begin - Header.size() > Raw + 5 * (Chunks + 1)) {
      Out.Bytes.resize(Begin + Header.size());
      EachChunk<Alpha>(Strip, Width, Count, Chunk, [&](const unsigned char* Data, std::size_t Size) {
        const auto Length = static_cast<std::uint16_t>(Size);
        const char Block[5] = {0, static_cast<char>(Length & 0xFF), static_cast<char>(Length >> 8),
                               static_cast<char>(~Length & 0xFF), static_cast<char>((~Length >> 8) & 0xFF)};
        Out.Bytes.append(Block, 5);
        Out.Bytes.append(reinterpret_cast<const char*>(Data), Size);
      });
      Out.Bytes.append("\x01\x00\x00\xFF\xFF", 5);
    }
    PutBig32(Out.Bytes, Check);
    Out.Lengths.push_back(Out.Bytes.size() - Begin);
  }
}

template <typename TPixel, typename TDeflate>
void DeflateStrips(bool Alpha, const TPixel* Rows, std::size_t Width, std::size_t RowCount, std::size_t StripRows,
                   std::string_view Header, TDeflate& Deflate, TEncodedBand& Out) {
  if (Alpha)
    DeflateStrips<true>(Rows, Width, RowCount, StripRows, Header, Deflate, Out);
  else
    DeflateStrips<false>(Rows, Width, RowCount, StripRows, Header, Deflate, Out);
}

}  // namespace

TTiffEncoder::TSettings TTiffEncoder::Defaults() {
  const TPngEncoder::TSettings Png = TPngEncoder::Defaults();
  return {Png.Deflater, Png.Level, false};
}

TTiffEncoder::TTiffEncoder(int Width, int Height, bool Alpha, const TTileMeta& TileMeta, bool Wide)
    : TTiffEncoder(Width, Height, Alpha, Defaults(), TileMeta, Wide) {}

TTiffEncoder::TTiffEncoder(int Width, int Height, bool Alpha, const TSettings& Chosen, const TTileMeta& TileMeta,
                           bool Wide)
    : W(Width),
      H(Height),
      WithAlpha(Alpha),
      Sixteen(Wide),
      Settings(Chosen),
      Meta(TileMeta),
      Big(Chosen.Big || TTileLimits::TiffNeedsBig(Width, Height, Alpha, TileMeta.Profile.size(), Wide)),
      StripRows(TTileLimits::TiffRowsPerStrip(Width)),
      File(std::make_unique<TFile>()) {
  if (Width < 1 || Height < 1) throw std::invalid_argument("TIFF: a tile needs at least one pixel");
  const bool Isal = Settings.Deflater == TSettings::TDeflater::Isal;
  if (Isal && !TPngEncoder::HasIsal()) throw std::invalid_argument("TIFF: this build has no ISA-L");
  if (Settings.Level < 0 || Settings.Level > (Isal ? 3 : 9))
    throw std::invalid_argument("TIFF: compression level out of range");
}

TTiffEncoder::~TTiffEncoder() {
  if (File->Tiff != nullptr) {
    File->Discarding = true;
    TIFFClose(File->Tiff);
  }
}

std::string TTiffEncoder::Head() {
  TIFFOpenOptions* Options = TIFFOpenOptionsAlloc();
  if (Options == nullptr) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(Options, ErrorProc, File.get());
  TIFFOpenOptionsSetWarningHandlerExtR(Options, WarningProc, File.get());
  File->Tiff = TIFFClientOpenExt("tile", Big ? "w8l" : "wl", File.get(), ReadProc, WriteProc, SeekProc, CloseProc,
                                 SizeProc, MapProc, UnmapProc, Options);
  TIFFOpenOptionsFree(Options);
  TIFF* Tiff = File->Tiff;
  if (Tiff == nullptr) throw std::runtime_error("TIFF: " + File->Error);
  const std::uint16_t Samples = WithAlpha ? 4 : 3;
  bool Set = TIFFSetField(Tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(W)) &&
             TIFFSetField(Tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(H)) &&
             TIFFSetField(Tiff, TIFFTAG_SAMPLESPERPIXEL, Samples) &&
             TIFFSetField(Tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(Sixteen ? 16 : 8)) &&
             TIFFSetField(Tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
             TIFFSetField(Tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
             TIFFSetField(Tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
             TIFFSetField(Tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
             TIFFSetField(Tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(StripRows));
  if (WithAlpha) {
    const std::uint16_t Unassociated[] = {EXTRASAMPLE_UNASSALPHA};
    Set = Set && TIFFSetField(Tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t{1}, Unassociated);
  }
  if (!Meta.Profile.empty())
    Set = Set &&
          TIFFSetField(Tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(Meta.Profile.size()), Meta.Profile.data());
  if (Meta.HasResolution())
    Set = Set && TIFFSetField(Tiff, TIFFTAG_XRESOLUTION, Meta.XDpi) &&
          TIFFSetField(Tiff, TIFFTAG_YRESOLUTION, Meta.YDpi) &&
          TIFFSetField(Tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (!Set) throw std::runtime_error("TIFF: " + File->Error);
  return File->Take();
}

void TTiffEncoder::EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool /*Last*/,
                              TEncodedBand& Out) const {
  if (Sixteen) throw std::logic_error("TIFF: a 16-bit tile's bands come through EncodeWideBand");
  Encode(FirstRow, RowCount, Rows, Out);
}

void TTiffEncoder::EncodeWideBand(int FirstRow, int RowCount, const std::uint64_t* Rows, bool /*Last*/,
                                  TEncodedBand& Out) const {
  if (!Sixteen) throw std::logic_error("TIFF: an 8-bit tile's bands come through EncodeBand");
  Encode(FirstRow, RowCount, Rows, Out);
}

template <typename TPixel>
void TTiffEncoder::Encode(int FirstRow, int RowCount, const TPixel* Rows, TEncodedBand& Out) const {
  if (FirstRow < 0 || RowCount < 1 || FirstRow > H - RowCount || FirstRow % StripRows != 0 ||
      (RowCount % StripRows != 0 && FirstRow + RowCount != H))
    throw std::invalid_argument("TIFF: a band must hold whole strips of the tile");
  const std::size_t Width = static_cast<std::size_t>(W);
  const std::size_t Count = static_cast<std::size_t>(RowCount);
  const std::size_t Strip = static_cast<std::size_t>(StripRows);
  Out.Bytes.clear();
  Out.Lengths.clear();
  Out.Checksums.clear();
  Out.RawLength = static_cast<std::uint64_t>(Count) * Width * (WithAlpha ? 4 : 3) * (sizeof(TPixel) / 4);
  const bool Isal = Settings.Deflater == TSettings::TDeflater::Isal;
  const std::string_view Header = ZlibHeader(Isal, Settings.Level);
#if defined(SKEWPAVE_HAVE_ISAL)
  if (Isal) {
    TIsalDeflate Deflate(Settings.Level, Out.Bytes);
    DeflateStrips(WithAlpha, Rows, Width, Count, Strip, Header, Deflate, Out);
    return;
  }
#endif
  TZlibDeflate Deflate(Settings.Level, Out.Bytes);
  DeflateStrips(WithAlpha, Rows, Width, Count, Strip, Header, Deflate, Out);
}

void TTiffEncoder::PlaceBand(const TEncodedBand& Band, const TPut& Put) {
  File->Put = &Put;
  std::size_t At = 0;
  for (const std::uint64_t Length : Band.Lengths) {
    void* Data = const_cast<char*>(Band.Bytes.data() + At);
    if (TIFFWriteRawStrip(File->Tiff, NextStrip, Data, static_cast<tmsize_t>(Length)) < 0) {
      File->Put = nullptr;
      if (File->Stopped) return;
      throw std::runtime_error("TIFF: " + File->Error);
    }
    ++NextStrip;
    At += static_cast<std::size_t>(Length);
  }
  File->Put = nullptr;
}

std::string TTiffEncoder::Tail() {
  TIFF* Tiff = File->Tiff;
  if (Tiff == nullptr) throw std::logic_error("TIFF: the file was never begun");
  const bool Flushed = TIFFFlush(Tiff) == 1;
  File->Discarding = !Flushed;
  TIFFClose(Tiff);
  File->Tiff = nullptr;
  if (!Flushed) throw std::runtime_error("TIFF: " + File->Error);
  return File->Take();
}

std::vector<TTileEncoder::TPatch> TTiffEncoder::Patches() { return File->Patches; }

}  // namespace skewpave
