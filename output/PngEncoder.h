#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output/TileEncoder.h"
#include "output/TileMeta.h"

namespace skewpave {

// Writes a tile as an 8-bit PNG, RGBA (colour type 6, every pixel value
// kept, not premultiplied) or RGB (colour type 2, alpha dropped), without
// interlacing; a wide tile (16 bits a channel) as a 16-bit one, its
// samples high byte first, filtered byte by byte as PNG's filters are
// defined for every depth (the byte to the left is a whole pixel, 6 or 8
// bytes, away). Of ancillary chunks it writes only what the tile's TTileMeta
// holds, before the image data: the profile as iCCP (named "ICC profile",
// deflated), else sRGB with its intent where the picture named sRGB, and
// pHYs in pixels per metre where it has a resolution. With nothing in the
// meta there are none, and the file is byte for byte what it was before
// tiles carried one.
//
// Model: the zlib stream of the image data is cut at band boundaries. Each
// band is filtered row by row and deflated on its own, starting from an
// empty dictionary and ending with a full flush (byte aligned, nothing
// referring back), so the bands' deflate output concatenates into one
// valid stream; only the band marked Last ends with a final block. A band
// carries the Adler-32 of its filtered bytes and their count, and
// PlaceBand folds these in file order into the stream's Adler-32, which
// Tail writes. Restarting the dictionary at each band costs next to
// nothing (under 0.01% for bands of a megapixel) and is what lets bands be
// compressed on any thread in any order and still give the same file.
//
// Limits: the first row of a band has no row above it in the band, so it
// always takes the "sub" filter; the file therefore depends on where the
// bands are cut, though never on the order they are encoded in. Bands must
// arrive at PlaceBand top to bottom, together covering every row once,
// the last one with Last set. Besides its output, a thread that has called
// EncodeBand keeps a filter buffer (64 KiB, or one row where a row is
// longer) and the deflater's state (about 0.4 MB for igzip, 0.3 MB for
// zlib) for its next band, until the thread ends.
class TPngEncoder : public TTileEncoder {
 public:
  // How bands are deflated and filtered. Defaults() is what tiles are
  // written with; the rest is there to be measured against it and tested.
  struct TSettings {
    enum class TDeflater { Isal, Zlib };
    // Up and Average filter every row but a band's first, which has no
    // row above and takes Sub.
    enum class TFilter { Sub, Up, Average };
    TDeflater Deflater = TDeflater::Zlib;
    int Level = 1;  // ISA-L: 0..3; zlib: 0..9
    TFilter Filter = TFilter::Sub;
  };

  // The average filter, deflated by ISA-L's igzip at level 1 where the
  // build has it, else by zlib at level 4.
  static TSettings Defaults();
  static bool HasIsal();

  // Width and Height must be at least 1 and Settings within the ranges
  // above, with ISA-L only when the build has it; std::invalid_argument
  // otherwise.
  // Wide: a 16-bit PNG, of the 16-bit channels EncodeWideBand takes.
  TPngEncoder(int Width, int Height, bool Alpha);
  TPngEncoder(int Width, int Height, bool Alpha, const TTileMeta& Meta, bool Wide = false);
  TPngEncoder(int Width, int Height, bool Alpha, const TSettings& Settings, const TTileMeta& Meta = {},
              bool Wide = false);

  // Largest IDAT chunk a band is placed in; longer bands span several.
  static constexpr std::size_t MaxIdatBytes = std::size_t{1} << 20;

  bool BottomUp() const override { return false; }
  std::string Head() override;
  // Of an 8-bit tile: EncodeBand; of a 16-bit one: EncodeWideBand; the
  // other throws std::logic_error.
  void EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool Last,
                  TEncodedBand& Out) const override;
  bool KeepsSixteenBits() const override { return Sixteen; }
  void EncodeWideBand(int FirstRow, int RowCount, const std::uint64_t* Rows, bool Last,
                      TEncodedBand& Out) const override;
  void PlaceBand(const TEncodedBand& Band, const TPut& Put) override;
  std::string Tail() override;

 private:
  int W;
  int H;
  bool WithAlpha;
  bool Sixteen;
  TSettings Settings;
  TTileMeta Meta;
  template <typename TPixel>
  void Encode(int FirstRow, int RowCount, const TPixel* Rows, bool Last, TEncodedBand& Out) const;
  // The chunk checksums of Band, as the file's first band or not.
  void Checksum(TEncodedBand& Band, bool StartsFile) const;

  bool Started = false;
  std::uint32_t Adler = 1;
};

}  // namespace skewpave
