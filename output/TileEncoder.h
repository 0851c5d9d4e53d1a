#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skewpave {

// One band of rows as an encoder made it, before it is placed in the file:
// the bytes plus what the encoder needs to join bands in file order (PNG
// keeps the band's Adler-32 and the length of the data it covers).
struct TEncodedBand {
  std::string Bytes;
  std::uint32_t Check = 1;
  std::uint64_t RawLength = 0;
  // Worked out with the band, on its worker, so that placing it only
  // writes: PNG's chunk checksums, for the band placed first when
  // StartsFile.
  std::vector<std::uint32_t> Checksums;
  bool StartsFile = false;
  // The lengths of the band's pieces, where the format cuts a band into
  // several it points at one by one (TIFF's strips), in order.
  std::vector<std::uint64_t> Lengths;
};

// Turns a tile, given in bands of whole rows, into the bytes of a picture
// file. Bands are encoded independently, on any thread and in any order
// (EncodeBand is const and keeps no state between calls), then placed in
// file order by PlaceBand on one thread. The file is Head(), then each
// band through PlaceBand in file order, then Tail().
// Pixels are 0xAARRGGBB values, rows top to bottom, Width pixels each;
// an encoder made to write 16 bits a channel (KeepsSixteenBits) takes
// its bands as 0xAAAARRRRGGGGBBBB values through EncodeWideBand instead.
// Every other encoder knows 8 bits alone: the tile writer rounds a wide
// tile's bands to 8 bits for it (TTileWriter::Narrow).
class TTileEncoder {
 public:
  virtual ~TTileEncoder() = default;

  // True when the file holds the bottom row first (BMP): bands are then
  // handed over bottom band first, but the rows within a band still run
  // top to bottom in memory.
  virtual bool BottomUp() const = 0;
  // The most pixels a band should hold. Where the bands shape the bytes
  // (PNG's deflate blocks), as many as suits the format; an encoder whose
  // bytes do not depend on them (BMP) asks for fewer, so that a band's
  // pixels are still in the cache when it encodes them.
  virtual std::int64_t MaxBandPixels() const { return std::int64_t{1} << 20; }
  // Every band but the last holds a multiple of this many rows: where the
  // format cuts the tile into pieces of a fixed height (TIFF's strips),
  // a band holds whole ones. Top-down encoders only.
  virtual int RowMultiple() const { return 1; }

  virtual std::string Head() = 0;

  // Rows FirstRow .. FirstRow + RowCount - 1 of the tile, RowCount * Width
  // pixels from Rows on. Last is true for the band that ends the file (the
  // bottom band top-down, the top band bottom-up).
  virtual void EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool Last,
                          TEncodedBand& Out) const = 0;

  // Whether the file holds 16 bits a channel, and EncodeWideBand takes
  // the bands: the encoder was made for a wide tile.
  virtual bool KeepsSixteenBits() const { return false; }
  // EncodeBand's rows as 16-bit channels. Only where KeepsSixteenBits;
  // elsewhere std::logic_error.
  virtual void EncodeWideBand(int FirstRow, int RowCount, const std::uint64_t* Rows, bool Last,
                              TEncodedBand& Out) const;

  // Takes the bytes of the next band in file order, piece by piece; it
  // returns false to stop, and PlaceBand then hands over no more. The
  // pieces point into the band or into the encoder, so a writer can pass
  // them on without gathering a band's bytes in a copy of its own.
  using TPut = std::function<bool(std::string_view Piece)>;
  virtual void PlaceBand(const TEncodedBand& Band, const TPut& Put) = 0;

  // PlaceBand's pieces appended to File.
  void AppendBand(const TEncodedBand& Band, std::string& File) {
    PlaceBand(Band, [&File](std::string_view Piece) {
      File.append(Piece);
      return true;
    });
  }

  virtual std::string Tail() = 0;

  // Bytes that go over what the file already holds, once Tail is
  // written, At bytes from its start: what a format says at its start
  // but knows only at its end (where TIFF's directory is). An encoder
  // that has any needs an output it can seek in (SeeksBack).
  struct TPatch {
    std::uint64_t At = 0;
    std::string Bytes;
  };
  virtual bool SeeksBack() const { return false; }
  virtual std::vector<TPatch> Patches() { return {}; }
};

inline void TTileEncoder::EncodeWideBand(int, int, const std::uint64_t*, bool, TEncodedBand&) const {
  throw std::logic_error("this encoder writes 8 bits a channel: its bands come through EncodeBand");
}

}  // namespace skewpave
