#include "output/PngEncoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "geometry/VectorClones.h"
#include "output/Deflate.h"

namespace skewpave {

namespace {

using TSettings = TPngEncoder::TSettings;
using namespace deflater;

std::string_view ZlibHeader(const TSettings& Settings) {
  return deflater::ZlibHeader(Settings.Deflater == TSettings::TDeflater::Isal, Settings.Level);
}

// An empty IEND chunk with its CRC.
constexpr std::string_view Iend("\0\0\0\0IEND\xAE\x42\x60\x82", 12);

// Filtered bytes handed to the deflater at a time: small enough that they
// are still in cache when they are checksummed and compressed.
constexpr std::size_t ChunkBytes = std::size_t{64} << 10;

void PutBig32(std::string& Out, std::uint32_t Value) {
  const char Bytes[4] = {static_cast<char>(Value >> 24), static_cast<char>(Value >> 16),
                         static_cast<char>(Value >> 8), static_cast<char>(Value)};
  Out.append(Bytes, 4);
}

std::uint32_t Crc32(std::uint32_t Crc, const char* Data, std::size_t Size) {
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Data);
#if defined(SKEWPAVE_HAVE_ISAL)
  return crc32_gzip_refl(Crc, Bytes, Size);
#else
  return static_cast<std::uint32_t>(crc32_z(Crc, Bytes, Size));
#endif
}

// Appends a chunk whose data is Prefix then Data.
void PutChunk(std::string& File, const char* Type, std::string_view Prefix, std::string_view Data) {
  PutBig32(File, static_cast<std::uint32_t>(Prefix.size() + Data.size()));
  const std::size_t Start = File.size();
  File.append(Type, 4);
  File.append(Prefix);
  File.append(Data);
  PutBig32(File, Crc32(0, File.data() + Start, File.size() - Start));
}

// A pixel of either width: 32 bits, 8 a channel (0xAARRGGBB), or 64 bits,
// 16 a channel (0xAAAARRRRGGGGBBBB). PNG's filters work on the file's
// bytes whatever the bit depth, so a 16-bit sample's two bytes are
// filtered each on its own, with the same byte arithmetic as 8-bit ones.
template <typename TPixel>
constexpr TPixel EveryByte(unsigned char Byte) {
  return static_cast<TPixel>(~TPixel{0} / 0xFF * Byte);
}

// The file's bytes of a pixel: three or four channels of one or two bytes.
template <typename TPixel, bool Alpha>
constexpr std::size_t FileBytes = (Alpha ? 4 : 3) * (sizeof(TPixel) / 4);

// Byte by byte A - B modulo 256 of two pixels: the filtered difference of
// every channel at once.
template <typename TPixel>
TPixel ByteDifference(TPixel A, TPixel B) {
  constexpr TPixel High = EveryByte<TPixel>(0x80);
  return static_cast<TPixel>(((A | High) - (B & ~High)) ^ ((A ^ ~B) & High));
}

// A pixel's bytes in the file's order: red, green, blue, then alpha if
// kept, each channel's high byte first.
template <bool Alpha>
unsigned char* PutPixel(unsigned char* Out, std::uint32_t Argb) {
  Out[0] = static_cast<unsigned char>(Argb >> 16);
  Out[1] = static_cast<unsigned char>(Argb >> 8);
  Out[2] = static_cast<unsigned char>(Argb);
  if constexpr (Alpha) {
    Out[3] = static_cast<unsigned char>(Argb >> 24);
    return Out + 4;
  } else {
    return Out + 3;
  }
}

template <bool Alpha>
unsigned char* PutPixel(unsigned char* Out, std::uint64_t Argb) {
  constexpr int Shifts[] = {40, 32, 24, 16, 8, 0, 56, 48};
  for (std::size_t I = 0; I < FileBytes<std::uint64_t, Alpha>; ++I)
    Out[I] = static_cast<unsigned char>(Argb >> Shifts[I]);
  return Out + FileBytes<std::uint64_t, Alpha>;
}

// Byte by byte floor((A + B) / 2): the "average" filter's prediction.
template <typename TPixel>
TPixel ByteAverage(TPixel A, TPixel B) {
  return static_cast<TPixel>((A & B) + (((A ^ B) & EveryByte<TPixel>(0xFE)) >> 1));
}

// What a filter predicts a pixel from: the pixel to its left (none, and so
// zero, for the first), the one above, or the floor of their mean.
template <TSettings::TFilter Filter, typename TPixel>
TPixel Prediction(const TPixel* Row, const TPixel* Above, std::size_t X) {
  const TPixel Left = X > 0 ? Row[X - 1] : 0;
  if constexpr (Filter == TSettings::TFilter::Sub) return Left;
  else if constexpr (Filter == TSettings::TFilter::Up) return Above[X];
  else return ByteAverage(Left, Above[X]);
}

template <TSettings::TFilter Filter, bool Alpha, typename TPixel>
void FilterPixels(const TPixel* Row, const TPixel* Above, std::size_t From, std::size_t To, unsigned char* Out) {
  Out += From * FileBytes<TPixel, Alpha>;
  for (std::size_t X = From; X < To; ++X)
    Out = PutPixel<Alpha>(Out, ByteDifference(Row[X], Prediction<Filter>(Row, Above, X)));
}

#if defined(__GNUC__)
typedef unsigned char TBytes __attribute__((vector_size(64)));

// A vector's filtered bytes in the file's order. In memory a pixel is
// blue, green, red, alpha, each channel's low byte first; in the file
// red, green, blue, then alpha if kept, high byte first. Without alpha
// the bytes past the pixels' are of no meaning.
template <typename TPixel, bool Alpha>
[[gnu::always_inline]] inline void FileOrder(const TBytes& Filtered, TBytes& Out) {
  if constexpr (sizeof(TPixel) == 4 && Alpha)
    Out = __builtin_shufflevector(Filtered, Filtered, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 18, 17, 16,
                                  19, 22, 21, 20, 23, 26, 25, 24, 27, 30, 29, 28, 31, 34, 33, 32, 35, 38, 37, 36, 39,
                                  42, 41, 40, 43, 46, 45, 44, 47, 50, 49, 48, 51, 54, 53, 52, 55, 58, 57, 56, 59, 62,
                                  61, 60, 63);
  else if constexpr (sizeof(TPixel) == 4)
    Out = __builtin_shufflevector(Filtered, Filtered, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 18, 17, 16, 22, 21, 20,
                                  26, 25, 24, 30, 29, 28, 34, 33, 32, 38, 37, 36, 42, 41, 40, 46, 45, 44, 50, 49, 48,
                                  54, 53, 52, 58, 57, 56, 62, 61, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  else if constexpr (Alpha)
    Out = __builtin_shufflevector(Filtered, Filtered, 5, 4, 3, 2, 1, 0, 7, 6, 13, 12, 11, 10, 9, 8, 15, 14, 21, 20, 19,
                                  18, 17, 16, 23, 22, 29, 28, 27, 26, 25, 24, 31, 30, 37, 36, 35, 34, 33, 32, 39, 38,
                                  45, 44, 43, 42, 41, 40, 47, 46, 53, 52, 51, 50, 49, 48, 55, 54, 61, 60, 59, 58, 57,
                                  56, 63, 62);
  else
    Out = __builtin_shufflevector(Filtered, Filtered, 5, 4, 3, 2, 1, 0, 13, 12, 11, 10, 9, 8, 21, 20, 19, 18, 17, 16,
                                  29, 28, 27, 26, 25, 24, 37, 36, 35, 34, 33, 32, 45, 44, 43, 42, 41, 40, 53, 52, 51,
                                  50, 49, 48, 61, 60, 59, 58, 57, 56, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// 64 bytes of pixels at a time (sixteen pixels of 8 bits a channel, eight
// of 16): each prediction reads only unfiltered pixels, so a row is as
// many independent differences as it has bytes, taken 64 at once, then
// one shuffle puts each pixel's bytes in the file's order and drops alpha
// where it goes.
template <TSettings::TFilter Filter, bool Alpha, typename TPixel>
[[gnu::always_inline]] inline std::size_t FilterVectors(const TPixel* __restrict Row, const TPixel* __restrict Above,
                                                        std::size_t Width, unsigned char* __restrict Out) {
  constexpr std::size_t Step = sizeof(TBytes) / sizeof(TPixel), PixelBytes = FileBytes<TPixel, Alpha>;
  // The first pixel has no left neighbour: it is left to the plain loop.
  std::size_t X = Filter == TSettings::TFilter::Up ? 0 : 1;
  for (; X + Step <= Width; X += Step) {
    TBytes Pixels, Prediction;
    std::memcpy(&Pixels, Row + X, sizeof Pixels);
    if constexpr (Filter == TSettings::TFilter::Up) {
      std::memcpy(&Prediction, Above + X, sizeof Prediction);
    } else {
      std::memcpy(&Prediction, Row + X - 1, sizeof Prediction);
      if constexpr (Filter == TSettings::TFilter::Average) {
        TBytes Up;
        std::memcpy(&Up, Above + X, sizeof Up);
        Prediction = (Prediction & Up) + ((Prediction ^ Up) >> 1);
      }
    }
    const TBytes Filtered = Pixels - Prediction;
    TBytes Packed;
    FileOrder<TPixel, Alpha>(Filtered, Packed);
    std::memcpy(Out + X * PixelBytes, &Packed, Step * PixelBytes);
  }
  return X;
}

// The pixels of a row that the vectors take, from the first on (the
// second for a prediction from the left), written from Out on at their
// places; returns the first pixel left to the plain loop. One function
// for each width of pixel, the clones taking no templates.
SKEWPAVE_VECTOR_CLONES std::size_t FilterVectorPart(int Kind, const std::uint32_t* __restrict Row,
                                                    const std::uint32_t* __restrict Above, std::size_t Width,
                                                    unsigned char* __restrict Out) {
  using enum TSettings::TFilter;
  switch (Kind) {
    case 0: return FilterVectors<Sub, false>(Row, Above, Width, Out);
    case 1: return FilterVectors<Sub, true>(Row, Above, Width, Out);
    case 2: return FilterVectors<Up, false>(Row, Above, Width, Out);
    case 3: return FilterVectors<Up, true>(Row, Above, Width, Out);
    case 4: return FilterVectors<Average, false>(Row, Above, Width, Out);
    default: return FilterVectors<Average, true>(Row, Above, Width, Out);
  }
}

SKEWPAVE_VECTOR_CLONES std::size_t FilterVectorPart(int Kind, const std::uint64_t* __restrict Row,
                                                    const std::uint64_t* __restrict Above, std::size_t Width,
                                                    unsigned char* __restrict Out) {
  using enum TSettings::TFilter;
  switch (Kind) {
    case 0: return FilterVectors<Sub, false>(Row, Above, Width, Out);
    case 1: return FilterVectors<Sub, true>(Row, Above, Width, Out);
    case 2: return FilterVectors<Up, false>(Row, Above, Width, Out);
    case 3: return FilterVectors<Up, true>(Row, Above, Width, Out);
    case 4: return FilterVectors<Average, false>(Row, Above, Width, Out);
    default: return FilterVectors<Average, true>(Row, Above, Width, Out);
  }
}
#endif

template <TSettings::TFilter Filter, bool Alpha, typename TPixel>
void FilterRowAs(const TPixel* Row, const TPixel* Above, std::size_t Width, unsigned char* Out) {
  std::size_t Done = 0;
#if defined(__GNUC__)
  if constexpr (std::endian::native == std::endian::little) {
    // The pixels before the first the vectors take, then theirs.
    const std::size_t First = Filter == TSettings::TFilter::Up ? 0 : 1;
    FilterPixels<Filter, Alpha>(Row, Above, 0, std::min(First, Width), Out);
    Done = FilterVectorPart(static_cast<int>(Filter) * 2 + (Alpha ? 1 : 0), Row, Above, Width, Out);
    Done = std::max(Done, std::min(First, Width));
  }
#endif
  FilterPixels<Filter, Alpha>(Row, Above, Done, Width, Out);
}

// Writes the filter type byte and the filtered row. Without a row above
// (Above null) the filter is always "sub".
template <bool Alpha, typename TPixel>
unsigned char* FilterRow(TSettings::TFilter Filter, const TPixel* Row, const TPixel* Above, std::size_t Width,
                         unsigned char* Out) {
  if (Above == nullptr || Filter == TSettings::TFilter::Sub) {
    *Out++ = 1;
    FilterRowAs<TSettings::TFilter::Sub, Alpha>(Row, Above, Width, Out);
  } else if (Filter == TSettings::TFilter::Up) {
    *Out++ = 2;
    FilterRowAs<TSettings::TFilter::Up, Alpha>(Row, Above, Width, Out);
  } else {
    *Out++ = 3;
    FilterRowAs<TSettings::TFilter::Average, Alpha>(Row, Above, Width, Out);
  }
  return Out + Width * FileBytes<TPixel, Alpha>;
}

template <bool Alpha, typename TPixel, typename TDeflate>
std::uint32_t FilterAndDeflate(const TPixel* Rows, std::size_t Width, std::size_t RowCount, TSettings::TFilter Filter,
                               bool Last, TDeflate& Deflate, std::vector<unsigned char>& Chunk) {
  const std::size_t RowBytes = 1 + Width * FileBytes<TPixel, Alpha>;
  const std::size_t RowsPerChunk = std::max<std::size_t>(1, ChunkBytes / RowBytes);
  Chunk.resize(std::max(Chunk.size(), std::min(RowsPerChunk, std::max<std::size_t>(RowCount, 1)) * RowBytes));
  const TEnd BandEnd = Last ? TEnd::Final : TEnd::Flush;
  std::uint32_t Check = 1;
  if (RowCount == 0) Deflate.Put(nullptr, 0, BandEnd);
  for (std::size_t Y = 0; Y < RowCount;) {
    const std::size_t Count = std::min(RowCount - Y, RowsPerChunk);
    unsigned char* Out = Chunk.data();
    for (std::size_t I = 0; I < Count; ++I, ++Y) {
      const TPixel* Row = Rows + Y * Width;
      Out = FilterRow<Alpha>(Filter, Row, Y > 0 ? Row - Width : nullptr, Width, Out);
    }
    const std::size_t Size = static_cast<std::size_t>(Out - Chunk.data());
    Check = Adler32(Check, Chunk.data(), Size);
    for (std::size_t Done = 0; Done < Size;) {
      const std::size_t Piece = std::min(Size - Done, MaxPut);
      Done += Piece;
      Deflate.Put(Chunk.data() + Done - Piece, Piece, Done < Size || Y < RowCount ? TEnd::None : BandEnd);
    }
  }
  Deflate.Finish();
  return Check;
}

template <typename TPixel, typename TDeflate>
std::uint32_t FilterAndDeflate(bool Alpha, const TPixel* Rows, std::size_t Width, std::size_t RowCount,
                               TSettings::TFilter Filter, bool Last, TDeflate& Deflate,
                               std::vector<unsigned char>& Chunk) {
  return Alpha ? FilterAndDeflate<true>(Rows, Width, RowCount, Filter, Last, Deflate, Chunk)
               : FilterAndDeflate<false>(Rows, Width, RowCount, Filter, Last, Deflate, Chunk);
}

// What a thread's bands are filtered and deflated with, kept from one band
// to the next: the filter buffer and a deflater of the level last used,
// restarted for each band rather than set up and its buffers cleared anew.
struct TBandTools {
#if defined(SKEWPAVE_HAVE_ISAL)
  std::unique_ptr<TIsalDeflate> Isal;
#endif
  std::unique_ptr<TZlibDeflate> Zlib;
  std::vector<unsigned char> Chunk;

  template <typename TDeflate>
  static TDeflate& Ready(std::unique_ptr<TDeflate>& Deflate, int Level, std::string& Output) {
    if (Deflate && Deflate->Level() == Level) Deflate->Restart(Output);
    else Deflate = std::make_unique<TDeflate>(Level, Output);
    return *Deflate;
  }
};

TBandTools& ThreadTools() {
  thread_local TBandTools Tools;
  return Tools;
}

}  // namespace

// On photo-like tiles the average filter comes out 2 to 4% smaller than
// sub, and up larger than sub, at the same speed. Of each library the
// level is the fastest whose files stay within 13% of a thorough
// encoder's (zlib level 6 with a filter chosen per row): ISA-L level 1, at
// 2 to 3 times zlib level 1's speed; zlib level 4, at about 0.6 times,
// since its levels 1 to 3 come out up to 18% larger and level 3 is slower
// than 4. ISA-L level 3 is quicker still where igzip has an AVX-512 kernel
// for it, but slower elsewhere.
TPngEncoder::TSettings TPngEncoder::Defaults() {
  TSettings Result;
  Result.Deflater = HasIsal() ? TSettings::TDeflater::Isal : TSettings::TDeflater::Zlib;
  Result.Level = HasIsal() ? 1 : 4;
  Result.Filter = TSettings::TFilter::Average;
  return Result;
}

bool TPngEncoder::HasIsal() {
#if defined(SKEWPAVE_HAVE_ISAL)
  return true;
#else
  return false;
#endif
}

TPngEncoder::TPngEncoder(int Width, int Height, bool Alpha) : TPngEncoder(Width, Height, Alpha, Defaults()) {}

TPngEncoder::TPngEncoder(int Width, int Height, bool Alpha, const TTileMeta& TileMeta, bool Wide)
    : TPngEncoder(Width, Height, Alpha, Defaults(), TileMeta, Wide) {}

TPngEncoder::TPngEncoder(int Width, int Height, bool Alpha, const TSettings& Chosen, const TTileMeta& TileMeta,
                         bool Wide)
    : W(Width), H(Height), WithAlpha(Alpha), Sixteen(Wide), Settings(Chosen), Meta(TileMeta) {
  if (Width < 1 || Height < 1) throw std::invalid_argument("PNG: a tile needs at least one pixel");
  const bool Isal = Settings.Deflater == TSettings::TDeflater::Isal;
  if (Isal && !HasIsal()) throw std::invalid_argument("PNG: this build has no ISA-L");
  if (Settings.Level < 0 || Settings.Level > (Isal ? 3 : 9))
    throw std::invalid_argument("PNG: compression level out of range");
}

std::string TPngEncoder::Head() {
  std::string Header;
  PutBig32(Header, static_cast<std::uint32_t>(W));
  PutBig32(Header, static_cast<std::uint32_t>(H));
  // Bit depth, colour type, deflate, adaptive filtering, no interlace.
  const char Rest[5] = {static_cast<char>(Sixteen ? 16 : 8), static_cast<char>(WithAlpha ? 6 : 2), 0, 0, 0};
  Header.append(Rest, 5);
  std::string File("\x89PNG\r\n\x1A\n", 8);
  PutChunk(File, "IHDR", {}, Header);
  if (!Meta.Profile.empty()) {
    // The keyword, its terminator and compression method 0 (deflate),
    // then the profile as one zlib stream, as small as zlib makes it:
    // it is written once, however large the tile.
    uLongf Size = compressBound(static_cast<uLong>(Meta.Profile.size()));
    std::string Deflated(Size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(Deflated.data()), &Size, Meta.Profile.data(),
                  static_cast<uLong>(Meta.Profile.size()), Z_BEST_COMPRESSION) != Z_OK)
      throw std::bad_alloc();
    Deflated.resize(Size);
    PutChunk(File, "iCCP", std::string_view("ICC profile\0\0", 13), Deflated);
  } else if (Meta.Srgb) {
    // Perceptual, relative colorimetric, saturation, absolute
    // colorimetric; anything else is read as perceptual.
    const char Intent = static_cast<char>(Meta.SrgbIntent <= 3 ? Meta.SrgbIntent : 0);
    PutChunk(File, "sRGB", {}, std::string_view(&Intent, 1));
  }
  const std::uint32_t X = TTileMeta::PixelsPerMetre(Meta.XDpi), Y = TTileMeta::PixelsPerMetre(Meta.YDpi);
  if (Meta.HasResolution() && X > 0 && Y > 0) {
    std::string Physical;
    PutBig32(Physical, X);
    PutBig32(Physical, Y);
    Physical += '\1';  // the unit is the metre
    PutChunk(File, "pHYs", {}, Physical);
  }
  return File;
}

void TPngEncoder::EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool Last,
                             TEncodedBand& Out) const {
  if (Sixteen) throw std::logic_error("PNG: a 16-bit tile's bands come through EncodeWideBand");
  Encode(FirstRow, RowCount, Rows, Last, Out);
}

void TPngEncoder::EncodeWideBand(int FirstRow, int RowCount, const std::uint64_t* Rows, bool Last,
                                 TEncodedBand& Out) const {
  if (!Sixteen) throw std::logic_error("PNG: an 8-bit tile's bands come through EncodeBand");
  Encode(FirstRow, RowCount, Rows, Last, Out);
}

template <typename TPixel>
void TPngEncoder::Encode(int FirstRow, int RowCount, const TPixel* Rows, bool Last, TEncodedBand& Out) const {
  if (FirstRow < 0 || RowCount < 0 || FirstRow > H - RowCount)
    throw std::invalid_argument("PNG: band outside the tile");
  const std::size_t Width = static_cast<std::size_t>(W);
  const std::size_t Count = static_cast<std::size_t>(RowCount);
  Out.Bytes.clear();
  Out.RawLength = Count * (1 + Width * (WithAlpha ? 4 : 3) * (sizeof(TPixel) / 4));
  TBandTools& Tools = ThreadTools();
#if defined(SKEWPAVE_HAVE_ISAL)
  if (Settings.Deflater == TSettings::TDeflater::Isal) {
    TIsalDeflate& Deflate = TBandTools::Ready(Tools.Isal, Settings.Level, Out.Bytes);
    Out.Check = FilterAndDeflate(WithAlpha, Rows, Width, Count, Settings.Filter, Last, Deflate, Tools.Chunk);
    Checksum(Out, FirstRow == 0);
    return;
  }
#endif
  TZlibDeflate& Deflate = TBandTools::Ready(Tools.Zlib, Settings.Level, Out.Bytes);
  Out.Check = FilterAndDeflate(WithAlpha, Rows, Width, Count, Settings.Filter, Last, Deflate, Tools.Chunk);
  Checksum(Out, FirstRow == 0);
}

namespace {

// A band's IDAT chunks: Chunk is told each one's framing (length, type
// and, in the file's first, the zlib header) and its data, in order.
template <typename TChunk>
bool EachChunk(std::string_view Prefix, std::string_view Data, std::string& Framing, const TChunk& Chunk) {
  while (!Prefix.empty() || !Data.empty()) {
    const std::string_view Piece = Data.substr(0, std::min(Data.size(), TPngEncoder::MaxIdatBytes - Prefix.size()));
    Framing.clear();
    PutBig32(Framing, static_cast<std::uint32_t>(Prefix.size() + Piece.size()));
    Framing.append("IDAT", 4);
    Framing.append(Prefix);
    if (!Chunk(std::string_view(Framing), Piece)) return false;
    Prefix = {};
    Data.remove_prefix(Piece.size());
  }
  return true;
}

std::uint32_t ChunkCrc(std::string_view Framing, std::string_view Piece) {
  return Crc32(Crc32(0, Framing.data() + 4, Framing.size() - 4), Piece.data(), Piece.size());
}

}  // namespace

void TPngEncoder::Checksum(TEncodedBand& Band, bool StartsFile) const {
  Band.StartsFile = StartsFile;
  Band.Checksums.clear();
  std::string Framing;
  EachChunk(StartsFile ? ZlibHeader(Settings) : std::string_view(), Band.Bytes, Framing,
            [&](std::string_view Frame, std::string_view Piece) {
              Band.Checksums.push_back(ChunkCrc(Frame, Piece));
              return true;
            });
}

// Each IDAT chunk goes out as three pieces, its length, type and any
// zlib header, then its data straight from the band, then the CRC its
// worker worked out (or, for a band encoded for another place, worked
// out now).
void TPngEncoder::PlaceBand(const TEncodedBand& Band, const TPut& Put) {
  const bool First = !Started;
  Started = true;
  Adler = static_cast<std::uint32_t>(adler32_combine64(Adler, Band.Check, static_cast<z_off64_t>(Band.RawLength)));
  const bool Known = Band.StartsFile == First;
  std::size_t Chunk = 0;
  std::string Framing, Crc;
  EachChunk(First ? ZlibHeader(Settings) : std::string_view(), Band.Bytes, Framing,
            [&](std::string_view Frame, std::string_view Piece) {
              Crc.clear();
              PutBig32(Crc, Known && Chunk < Band.Checksums.size() ? Band.Checksums[Chunk] : ChunkCrc(Frame, Piece));
              ++Chunk;
              return Put(Frame) && Put(Piece) && Put(Crc);
            });
}

std::string TPngEncoder::Tail() {
  std::string Trailer;
  PutBig32(Trailer, Adler);
  std::string File;
  PutChunk(File, "IDAT", {}, Trailer);
  File.append(Iend);
  return File;
}

}  // namespace skewpave
