#pragma once

#include <cstdint>
#include <string>

namespace skewpave {

// One band of rows as an encoder made it, before it is placed in the file:
// the bytes plus what the encoder needs to join bands in file order (PNG
// keeps the band's Adler-32 and the length of the data it covers).
struct TEncodedBand {
  std::string Bytes;
  std::uint32_t Check = 1;
  std::uint64_t RawLength = 0;
};

// Turns a tile, given in bands of whole rows, into the bytes of a picture
// file. Bands are encoded independently, on any thread and in any order
// (EncodeBand is const and keeps no state between calls), then placed in
// file order by AppendBand on one thread. The file is Head(), then each
// band through AppendBand in file order, then Tail().
// Pixels are 0xAARRGGBB values, rows top to bottom, Width pixels each.
class TTileEncoder {
 public:
  virtual ~TTileEncoder() = default;

  // True when the file holds the bottom row first (BMP): bands are then
  // handed over bottom band first, but the rows within a band still run
  // top to bottom in memory.
  virtual bool BottomUp() const = 0;

  virtual std::string Head() = 0;

  // Rows FirstRow .. FirstRow + RowCount - 1 of the tile, RowCount * Width
  // pixels from Rows on. Last is true for the band that ends the file (the
  // bottom band top-down, the top band bottom-up).
  virtual void EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool Last,
                          TEncodedBand& Out) const = 0;

  // Appends to File the bytes of the next band in file order.
  virtual void AppendBand(const TEncodedBand& Band, std::string& File) = 0;

  // True when AppendBand adds a band's bytes as they are, so a writer may
  // write them straight from the band without the copy.
  virtual bool Verbatim() const { return false; }

  virtual std::string Tail() = 0;
};

}  // namespace skewpave
