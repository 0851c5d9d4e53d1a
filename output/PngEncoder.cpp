#include "output/PngEncoder.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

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

// Byte by byte A - B modulo 256 of two pixels: the filtered difference of
// every channel at once.
std::uint32_t ByteDifference(std::uint32_t A, std::uint32_t B) {
  constexpr std::uint32_t High = 0x80808080u;
  return ((A | High) - (B & ~High)) ^ ((A ^ ~B) & High);
}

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

// Byte by byte floor((A + B) / 2): the "average" filter's prediction.
std::uint32_t ByteAverage(std::uint32_t A, std::uint32_t B) { return (A & B) + (((A ^ B) & 0xFEFEFEFEu) >> 1); }

// Writes the filter type byte and the filtered row. Without a row above
// (Above null) the filter is always "sub".
template <bool Alpha>
unsigned char* FilterRow(TSettings::TFilter Filter, const std::uint32_t* Row, const std::uint32_t* Above,
                         std::size_t Width, unsigned char* Out) {
  if (Above == nullptr || Filter == TSettings::TFilter::Sub) {
    *Out++ = 1;
    Out = PutPixel<Alpha>(Out, Row[0]);
    for (std::size_t X = 1; X < Width; ++X) Out = PutPixel<Alpha>(Out, ByteDifference(Row[X], Row[X - 1]));
  } else if (Filter == TSettings::TFilter::Up) {
    *Out++ = 2;
    for (std::size_t X = 0; X < Width; ++X) Out = PutPixel<Alpha>(Out, ByteDifference(Row[X], Above[X]));
  } else {
    *Out++ = 3;
    Out = PutPixel<Alpha>(Out, ByteDifference(Row[0], ByteAverage(0, Above[0])));
    for (std::size_t X = 1; X < Width; ++X)
      Out = PutPixel<Alpha>(Out, ByteDifference(Row[X], ByteAverage(Row[X - 1], Above[X])));
  }
  return Out;
}

template <bool Alpha, typename TDeflate>
std::uint32_t FilterAndDeflate(const std::uint32_t* Rows, std::size_t Width, std::size_t RowCount,
                               TSettings::TFilter Filter, bool Last, TDeflate& Deflate) {
  const std::size_t RowBytes = 1 + Width * (Alpha ? 4 : 3);
  const std::size_t RowsPerChunk = std::max<std::size_t>(1, ChunkBytes / RowBytes);
  std::vector<unsigned char> Chunk(std::min(RowsPerChunk, std::max<std::size_t>(RowCount, 1)) * RowBytes);
  const TEnd BandEnd = Last ? TEnd::Final : TEnd::Flush;
  std::uint32_t Check = 1;
  if (RowCount == 0) Deflate.Put(nullptr, 0, BandEnd);
  for (std::size_t Y = 0; Y < RowCount;) {
    const std::size_t Count = std::min(RowCount - Y, RowsPerChunk);
    unsigned char* Out = Chunk.data();
    for (std::size_t I = 0; I < Count; ++I, ++Y) {
      const std::uint32_t* Row = Rows + Y * Width;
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

template <typename TDeflate>
std::uint32_t FilterAndDeflate(bool Alpha, const std::uint32_t* Rows, std::size_t Width, std::size_t RowCount,
                               TSettings::TFilter Filter, bool Last, TDeflate& Deflate) {
  return Alpha ? FilterAndDeflate<true>(Rows, Width, RowCount, Filter, Last, Deflate)
               : FilterAndDeflate<false>(Rows, Width, RowCount, Filter, Last, Deflate);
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

TPngEncoder::TPngEncoder(int Width, int Height, bool Alpha, const TTileMeta& TileMeta)
    : TPngEncoder(Width, Height, Alpha, Defaults(), TileMeta) {}

TPngEncoder::TPngEncoder(int Width, int Height, bool Alpha, const TSettings& Chosen, const TTileMeta& TileMeta)
    : W(Width), H(Height), WithAlpha(Alpha), Settings(Chosen), Meta(TileMeta) {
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
  // Bit depth 8, colour type, deflate, adaptive filtering, no interlace.
  const char Rest[5] = {8, static_cast<char>(WithAlpha ? 6 : 2), 0, 0, 0};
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
  if (FirstRow < 0 || RowCount < 0 || FirstRow > H - RowCount)
    throw std::invalid_argument("PNG: band outside the tile");
  const std::size_t Width = static_cast<std::size_t>(W);
  const std::size_t Count = static_cast<std::size_t>(RowCount);
  Out.Bytes.clear();
  Out.RawLength = Count * (1 + Width * (WithAlpha ? 4 : 3));
#if defined(SKEWPAVE_HAVE_ISAL)
  if (Settings.Deflater == TSettings::TDeflater::Isal) {
    TIsalDeflate Deflate(Settings.Level, Out.Bytes);
    Out.Check = FilterAndDeflate(WithAlpha, Rows, Width, Count, Settings.Filter, Last, Deflate);
    Checksum(Out, FirstRow == 0);
    return;
  }
#endif
  TZlibDeflate Deflate(Settings.Level, Out.Bytes);
  Out.Check = FilterAndDeflate(WithAlpha, Rows, Width, Count, Settings.Filter, Last, Deflate);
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
