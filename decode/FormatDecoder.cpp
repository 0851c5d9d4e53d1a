/*
 * Picks a decoder by format name and drives it through a whole decode. Start fills in Meta, whose
 * orientation then settles the shown size; the caller supplies rows for that size, and Decode
 * writes to them through an orienting target. A failure at any step ends the run with its code.
 */
#include "decode/FormatDecoder.h"

#include "decode/IccProfile.h"
#include "decode/Orientation.h"

namespace skewpave {

std::unique_ptr<TFormatDecoder> TFormatDecoder::Make(const TPictureFormat& Format, TPictureHeader::TSource& Source,
                                                     const TPictureHeader& Header) {
  if (Format.Name == "PNG") return MakePngDecoder(Source, Header);
  if (Format.Name == "JPEG") return MakeJpegDecoder(Source, Header);
  if (Format.Name == "TIFF") return MakeTiffDecoder(Source, Header);
  if (Format.Name == "WebP") return MakeWebpDecoder(Source, Header);
  if (Format.Name == "GIF") return MakeGifDecoder(Source, Header);
  if (Format.Name == "BMP") return MakeBmpDecoder(Source, Header);
  // A name outside this list gives null, so the result needs a check before use.
  return nullptr;
}

TDecodeResult TFormatDecoder::Run(const TPictureHeader& Header, bool KeepStored, TPictureMeta& Meta, int& Applied,
                                  const std::function<TRowTarget*(int ShownWidth, int ShownHeight, bool Wide)>& Shown) {
  // Set before anything can fail, so a failed run reports 1.
  Applied = 1;
  TDecodeResult Started = Start(Meta);
  if (!Started.Ok()) return Started;
  if (!Meta.Profile.empty() && !ValidProfile(Meta.Profile)) {
    Meta.Profile.clear();
    Started.Warn(TDecodeWarning::ProfileDropped);
  }
  // A profile that passed the check takes the place of the sRGB flag.
  if (!Meta.Profile.empty()) Meta.Srgb = false;
  const int W = static_cast<int>(Header.Width), H = static_cast<int>(Header.Height);
  const int O = KeepStored || !TOrientation::Valid(Meta.Orientation) ? 1 : Meta.Orientation;
  const bool WidePixels = Wide();
  TRowTarget* Rows = Shown(TOrientation::ShownWidth(O, W, H), TOrientation::ShownHeight(O, W, H), WidePixels);
  if (!Rows) return TDecodeResult::Failed(TDecodeFailure::OutOfMemory);
  TOrientedTarget Oriented(*Rows, W, H, O, WidePixels);
  TDecodeResult Decoded = Decode(Oriented);
  if (!Decoded.Ok()) return Decoded;
  Oriented.Finish();
  Applied = O;
  // Start ran first, so its warning replaces one from Decode: the first met is kept.
  if (Started.Warning != TDecodeWarning::None) Decoded.Warning = Started.Warning;
  return Decoded;
}

TDecodeResult TFormatDecoder::Run(const TPictureHeader& Header, bool KeepStored, TPictureMeta& Meta, int& Applied,
                                  const std::function<TRowTarget*(int ShownWidth, int ShownHeight)>& Shown) {
  bool Refused = false;
  const TDecodeResult Result =
      Run(Header, KeepStored, Meta, Applied, [&](int ShownWidth, int ShownHeight, bool Wide) -> TRowTarget* {
        // The null returned for wide pixels makes the other Run stop with OutOfMemory before
        // Decode; this flag keeps the real cause.
        Refused = Wide;
        return Wide ? nullptr : Shown(ShownWidth, ShownHeight);
      });
  // If Start fails, the callback never runs and Refused stays false, so that failure is passed on
  // unchanged.
  return Refused ? TDecodeResult::Failed(TDecodeFailure::Unsupported) : Result;
}

}  // namespace skewpave
