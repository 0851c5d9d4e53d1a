#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/PngEncoder.h"
#include "output/TileEncoder.h"
#include "output/TileMeta.h"

namespace skewpave {

// Writes a tile as a little-endian TIFF file: 8-bit RGB, or RGBA with the
// alpha declared unassociated (ExtraSamples 2, every value kept, not
// premultiplied) where the tile has alpha; a wide tile the same with
// 16-bit samples, low byte first like the rest of the file. Samples
// contiguous, in strips of TTileLimits::TiffRowsPerStrip rows, each run
// through the horizontal predictor (2: each sample less the one on its
// left, modulo 256 or 65536 as the samples are 8 or 16 bits) and deflated
// on its own (Adobe Deflate, 8). The meta's
// profile goes in the ICC profile tag, its resolution in XResolution and
// YResolution per inch; there is no orientation tag, the pixels being as
// shown. BigTIFF where TTileLimits::TiffNeedsBig says the file could pass
// what classic TIFF's offsets reach.
//
// Model: libtiff writes the file's structure through client procedures
// that hand its bytes on in the order the tile writer wants them. Head is
// the header libtiff writes on opening; PlaceBand gives it the band's
// strips through TIFFWriteRawStrip, whose bytes go straight to the
// writer's Put, uncopied; Tail closes the file, for which libtiff writes
// the directory after the strips and then goes back to the header to
// point at it: that one write out of order is what Patches gives, so the
// output must be one that can seek (SeeksBack). The strips are predicted
// and deflated in EncodeBand, on the workers; their height depends on the
// tile's width alone, so the file is the same whatever the number of
// threads, as long as bands hold whole strips (RowMultiple). A strip that
// deflating would grow is kept in stored blocks instead, which gives the
// file the size bound that the choice of BigTIFF rests on.
//
// Limits: bands must arrive at PlaceBand top to bottom, together covering
// every row once. Besides its output, an EncodeBand call holds a 64 KiB
// buffer and the deflater's state. libtiff's errors are thrown as
// std::runtime_error (none is expected: the bound keeps a classic file
// within its offsets); nothing is printed.
class TTiffEncoder : public TTileEncoder {
 public:
  struct TSettings {
    using TDeflater = TPngEncoder::TSettings::TDeflater;
    TDeflater Deflater = TDeflater::Zlib;
    int Level = 1;  // ISA-L: 0..3; zlib: 0..9
    // BigTIFF even where classic TIFF would do (to test the readers).
    bool Big = false;
  };
  // The PNG tiles' deflater and level.
  static TSettings Defaults();

  // Width and Height must be at least 1 and Settings within the ranges
  // above, with ISA-L only when the build has it; std::invalid_argument
  // otherwise.
  // Wide: 16-bit samples, of the 16-bit channels EncodeWideBand takes.
  TTiffEncoder(int Width, int Height, bool Alpha, const TTileMeta& Meta = {}, bool Wide = false);
  TTiffEncoder(int Width, int Height, bool Alpha, const TSettings& Settings, const TTileMeta& Meta, bool Wide = false);
  ~TTiffEncoder() override;
  TTiffEncoder(const TTiffEncoder&) = delete;
  TTiffEncoder& operator=(const TTiffEncoder&) = delete;

  bool BigTiff() const { return Big; }
  int RowsPerStrip() const { return StripRows; }

  bool BottomUp() const override { return false; }
  int RowMultiple() const override { return StripRows; }
  std::string Head() override;
  // Of an 8-bit tile: EncodeBand; of a 16-bit one: EncodeWideBand; the
  // other throws std::logic_error.
  void EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool Last, TEncodedBand& Out) const override;
  bool KeepsSixteenBits() const override { return Sixteen; }
  void EncodeWideBand(int FirstRow, int RowCount, const std::uint64_t* Rows, bool Last,
                      TEncodedBand& Out) const override;
  void PlaceBand(const TEncodedBand& Band, const TPut& Put) override;
  std::string Tail() override;
  bool SeeksBack() const override { return true; }
  std::vector<TPatch> Patches() override;

  // The file as libtiff is given it, by its client procedures.
  struct TFile;

 private:
  int W;
  int H;
  bool WithAlpha;
  bool Sixteen;
  TSettings Settings;
  TTileMeta Meta;
  bool Big;
  int StripRows;
  std::uint32_t NextStrip = 0;
  std::unique_ptr<TFile> File;
  template <typename TPixel>
  void Encode(int FirstRow, int RowCount, const TPixel* Rows, TEncodedBand& Out) const;
};

}  // namespace skewpave
