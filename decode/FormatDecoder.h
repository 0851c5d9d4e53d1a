#pragma once

// decode/: picture files read as their formats define them, each by its
// own reference library (libpng, libjpeg-turbo, libtiff, libwebp, giflib)
// or, for BMP, by our own code, into 32-bit 0xAARRGGBB pixels (16-bit PNG
// and TIFF pictures, where the caller keeps their depth, into 64-bit
// 0xAAAARRRRGGGGBBBB ones) with what the file says about them
// (TPictureMeta). Standard C++ and the format
// libraries; no Qt. Headers are checked here too (TPictureHeader,
// TBmpHeader) before any decoder allocates anything.

#include <cstdint>
#include <functional>
#include <memory>

#include "decode/DecodeResult.h"
#include "decode/PictureFormat.h"
#include "decode/PictureHeader.h"
#include "decode/PictureMeta.h"

namespace skewpave {

// Where a decoder puts the pixels of the picture as the file stores them:
// Width 32-bit 0xAARRGGBB values a row (straight, not premultiplied alpha;
// opaque pixels have alpha 0xFF), no padding; or, from a decoder whose
// header keeps 16 bits a channel (TPictureHeader::Wide), Width 64-bit
// 0xAAAARRRRGGGGBBBB values a row, asked for by WideRows in place of Rows
// and under the same rules (opaque pixels have alpha 0xFFFF). A target
// that holds no wide pixels gives null there, which the decoder reports
// as OutOfMemory, like any target without memory for its rows.
// A decoder asks for rows top to bottom, a band at a time, each row once;
// a band's rows are final once the next band is asked for or the decode
// returns, and the decoder writes every pixel of each band it asks for. A
// decoder that must write rows out of order (interlaced pictures) asks
// once for all of them: Rows(0, Height), which starts as 0 throughout.
class TRowTarget {
 public:
  virtual ~TRowTarget() = default;
  virtual std::uint32_t* Rows(int Y, int Count) = 0;
  virtual std::uint64_t* WideRows(int, int) { return nullptr; }
};

// One picture file's decode, in two steps: Start reads the file up to its
// pixels (checking that the library sees the size the header check read,
// else SizeDiffers with the library's size) and fills in what the file
// says about the pixels; Decode then writes every pixel into Target.
// A decoder sets its library's own limits from the checked header: no
// allocation beyond what Header.DecodeBytes() allows.
// Every outcome is a code; nothing is printed. What the library says is
// caught by the decoder and turned into a code.
class TFormatDecoder {
 public:
  virtual ~TFormatDecoder() = default;
  virtual TDecodeResult Start(TPictureMeta& Meta) = 0;
  virtual TDecodeResult Decode(TRowTarget& Target) = 0;

  // The decoder for Format, reading Source, whose header check gave
  // Header; both outlive it.
  static std::unique_ptr<TFormatDecoder> Make(const TPictureFormat& Format, TPictureHeader::TSource& Source,
                                              const TPictureHeader& Header);

  // Whether Decode writes wide rows (WideRows): what the header the
  // decoder was made with asks for (TPictureHeader::Wide), where its
  // format has 16-bit pictures at all; known once Start has succeeded.
  virtual bool Wide() const { return false; }

  // A whole decode: Start, the profile checked (one that does not hold
  // together is dropped, with a warning), then Decode into the picture as
  // shown (turned as Meta.Orientation says, unless KeepStored), whose
  // rows Shown gives once it knows the shown size and the width of pixel
  // (Wide: 64-bit pixels, as Wide() says); Shown may give null where it
  // has no memory for them (OutOfMemory). Applied is the orientation the
  // pixels were turned by (1 with KeepStored).
  TDecodeResult Run(const TPictureHeader& Header, bool KeepStored, TPictureMeta& Meta, int& Applied,
                    const std::function<TRowTarget*(int ShownWidth, int ShownHeight, bool Wide)>& Shown);
  // The same for a caller that takes 32-bit pixels only: a decoder that
  // would write wide ones fails as Unsupported before it decodes.
  TDecodeResult Run(const TPictureHeader& Header, bool KeepStored, TPictureMeta& Meta, int& Applied,
                    const std::function<TRowTarget*(int ShownWidth, int ShownHeight)>& Shown);
};

// The decoders of each format (one file each).
std::unique_ptr<TFormatDecoder> MakePngDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header);
std::unique_ptr<TFormatDecoder> MakeJpegDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header);
std::unique_ptr<TFormatDecoder> MakeTiffDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header);
std::unique_ptr<TFormatDecoder> MakeWebpDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header);
std::unique_ptr<TFormatDecoder> MakeGifDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header);
std::unique_ptr<TFormatDecoder> MakeBmpDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header);

}  // namespace skewpave
