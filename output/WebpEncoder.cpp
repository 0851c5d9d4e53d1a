#include "output/WebpEncoder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "output/LittleEndian.h"
#include "output/TileLimits.h"

namespace skewpave {

namespace {

// What the encoder hands over, appended to the file's bytes.
int Append(const std::uint8_t* Data, std::size_t Size, const WebPPicture* Picture) {
  try {
    static_cast<std::string*>(Picture->custom_ptr)->append(reinterpret_cast<const char*>(Data), Size);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

const char* Reason(WebPEncodingError Error) {
  switch (Error) {
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "no memory for the encoded file";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "the tile is too large for a WebP file";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "the lossy image's data would pass what its header can say";
    case VP8_ENC_ERROR_BAD_WRITE: return "the encoded file could not be kept";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "the file would pass 4 GiB";
    default: return "the encoder failed";
  }
}

// A resolution as the rational Numerator / Denominator that EXIF keeps:
// whole numbers as they are, others to four decimals (fewer where the
// numerator would pass 32 bits), reduced.
void Rational(double Value, std::uint32_t& Numerator, std::uint32_t& Denominator) {
  std::uint64_t Down = 10000;
  while (Down > 1 && Value * static_cast<double>(Down) > 4294967295.0) Down /= 10;
  std::uint64_t Up =
      static_cast<std::uint64_t>(std::llround(std::min(Value * static_cast<double>(Down), 4294967295.0)));
  const std::uint64_t Common = std::gcd(Up, Down);
  if (Common > 1) Up /= Common, Down /= Common;
  Numerator = static_cast<std::uint32_t>(Up);
  Denominator = static_cast<std::uint32_t>(Down);
}

// Deletes the mux however the assembling ends.
struct TMux {
  WebPMux* Mux = WebPMuxNew();
  ~TMux() { WebPMuxDelete(Mux); }
};

}  // namespace

TWebpEncoder::TWebpEncoder(int Width, int Height, const TTileMeta& TileMeta, std::optional<int> ChosenQuality,
                           TEncodeProgress EncodeProgress)
    : W(Width), H(Height), Quality(ChosenQuality), Meta(TileMeta), Progress(std::move(EncodeProgress)) {
  if (Width < 1 || Height < 1 || Width > TTileLimits::MaxWebpSide || Height > TTileLimits::MaxWebpSide)
    throw std::invalid_argument("WebP: a tile of 1 to " + std::to_string(TTileLimits::MaxWebpSide) + " pixels a side");
  if (Quality && (*Quality < 0 || *Quality > 100)) throw std::invalid_argument("WebP: quality runs from 0 to 100");
}

TWebpEncoder::~TWebpEncoder() = default;

// libwebp may code the alpha plane on a thread of its own beside the
// colour: what it reports is told one report at a time.
int TWebpEncoder::Report(int Percent, const WebPPicture* Picture) {
  TWebpEncoder& Self = *static_cast<TWebpEncoder*>(Picture->user_data);
  const std::lock_guard Guard(Self.Reporting);
  return Self.Progress(Percent) ? 1 : 0;
}

std::string TWebpEncoder::Head() {
  Pixels.reset(new std::uint32_t[static_cast<std::size_t>(W) * static_cast<std::size_t>(H)]);
  return {};
}

void TWebpEncoder::EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool /*Last*/,
                              TEncodedBand& Out) const {
  if (!Pixels) throw std::logic_error("WebP: a band before the head");
  if (FirstRow < 0 || RowCount < 1 || FirstRow > H - RowCount)
    throw std::invalid_argument("WebP: a band must lie within the tile");
  const std::size_t Width = static_cast<std::size_t>(W);
  std::memcpy(Pixels.get() + static_cast<std::size_t>(FirstRow) * Width, Rows,
              static_cast<std::size_t>(RowCount) * Width * sizeof(std::uint32_t));
  Out.Bytes.clear();
}

std::string TWebpEncoder::Tail() {
  if (!Pixels) throw std::logic_error("WebP: the tile was never begun");
  WebPConfig Config;
  if (!WebPConfigInit(&Config)) throw std::runtime_error("WebP: this libwebp does not match its header");
  if (Quality) {
    Config.quality = static_cast<float>(*Quality);
  } else {
    Config.lossless = 1;
    // The colour under a fully transparent pixel is the picture's too.
    Config.exact = 1;
    // Lossless "quality" is the effort libwebp spends looking for
    // matches: at 50 a photo-like 12-megapixel picture encodes 1.2 to 1.9
    // times as fast as at its default 75, in a file within 5% of that
    // one's size (method 4, libwebp 1.2).
    Config.quality = LosslessEffort;
  }
  Config.thread_level = 1;
  WebPPicture Picture;
  if (!WebPPictureInit(&Picture)) throw std::runtime_error("WebP: this libwebp does not match its header");
  // The tile's own 0xAARRGGBB pixels are what libwebp calls ARGB: it
  // reads them where they are, without a copy.
  Picture.use_argb = 1;
  Picture.width = W;
  Picture.height = H;
  Picture.argb = Pixels.get();
  Picture.argb_stride = W;
  std::string Image;
  Picture.writer = Append;
  Picture.custom_ptr = &Image;
  if (Progress) {
    Picture.progress_hook = Report;
    Picture.user_data = this;
  }
  const bool Encoded = WebPEncode(&Config, &Picture) != 0;
  const WebPEncodingError Error = Picture.error_code;
  WebPPictureFree(&Picture);
  Pixels.reset();
  if (!Encoded) {
    if (Error == VP8_ENC_ERROR_USER_ABORT) {
      WasStopped = true;
      return {};
    }
    if (Error == VP8_ENC_ERROR_OUT_OF_MEMORY || Error == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY) throw std::bad_alloc();
    throw std::runtime_error(std::string("WebP: ") + Reason(Error));
  }
  const bool Resolution = Meta.HasResolution();
  if (Meta.Profile.empty() && !Resolution) return Image;

  TMux Mux;
  if (Mux.Mux == nullptr) throw std::bad_alloc();
  const std::string Exif = Resolution ? ResolutionExif(Meta.XDpi, Meta.YDpi) : std::string();
  const WebPData Bitstream{reinterpret_cast<const std::uint8_t*>(Image.data()), Image.size()};
  const WebPData Profile{Meta.Profile.data(), Meta.Profile.size()};
  const WebPData ExifData{reinterpret_cast<const std::uint8_t*>(Exif.data()), Exif.size()};
  // Nothing is copied into the mux: it points at the bytes above.
  bool Set = WebPMuxSetImage(Mux.Mux, &Bitstream, 0) == WEBP_MUX_OK;
  if (Set && !Meta.Profile.empty()) Set = WebPMuxSetChunk(Mux.Mux, "ICCP", &Profile, 0) == WEBP_MUX_OK;
  if (Set && Resolution) Set = WebPMuxSetChunk(Mux.Mux, "EXIF", &ExifData, 0) == WEBP_MUX_OK;
  WebPData Assembled;
  WebPDataInit(&Assembled);
  if (Set) Set = WebPMuxAssemble(Mux.Mux, &Assembled) == WEBP_MUX_OK;
  if (!Set) {
    WebPDataClear(&Assembled);
    throw std::runtime_error("WebP: the profile and resolution could not be added to the file");
  }
  std::string File;
  try {
    File.assign(reinterpret_cast<const char*>(Assembled.bytes), Assembled.size);
  } catch (...) {
    WebPDataClear(&Assembled);
    throw;
  }
  WebPDataClear(&Assembled);
  return File;
}

std::string TWebpEncoder::ResolutionExif(double XDpi, double YDpi) {
  std::uint32_t XUp = 0, XDown = 1, YUp = 0, YDown = 1;
  Rational(XDpi, XUp, XDown);
  Rational(YDpi, YUp, YDown);
  std::string Out("II*\0", 4);
  PutLittle32(Out, 8);  // the first directory, right after the header
  PutLittle16(Out, 3);
  // Tag, type (5 rational, 3 short), count, then the value or where it is.
  constexpr std::uint32_t Values = 8 + 2 + 3 * 12 + 4;
  PutLittle16(Out, 0x011A), PutLittle16(Out, 5), PutLittle32(Out, 1), PutLittle32(Out, Values);
  PutLittle16(Out, 0x011B), PutLittle16(Out, 5), PutLittle32(Out, 1), PutLittle32(Out, Values + 8);
  PutLittle16(Out, 0x0128), PutLittle16(Out, 3), PutLittle32(Out, 1), PutLittle32(Out, 2);  // inches
  PutLittle32(Out, 0);                                                    // no further directory
  PutLittle32(Out, XUp), PutLittle32(Out, XDown);
  PutLittle32(Out, YUp), PutLittle32(Out, YDown);
  return Out;
}

}  // namespace skewpave
