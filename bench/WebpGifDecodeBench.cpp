// The WebP and GIF decoders against their libraries' plain decodes of the
// same files into memory, in the same run: libwebp's WebPDecodeBGRAInto
// on a 4000 x 3000 lossy and a lossless file, and a DGifGetLine loop on a
// 2000 x 1500 GIF with its colours looked up into 32-bit pixels (the least
// a caller of giflib does with its lines). Ours is the decoder alone,
// Make and Run into memory of the caller's; the GIF header check, which
// follows the LZW codes once before any decoder runs, is timed on its own.
// The files are made once, by the libraries' own encoders.

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/FormatDecoder.h"
#include "decode/PictureSource.h"
#include "bench/LoadHere.h"

namespace skewpave {
namespace {

// Synthesises one noisy, smoothly shaded picture per format, encodes it into a string, and times
// decoders over those bytes. A function-local static keeps each encoded file, so encoding happens
// at the first call, before a timing loop starts, and our decoder and the library's loop read
// identical input. The plain loops allocate their pixel buffers outside the timed loop but repeat
// the library's own setup inside it. They report pixels as items, which makes rates comparable
// between pictures of different sizes.
constexpr int WebpW = 4000, WebpH = 3000, GifW = 2000, GifH = 1500;

// A photograph's kind of content: smooth shading with fine texture.
std::uint8_t Shade(int X, int Y, int Channel, std::uint32_t& Noise) {
  // Unsigned wrap-around keeps this generator well defined, and the caller carries its state from
  // sample to sample, so a fixed seed gives the same picture in each run.
  Noise = Noise * 1664525u + 1013904223u;
  // The top four bits add 0 to 15, so V stays between 128 - 60 - 30 = 38 and 128 + 60 + 30 + 15 =
  // 233; the clamp below matters only if these amplitudes grow.
  const double V = 128 + 60 * std::sin(X * 0.004 + Channel) * std::cos(Y * 0.003 - Channel) +
                   30 * std::sin((X + Y) * 0.05 * (Channel + 1)) + static_cast<double>(Noise >> 28);
  return static_cast<std::uint8_t>(std::lround(std::fmin(255, std::fmax(0, V))));
}

std::string EncodeWebp(bool Lossless) {
  std::vector<std::uint8_t> Rgba(static_cast<std::size_t>(WebpW) * WebpH * 4);
  std::uint32_t Noise = 1;
  std::size_t I = 0;
  for (int Y = 0; Y < WebpH; ++Y)
    for (int X = 0; X < WebpW; ++X) {
      for (int C = 0; C < 3; ++C) Rgba[I++] = Shade(X, Y, C, Noise);
      Rgba[I++] = 255;
    }
  WebPConfig Config;
  // Fills in the defaults, so it has to come before the fields set below.
  WebPConfigInit(&Config);
  Config.lossless = Lossless ? 1 : 0;
  // For lossless files libwebp takes quality as compression effort, not fidelity; no pixel changes
  // at 25.
  Config.quality = Lossless ? 25 : 85;
  Config.method = Lossless ? 1 : 4;
  WebPPicture Picture;
  WebPPictureInit(&Picture);
  Picture.width = WebpW;
  Picture.height = WebpH;
  // Chooses whether the import below stores ARGB, which lossless coding needs, or YUV for lossy;
  // it and the dimensions must be set before the import.
  Picture.use_argb = Lossless ? 1 : 0;
  WebPPictureImportRGBX(&Picture, Rgba.data(), WebpW * 4);
  WebPMemoryWriter Writer;
  WebPMemoryWriterInit(&Writer);
  Picture.writer = WebPMemoryWrite;
  Picture.custom_ptr = &Writer;
  WebPEncode(&Config, &Picture);
  // Copies the bytes out first, because clearing the writer frees its memory.
  std::string File(reinterpret_cast<const char*>(Writer.mem), Writer.size);
  WebPMemoryWriterClear(&Writer);
  WebPPictureFree(&Picture);
  return File;
}

// giflib's output callback: UserData is the string given to EGifOpen, and returning the full Count
// reports that everything was written.
int Collect(GifFileType* Gif, const GifByteType* Data, int Count) {
  static_cast<std::string*>(Gif->UserData)
      ->append(reinterpret_cast<const char*>(Data), static_cast<std::size_t>(Count));
  return Count;
}

std::string EncodeGif() {
  std::string Out;
  int Error = 0;
  GifFileType* Gif = EGifOpen(&Out, Collect, &Error);
  std::vector<GifColorType> Colours(256);
  // Each entry differs from the others, for example index 100 gives red 100, green 155 and blue
  // 700 & 255 = 188.
  for (int I = 0; I < 256; ++I)
    Colours[static_cast<std::size_t>(I)] = {static_cast<GifByteType>(I), static_cast<GifByteType>(255 - I),
                                            static_cast<GifByteType>((I * 7) & 255)};
  ColorMapObject* Map = GifMakeMapObject(256, Colours.data());
  EGifPutScreenDesc(Gif, GifW, GifH, 8, 0, Map);
  // No local colour map, so the image uses the screen's; not interlaced, so rows are stored from
  // top to bottom.
  EGifPutImageDesc(Gif, 0, 0, GifW, GifH, false, nullptr);
  std::vector<GifPixelType> Row(GifW);
  std::uint32_t Noise = 7;
  for (int Y = 0; Y < GifH; ++Y) {
    // The shade serves directly as a palette index; a byte cannot exceed the 256 entries.
    for (int X = 0; X < GifW; ++X) Row[static_cast<std::size_t>(X)] = Shade(X, Y, 0, Noise);
    EGifPutLine(Gif, Row.data(), GifW);
  }
  // Closing writes the GIF trailer, so Out is complete only after this.
  EGifCloseFile(Gif, &Error);
  GifFreeMapObject(Map);
  return Out;
}

const std::string& LossyWebp() {
  static const std::string File = EncodeWebp(false);
  return File;
}
const std::string& LosslessWebp() {
  static const std::string File = EncodeWebp(true);
  return File;
}
const std::string& TestGif() {
  static const std::string File = EncodeGif();
  return File;
}

void Ours(benchmark::State& State, const std::string& File, const char* Extension) {
  DecodeHere(State, File, Extension);
}


void PlainWebp(benchmark::State& State, const std::string& File) {
  std::vector<std::uint8_t> Pixels(static_cast<std::size_t>(WebpW) * WebpH * 4);
  for (auto _ : State) {
    if (!WebPDecodeBGRAInto(reinterpret_cast<const std::uint8_t*>(File.data()), File.size(), Pixels.data(),
                            Pixels.size(), WebpW * 4))
      State.SkipWithError("libwebp failed");
    benchmark::DoNotOptimize(Pixels.data());
  }
  State.SetItemsProcessed(State.iterations() * WebpW * WebpH);
}

// Read position over a borrowed string, which must outlive it. At must never pass the string's
// size, or the unsigned subtraction in ReadMemory would wrap.
struct TMemoryInput {
  const std::string* File;
  std::size_t At = 0;
};

int ReadMemory(GifFileType* Gif, GifByteType* Buffer, int Count) {
  auto* In = static_cast<TMemoryInput*>(Gif->UserData);
  // Limits the read to what is left: with 100 bytes, At 90 and Count 16, Got is 10. At the end it
  // is 0, which giflib sees as a short read.
  const std::size_t Got = std::min(static_cast<std::size_t>(Count), In->File->size() - In->At);
  std::copy_n(In->File->data() + In->At, Got, Buffer);
  In->At += Got;
  return static_cast<int>(Got);
}

void BM_WebpLossyOurs(benchmark::State& State) { Ours(State, LossyWebp(), "webp"); }
void BM_WebpLossyPlainLibwebp(benchmark::State& State) { PlainWebp(State, LossyWebp()); }
void BM_WebpLosslessOurs(benchmark::State& State) { Ours(State, LosslessWebp(), "webp"); }
void BM_WebpLosslessPlainLibwebp(benchmark::State& State) { PlainWebp(State, LosslessWebp()); }
void BM_GifOurs(benchmark::State& State) { Ours(State, TestGif(), "gif"); }

void BM_GifPlainGiflib(benchmark::State& State) {
  const std::string& File = TestGif();
  std::vector<std::uint32_t> Pixels(static_cast<std::size_t>(GifW) * GifH);
  std::vector<GifPixelType> Line(GifW);
  for (auto _ : State) {
    // A new input for each pass, so reading starts at byte 0 again.
    TMemoryInput In{&File};
    int Error = 0;
    GifFileType* Gif = DGifOpen(&In, ReadMemory, &Error);
    GifRecordType Record = UNDEFINED_RECORD_TYPE;
    // Advances to the first image descriptor, which must then be read before any line can be
    // decoded.
    while (DGifGetRecordType(Gif, &Record) == GIF_OK && Record != IMAGE_DESC_RECORD_TYPE) {
    }
    DGifGetImageDesc(Gif);
    std::uint32_t Palette[256];
    for (int I = 0; I < 256; ++I) {
      const GifColorType& C = Gif->SColorMap->Colors[I];
      // Packs opaque 0xAARRGGBB: index 100 becomes 0xFF649BBC. Building the table is part of the
      // timed work.
      Palette[I] = 0xFF000000u | std::uint32_t{C.Red} << 16 | std::uint32_t{C.Green} << 8 | C.Blue;
    }
    for (int Y = 0; Y < GifH; ++Y) {
      if (DGifGetLine(Gif, Line.data(), GifW) != GIF_OK) State.SkipWithError("giflib failed");
      std::uint32_t* Row = Pixels.data() + static_cast<std::size_t>(Y) * GifW;
      for (int X = 0; X < GifW; ++X) Row[X] = Palette[Line[static_cast<std::size_t>(X)]];
    }
    DGifCloseFile(Gif, &Error);
    benchmark::DoNotOptimize(Pixels.data());
  }
  State.SetItemsProcessed(State.iterations() * GifW * GifH);
}

void BM_GifHeaderCheck(benchmark::State& State) {
  const std::string& File = TestGif();
  for (auto _ : State) {
    TMemorySource Source(reinterpret_cast<const unsigned char*>(File.data()), File.size());
    TPictureHeader Header;
    benchmark::DoNotOptimize(Header.Parse(*TPictureFormat::ByExtension("gif"), Source));
  }
  // Counts the picture's pixels although none are written out, so the rate can be set beside the
  // decoders'.
  State.SetItemsProcessed(State.iterations() * GifW * GifH);
}

BENCHMARK(BM_WebpLossyOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpLossyPlainLibwebp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpLosslessOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpLosslessPlainLibwebp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifPlainGiflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifHeaderCheck)->Unit(benchmark::kMillisecond);

// The macro evaluates its arguments when the benchmark runs, not at registration. Real time is
// used so that work on other threads counts as elapsed time, not just this thread's CPU time.
BENCHMARK_CAPTURE(LoadHere, webp_lossy, LossyWebp())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadHere, webp_lossless, LosslessWebp())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadHere, gif, TestGif())->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace skewpave
