// The JPEG decoder against libjpeg's own plain decode of the same file
// into memory, in the same run: a 4000 x 3000 photograph's kind of picture
// at quality 90 with 4:2:0 chroma, and the same progressive. The plain
// decode is jpeg_mem_src and a jpeg_read_scanlines loop straight into a
// buffer, in the same colour space (BGRA) and with the same settings;
// ours is the decoder alone, Make and Run through its source over the
// file in memory into memory of the caller's. The files are made once, by
// libjpeg's compressor.

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "decode/FormatDecoder.h"
#include "decode/PictureSource.h"
#include "bench/LoadHere.h"

namespace skewpave {
namespace {

constexpr int JpegW = 4000, JpegH = 3000;

// Smooth shading with fine texture, as in a photograph.
JSAMPLE Photo(int X, int Y, int Channel, std::uint32_t& Noise) {
  Noise = Noise * 1664525u + 1013904223u;
  const double V = 128 + 60 * std::sin(X * 0.004 + Channel) * std::cos(Y * 0.003 - Channel) +
                   30 * std::sin((X + Y) * 0.05 * (Channel + 1)) + static_cast<double>(Noise >> 28);
  return static_cast<JSAMPLE>(std::lround(std::clamp(V, 0.0, 255.0)));
}

std::string EncodeJpeg(bool Progressive) {
  jpeg_compress_struct C{};
  jpeg_error_mgr Errors{};
  C.err = jpeg_std_error(&Errors);
  jpeg_create_compress(&C);
  unsigned char* Out = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&C, &Out, &Size);
  C.image_width = JpegW;
  C.image_height = JpegH;
  C.input_components = 3;
  C.in_color_space = JCS_RGB;
  jpeg_set_defaults(&C);
  jpeg_set_quality(&C, 90, TRUE);  // 4:2:0 is the default
  if (Progressive) jpeg_simple_progression(&C);
  jpeg_start_compress(&C, TRUE);
  std::vector<JSAMPLE> Row(static_cast<std::size_t>(JpegW) * 3);
  std::uint32_t Noise = 1;
  for (int Y = 0; Y < JpegH; ++Y) {
    for (int X = 0; X < JpegW; ++X)
      for (int Ch = 0; Ch < 3; ++Ch) Row[static_cast<std::size_t>(X * 3 + Ch)] = Photo(X, Y, Ch, Noise);
    JSAMPROW Rows[1] = {Row.data()};
    jpeg_write_scanlines(&C, Rows, 1);
  }
  jpeg_finish_compress(&C);
  jpeg_destroy_compress(&C);
  std::string File(reinterpret_cast<const char*>(Out), Size);
  std::free(Out);
  return File;
}

const std::string& Baseline() {
  static const std::string File = EncodeJpeg(false);
  return File;
}
const std::string& Progressive() {
  static const std::string File = EncodeJpeg(true);
  return File;
}

void OursJpeg(benchmark::State& State, const std::string& File) { DecodeHere(State, File, "jpg"); }


void PlainJpeg(benchmark::State& State, const std::string& File) {
  std::vector<std::uint32_t> Pixels(static_cast<std::size_t>(JpegW) * JpegH);
  for (auto _ : State) {
    jpeg_decompress_struct D{};
    jpeg_error_mgr Errors{};
    D.err = jpeg_std_error(&Errors);
    jpeg_create_decompress(&D);
    jpeg_mem_src(&D, reinterpret_cast<const unsigned char*>(File.data()), File.size());
    jpeg_read_header(&D, TRUE);
    D.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&D);
    while (D.output_scanline < D.output_height) {
      JSAMPROW Row[1] = {
          reinterpret_cast<JSAMPROW>(Pixels.data() + static_cast<std::size_t>(D.output_scanline) * JpegW)};
      jpeg_read_scanlines(&D, Row, 1);
    }
    jpeg_finish_decompress(&D);
    jpeg_destroy_decompress(&D);
    benchmark::DoNotOptimize(Pixels.data());
  }
  State.SetItemsProcessed(State.iterations() * JpegW * JpegH);
}

BENCHMARK_CAPTURE(OursJpeg, Baseline420, Baseline())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainJpeg, Baseline420, Baseline())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursJpeg, Progressive420, Progressive())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainJpeg, Progressive420, Progressive())->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(LoadHere, jpeg_baseline, Baseline())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadHere, jpeg_progressive, Progressive())->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace skewpave
