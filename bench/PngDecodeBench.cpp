// The PNG decoder against libpng's own plain decode of the same file into
// memory, in the same run: a 4000 x 3000 RGB picture of a photograph's
// kind of content, written by libpng at level 6, at 8 bits and at 16. The
// plain decode reads from memory with the same transforms (BGR, an opaque
// filler, and at 16 bits the samples swapped to the machine's order) and
// png_read_image into one buffer. The 16-bit picture is decoded by ours
// kept at 16 bits and rounded to 8. Ours is the decoder alone, Make and Run
// into memory of the caller's; the header check, which inflates the
// picture data once before any decoder runs, is timed on its own.

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode/FormatDecoder.h"
#include "decode/PictureSource.h"
#include "bench/LoadHere.h"

namespace skewpave {
namespace {

constexpr int W = 4000, H = 3000;

// Smooth shading with fine texture, as photographs have.
std::uint8_t Shade(int X, int Y, int Channel, std::uint32_t& Noise) {
  Noise = Noise * 1664525u + 1013904223u;
  const double V = 128 + 60 * std::sin(X * 0.004 + Channel) * std::cos(Y * 0.003 - Channel) +
                   30 * std::sin((X + Y) * 0.05 * (Channel + 1)) + static_cast<double>(Noise >> 28);
  return static_cast<std::uint8_t>(std::lround(std::fmin(255, std::fmax(0, V))));
}

void Append(png_structp Png, png_bytep Data, std::size_t Count) {
  static_cast<std::string*>(png_get_io_ptr(Png))->append(reinterpret_cast<const char*>(Data), Count);
}
void Flush(png_structp) {}

// Depth 16: each 8-bit shade as the high byte, a little more noise as
// the low one.
void WriteRows(png_structp Png, png_infop Info, int Depth, std::vector<png_byte>& Row) {
  png_set_IHDR(Png, Info, W, H, Depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(Png, 6);
  png_write_info(Png, Info);
  std::uint32_t Noise = 1;
  const std::size_t Bytes = Depth == 16 ? 2 : 1;
  for (int Y = 0; Y < H; ++Y) {
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < 3; ++C) {
        const std::size_t At = (static_cast<std::size_t>(X) * 3 + static_cast<std::size_t>(C)) * Bytes;
        Row[At] = Shade(X, Y, C, Noise);
        if (Depth == 16) Row[At + 1] = static_cast<png_byte>(Noise >> 20);
      }
    png_write_row(Png, Row.data());
  }
  png_write_end(Png, Info);
}

bool WriteGuarded(png_structp Png, png_infop Info, int Depth, std::vector<png_byte>& Row) {
  if (setjmp(png_jmpbuf(Png))) return false;
  WriteRows(Png, Info, Depth, Row);
  return true;
}

std::string EncodePng(int Depth) {
  std::string Out;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  png_set_write_fn(Png, &Out, Append, Flush);
  std::vector<png_byte> Row(static_cast<std::size_t>(W) * 3 * (Depth == 16 ? 2 : 1));
  const bool Written = WriteGuarded(Png, Info, Depth, Row);
  png_destroy_write_struct(&Png, &Info);
  return Written ? Out : std::string();
}

const std::string& Photo() {
  static const std::string File = EncodePng(8);
  return File;
}

const std::string& Photo16() {
  static const std::string File = EncodePng(16);
  return File;
}

void BM_PngDecode_Ours(benchmark::State& State) { DecodeHere(State, Photo(), "png"); }
void BM_PngDecode_Ours16Kept(benchmark::State& State) { DecodeHere(State, Photo16(), "png", true); }
void BM_PngDecode_Ours16Rounded(benchmark::State& State) { DecodeHere(State, Photo16(), "png", false); }

struct TMemoryReader {
  const std::string& File;
  std::size_t At = 0;
  static void Read(png_structp Png, png_bytep Out, std::size_t Count) {
    auto* R = static_cast<TMemoryReader*>(png_get_io_ptr(Png));
    if (Count > R->File.size() - R->At) png_error(Png, "the file ends early");
    std::memcpy(Out, R->File.data() + R->At, Count);
    R->At += Count;
  }
};

void ReadRows(png_structp Png, png_infop Info, std::vector<png_bytep>& Rows) {
  png_read_info(Png, Info);
  if (png_get_bit_depth(Png, Info) == 16) png_set_swap(Png);
  png_set_bgr(Png);
  png_set_filler(Png, 0xFFFF, PNG_FILLER_AFTER);
  png_read_update_info(Png, Info);
  png_read_image(Png, Rows.data());
}

bool ReadGuarded(png_structp Png, png_infop Info, std::vector<png_bytep>& Rows) {
  if (setjmp(png_jmpbuf(Png))) return false;
  ReadRows(Png, Info, Rows);
  return true;
}

template <class TPixel>
void PlainLibpng(benchmark::State& State, const std::string& File) {
  std::vector<TPixel> Pixels(static_cast<std::size_t>(W) * H);
  std::vector<png_bytep> Rows(H);
  for (int Y = 0; Y < H; ++Y)
    Rows[static_cast<std::size_t>(Y)] = reinterpret_cast<png_bytep>(Pixels.data() + static_cast<std::size_t>(Y) * W);
  for (auto _ : State) {
    TMemoryReader Reader{File};
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    png_set_read_fn(Png, &Reader, TMemoryReader::Read);
    if (!ReadGuarded(Png, Info, Rows)) State.SkipWithError("libpng failed");
    png_destroy_read_struct(&Png, &Info, nullptr);
    benchmark::DoNotOptimize(Pixels.data());
  }
  State.SetItemsProcessed(State.iterations() * W * H);
}

void BM_PngDecode_PlainLibpng(benchmark::State& State) { PlainLibpng<std::uint32_t>(State, Photo()); }
void BM_PngDecode_PlainLibpng16(benchmark::State& State) { PlainLibpng<std::uint64_t>(State, Photo16()); }

void BM_PngDecode_HeaderCheck(benchmark::State& State) {
  const std::string& File = Photo();
  TMemorySource Source(reinterpret_cast<const unsigned char*>(File.data()), File.size());
  const TPictureFormat& Format = *TPictureFormat::ByExtension("png");
  for (auto _ : State) {
    TPictureHeader Header;
    if (Header.Parse(Format, Source)) State.SkipWithError("the header check refuses the file");
    benchmark::DoNotOptimize(Header.Width);
  }
  State.SetItemsProcessed(State.iterations() * W * H);
}

BENCHMARK(BM_PngDecode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecode_PlainLibpng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecode_Ours16Kept)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecode_Ours16Rounded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecode_PlainLibpng16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecode_HeaderCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(LoadHere, png, Photo())->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace skewpave
