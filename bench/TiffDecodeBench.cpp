// The TIFF decoder against libtiff's own plain decode of the same file
// into memory, in the same run: a 4000 x 3000 RGB photograph's kind of
// picture, Deflate with horizontal differences, in libtiff's default
// strips (about 8 KB, a row each here) and in strips of 32 rows. The plain
// decode opens the file in memory through client procedures like ours and
// runs a TIFFReadEncodedStrip loop into one buffer of the whole picture's
// samples; ours is the decoder alone, Make and Run through its source over
// the file in memory into 32-bit pixels of the caller's. The strips of 32
// rows come at 16 bits a sample too, decoded by ours kept at 16 bits (into
// 64-bit pixels) and rounded to 8. The files are made once, by libtiff's
// writer.

#include <tiffio.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "decode/FormatDecoder.h"
#include "decode/PictureSource.h"
#include "bench/LoadHere.h"

namespace skewpave {
namespace {

constexpr std::uint32_t TiffW = 4000, TiffH = 3000;

// Smooth shading with fine texture, as in a photograph.
unsigned char Photo(std::uint32_t X, std::uint32_t Y, int Channel, std::uint32_t& Noise) {
  Noise = Noise * 1664525u + 1013904223u;
  const double V = 128 + 60 * std::sin(X * 0.004 + Channel) * std::cos(Y * 0.003 - Channel) +
                   30 * std::sin((X + Y) * 0.05 * (Channel + 1)) + static_cast<double>(Noise >> 28);
  return static_cast<unsigned char>(std::lround(std::clamp(V, 0.0, 255.0)));
}

// RowsPerStrip 0: libtiff's default. Bits 16: each 8-bit shade as the
// high byte, a little more noise as the low one.
std::string EncodeTiff(std::uint32_t RowsPerStrip, int Bits = 8) {
  const std::string Path =
      (std::filesystem::temp_directory_path() / ("skewpave-tiff-bench-" + std::to_string(getpid()) + ".tif")).string();
  TIFF* Tif = TIFFOpen(Path.c_str(), "w");
  if (!Tif) return {};
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, TiffW);
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, TiffH);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, Bits);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(Tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, RowsPerStrip ? RowsPerStrip : TIFFDefaultStripSize(Tif, 0));
  std::vector<std::uint16_t> Row(static_cast<std::size_t>(TiffW) * 3);
  std::vector<unsigned char> Narrow(Row.size());
  std::uint32_t Noise = 1;
  for (std::uint32_t Y = 0; Y < TiffH; ++Y) {
    for (std::uint32_t X = 0; X < TiffW; ++X)
      for (int Ch = 0; Ch < 3; ++Ch) {
        const std::size_t At = X * 3 + static_cast<std::size_t>(Ch);
        Narrow[At] = Photo(X, Y, Ch, Noise);
        Row[At] = static_cast<std::uint16_t>(Narrow[At] << 8 | (Noise >> 20 & 0xFF));
      }
    TIFFWriteScanline(Tif, Bits == 16 ? static_cast<void*>(Row.data()) : Narrow.data(), Y, 0);
  }
  TIFFClose(Tif);
  std::ifstream In(Path, std::ios::binary);
  std::string File((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  std::filesystem::remove(Path);
  return File;
}

const std::string& DefaultStrips() {
  static const std::string File = EncodeTiff(0);
  return File;
}
const std::string& Strips32() {
  static const std::string File = EncodeTiff(32);
  return File;
}
const std::string& Strips32Deep() {
  static const std::string File = EncodeTiff(32, 16);
  return File;
}

void OursTiff(benchmark::State& State, const std::string& File) { DecodeHere(State, File, "tif"); }
void OursTiffKept(benchmark::State& State, const std::string& File) { DecodeHere(State, File, "tif", true); }

// The file in memory for libtiff's plain decode.
struct TMemoryFile {
  const std::string* Bytes;
  std::uint64_t At = 0;

  static tmsize_t Read(thandle_t H, void* Buffer, tmsize_t Count) {
    auto* F = static_cast<TMemoryFile*>(H);
    const std::uint64_t Size = F->Bytes->size();
    const std::uint64_t Take =
        F->At >= Size ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(Count), Size - F->At);
    std::memcpy(Buffer, F->Bytes->data() + F->At, Take);
    F->At += Take;
    return static_cast<tmsize_t>(Take);
  }
  static tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }
  static toff_t Seek(thandle_t H, toff_t Offset, int Whence) {
    auto* F = static_cast<TMemoryFile*>(H);
    F->At = Whence == SEEK_SET ? Offset : Whence == SEEK_CUR ? F->At + Offset : F->Bytes->size() + Offset;
    return F->At;
  }
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t H) { return static_cast<TMemoryFile*>(H)->Bytes->size(); }
  static int Map(thandle_t, void**, toff_t*) { return 0; }
  static void Unmap(thandle_t, void*, toff_t) {}
};

void PlainTiff(benchmark::State& State, const std::string& File) {
  // Room for 16-bit samples.
  std::vector<unsigned char> Samples(static_cast<std::size_t>(TiffW) * TiffH * 3 * 2);
  for (auto _ : State) {
    TMemoryFile Memory{&File};
    TIFF* Tif = TIFFClientOpen("plain", "rm", &Memory, TMemoryFile::Read, TMemoryFile::Write, TMemoryFile::Seek,
                               TMemoryFile::Close, TMemoryFile::Size, TMemoryFile::Map, TMemoryFile::Unmap);
    if (!Tif) {
      State.SkipWithError("libtiff cannot open the file");
      return;
    }
    const tmsize_t StripBytes = TIFFStripSize(Tif);
    const std::uint32_t Strips = TIFFNumberOfStrips(Tif);
    for (std::uint32_t S = 0; S < Strips; ++S)
      if (TIFFReadEncodedStrip(
              Tif, S, Samples.data() + static_cast<std::size_t>(S) * static_cast<std::size_t>(StripBytes), -1) < 0)
        State.SkipWithError("a strip did not decode");
    TIFFClose(Tif);
    benchmark::DoNotOptimize(Samples.data());
  }
  State.SetItemsProcessed(State.iterations() * TiffW * TiffH);
}

BENCHMARK_CAPTURE(OursTiff, DeflateDefaultStrips, DefaultStrips())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainTiff, DeflateDefaultStrips, DefaultStrips())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursTiff, Deflate32RowStrips, Strips32())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainTiff, Deflate32RowStrips, Strips32())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursTiffKept, Deflate32RowStrips16Bit, Strips32Deep())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursTiff, Deflate32RowStrips16BitRounded, Strips32Deep())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainTiff, Deflate32RowStrips16Bit, Strips32Deep())->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(LoadHere, tiff_default_strips, DefaultStrips())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadHere, tiff_32_row_strips, Strips32())->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace skewpave
