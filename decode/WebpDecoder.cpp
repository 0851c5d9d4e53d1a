// WebP through libwebp: the whole file in memory (the header check has
// counted it), its features and chunks read by libwebp's demuxer, and the
// pixels decoded straight into the target as B,G,R,A bytes, which on a
// little-endian machine are the 0xAARRGGBB words the target holds.

#include <webp/decode.h>
#include <webp/demux.h>

#include <bit>
#include <cstddef>
#include <vector>

#include "decode/Exif.h"
#include "decode/FormatDecoder.h"
#include "decode/PictureSource.h"

namespace skewpave {

namespace {

static_assert(std::endian::native == std::endian::little, "MODE_BGRA bytes are 0xAARRGGBB words on little-endian only");

TDecodeFailure Failure(VP8StatusCode Status) {
  switch (Status) {
    case VP8_STATUS_OUT_OF_MEMORY: return TDecodeFailure::OutOfMemory;
    case VP8_STATUS_UNSUPPORTED_FEATURE: return TDecodeFailure::Unsupported;
    case VP8_STATUS_NOT_ENOUGH_DATA: return TDecodeFailure::Truncated;
    default: return TDecodeFailure::Damaged;
  }
}

struct TDemuxer {
  explicit TDemuxer(const std::vector<unsigned char>& File) {
    WebPData Data{File.data(), File.size()};
    Demux = WebPDemux(&Data);
  }
  ~TDemuxer() { WebPDemuxDelete(Demux); }
  TDemuxer(const TDemuxer&) = delete;
  TDemuxer& operator=(const TDemuxer&) = delete;
  WebPDemuxer* Demux = nullptr;
};

// The first chunk of the kind FourCc, or nothing (Size 0).
WebPData FirstChunk(WebPDemuxer* Demux, const char* FourCc) {
  WebPChunkIterator Chunk;
  if (!WebPDemuxGetChunk(Demux, FourCc, 1, &Chunk)) return {nullptr, 0};
  const WebPData Found = Chunk.chunk;
  WebPDemuxReleaseChunkIterator(&Chunk);
  return Found;
}

class TWebpDecoder : public TFormatDecoder {
 public:
  TWebpDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header) : Src(Source), Head(Header) {}

  TDecodeResult Start(TPictureMeta& Meta) override {
    if (!ReadWhole(Src, File)) return TDecodeResult::Failed(TDecodeFailure::Truncated);
    WebPBitstreamFeatures Features;
    const VP8StatusCode Status = WebPGetFeatures(File.data(), File.size(), &Features);
    if (Status != VP8_STATUS_OK) return TDecodeResult::Failed(Failure(Status));
    if (Features.width != Head.Width || Features.height != Head.Height) {
      TDecodeResult Differs = TDecodeResult::Failed(TDecodeFailure::SizeDiffers);
      Differs.Width = Features.width;
      Differs.Height = Features.height;
      return Differs;
    }
    Animated = Features.has_animation != 0;
    // The demuxer reads the chunks of an extended file; a simple file
    // (VP8 or VP8L alone) holds no metadata, and one the demuxer cannot
    // follow is left to the decoder to judge.
    const TDemuxer Chunks(File);
    if (!Chunks.Demux) {
      if (Animated) return TDecodeResult::Failed(TDecodeFailure::Damaged);
      return {};
    }
    const WebPData Icc = FirstChunk(Chunks.Demux, "ICCP");
    if (Icc.size > 0 && Icc.size <= TPictureMeta::MaxProfileBytes) Meta.Profile.assign(Icc.bytes, Icc.bytes + Icc.size);
    // The EXIF chunk holds the TIFF structure, which some writers put
    // behind JPEG's "Exif\0\0" as well; ReadExif takes either.
    const WebPData Exif = FirstChunk(Chunks.Demux, "EXIF");
    if (Exif.size > 0) ReadExif(Exif.bytes, Exif.size, Meta);
    if (Animated) {
      // An animation shows its first frame: that frame's own image data,
      // at its place on the canvas.
      WebPIterator Frame;
      if (!WebPDemuxGetFrame(Chunks.Demux, 1, &Frame)) return TDecodeResult::Failed(TDecodeFailure::Damaged);
      FrameX = Frame.x_offset;
      FrameY = Frame.y_offset;
      FrameW = Frame.width;
      FrameH = Frame.height;
      FrameAt = static_cast<std::size_t>(Frame.fragment.bytes - File.data());
      FrameBytes = Frame.fragment.size;
      WebPDemuxReleaseIterator(&Frame);
      if (FrameX < 0 || FrameY < 0 || FrameW <= 0 || FrameH <= 0 || FrameX + FrameW > Head.Width ||
          FrameY + FrameH > Head.Height)
        return TDecodeResult::Failed(TDecodeFailure::Damaged);
    }
    return {};
  }

  TDecodeResult Decode(TRowTarget& Target) override {
    const int W = static_cast<int>(Head.Width), H = static_cast<int>(Head.Height);
    // One request for the whole picture: libwebp's output is one buffer,
    // which it fills in row steps of its own (bands would need the decode
    // restarted for each). The request starts cleared, which is the
    // transparent canvas around an animation's first frame.
    std::uint32_t* Pixels = Target.Rows(0, H);
    const std::size_t Stride = static_cast<std::size_t>(W) * 4;
    WebPDecoderConfig Config;
    if (!WebPInitDecoderConfig(&Config)) return TDecodeResult::Failed(TDecodeFailure::Unsupported);
    Config.output.colorspace = MODE_BGRA;
    Config.output.is_external_memory = 1;
    const unsigned char* Data = File.data();
    std::size_t Size = File.size();
    std::size_t Offset = 0;
    int Rows = H;
    if (Animated) {
      Data += FrameAt;
      Size = FrameBytes;
      Offset = static_cast<std::size_t>(FrameY) * Stride + static_cast<std::size_t>(FrameX) * 4;
      Rows = FrameH;
    }
    Config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(Pixels) + Offset;
    Config.output.u.RGBA.stride = static_cast<int>(Stride);
    Config.output.u.RGBA.size =
        static_cast<std::size_t>(Rows - 1) * Stride + (Animated ? static_cast<std::size_t>(FrameW) * 4 : Stride);
    const VP8StatusCode Status = WebPDecode(Data, Size, &Config);
    WebPFreeDecBuffer(&Config.output);
    if (Status != VP8_STATUS_OK) return TDecodeResult::Failed(Failure(Status));
    return {};
  }

 private:
  TPictureHeader::TSource& Src;
  const TPictureHeader& Head;
  std::vector<unsigned char> File;
  bool Animated = false;
  int FrameX = 0, FrameY = 0, FrameW = 0, FrameH = 0;
  std::size_t FrameAt = 0, FrameBytes = 0;
};

}  // namespace

std::unique_ptr<TFormatDecoder> MakeWebpDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header) {
  return std::make_unique<TWebpDecoder>(Source, Header);
}

}  // namespace skewpave
