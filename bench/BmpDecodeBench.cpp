// The BMP decoder on 1, 2, 4 and all usable threads against the floor of
// reading the same file's bytes into memory with pread, in the same run:
// a 4000 x 3000 picture of 24 bits a pixel and one of 32 bits (BI_RGB,
// bottom-up, as photo editors write them), made once in a file of their
// own (on /dev/shm where there is one) and read through TFdSource, as the
// decoder process reads. The decoder writes into memory that is reused
// from run to run; BM_BmpDecodeFresh writes into fresh zero pages, as a
// load does (TPixelBuffer::Cleared), each touched once by the decoder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "decode/BmpDecoder.h"
#include "decode/PictureSource.h"
#include "geometry/Cores.h"
#include "geometry/PixelBuffer.h"

namespace skewpave {
namespace {

constexpr int BmpW = 4000, BmpH = 3000;

void Put16(std::string& Out, std::uint32_t V) {
  Out += static_cast<char>(V & 0xFF);
  Out += static_cast<char>(V >> 8 & 0xFF);
}
void Put32(std::string& Out, std::uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}

// The files, made on first use and removed when the run ends.
class TBmpFiles {
 public:
  ~TBmpFiles() {
    for (const auto& [Bits, Fd] : Fds) close(Fd);
    std::error_code Ignored;
    if (!Folder.empty()) std::filesystem::remove_all(Folder, Ignored);
  }
  int Fd(int Bits) {
    if (auto Found = Fds.find(Bits); Found != Fds.end()) return Found->second;
    if (Folder.empty()) {
      const std::filesystem::path Base = std::filesystem::is_directory("/dev/shm")
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
      std::string Pattern = (Base / "skewpave-bmp-bench-XXXXXX").string();
      if (!mkdtemp(Pattern.data())) return -1;
      Folder = Pattern;
    }
    const std::string Path = (std::filesystem::path(Folder) / ("picture" + std::to_string(Bits) + ".bmp")).string();
    Write(Path, Bits);
    const int Opened = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    Fds[Bits] = Opened;
    return Opened;
  }

 private:
  static void Write(const std::string& Path, int Bits) {
    const std::size_t Bytes = static_cast<std::size_t>(Bits / 8);
    const std::size_t Stride = (BmpW * Bytes + 3) / 4 * 4;
    std::string Head = "BM";
    Put32(Head, static_cast<std::uint32_t>(54 + Stride * BmpH));
    Put32(Head, 0);
    Put32(Head, 54);
    Put32(Head, 40);
    Put32(Head, BmpW);
    Put32(Head, BmpH);
    Put16(Head, 1);
    Put16(Head, static_cast<std::uint32_t>(Bits));
    Put32(Head, 0);
    Put32(Head, static_cast<std::uint32_t>(Stride * BmpH));
    Put32(Head, 2835);
    Put32(Head, 2835);
    Put32(Head, 0);
    Put32(Head, 0);
    std::ofstream Out(Path, std::ios::binary);
    Out << Head;
    std::string Row(Stride, '\0');
    std::uint32_t Noise = 1;
    for (int Y = 0; Y < BmpH; ++Y) {
      for (std::size_t I = 0; I < BmpW * Bytes; ++I) {
        Noise = Noise * 1664525u + 1013904223u;
        Row[I] = static_cast<char>((I / Bytes + static_cast<std::size_t>(Y)) % 200 + (Noise >> 29));
      }
      Out << Row;
    }
  }

  std::string Folder;
  std::map<int, int> Fds;
};

TBmpFiles& Files() {
  static TBmpFiles Made;
  return Made;
}

class TReusedTarget : public TRowTarget {
 public:
  std::uint32_t* Rows(int Y, int) override { return Pixels.data() + static_cast<std::size_t>(Y) * BmpW; }
  std::vector<std::uint32_t> Pixels = std::vector<std::uint32_t>(static_cast<std::size_t>(BmpW) * BmpH);
};

class TFreshTarget : public TRowTarget {
 public:
  std::uint32_t* Rows(int Y, int) override {
    if (Picture.IsEmpty()) Picture = TPixelBuffer::Cleared(BmpW, BmpH);
    return Picture.Row(Y);
  }
  TPixelBuffer Picture;
};

int ThreadsOf(std::int64_t Asked) { return Asked > 0 ? static_cast<int>(Asked) : TCores::Usable(); }

template <typename TTarget>
void Decode(benchmark::State& State, TTarget& Target, int Bits, int Threads) {
  TFdSource Source(Files().Fd(Bits), 0);
  if (!Source.Valid()) {
    State.SkipWithError("the picture file could not be made");
    return;
  }
  TPictureHeader Header;
  Header.Width = BmpW;
  Header.Height = BmpH;
  TPictureMeta Meta;
  auto Decoder = MakeBmpDecoder(Source, Header, Threads);
  if (!Decoder->Start(Meta).Ok() || !Decoder->Decode(Target).Ok()) State.SkipWithError("the decode failed");
}

// Args: bits a pixel, threads (0: all usable).
void BM_BmpDecode(benchmark::State& State) {
  const int Bits = static_cast<int>(State.range(0)), Threads = ThreadsOf(State.range(1));
  TReusedTarget Target;
  Decode(State, Target, Bits, Threads);  // the file made and the target's pages faulted in, untimed
  for (auto _ : State) {
    Decode(State, Target, Bits, Threads);
    benchmark::DoNotOptimize(Target.Pixels.data());
  }
  State.counters["threads"] = Threads;
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * BmpW * BmpH * Bits / 8);
}
BENCHMARK(BM_BmpDecode)
    ->ArgsProduct({{24, 32}, {1, 2, 4, 0}})
    ->ArgNames({"bits", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BmpDecodeFresh(benchmark::State& State) {
  const int Bits = static_cast<int>(State.range(0)), Threads = ThreadsOf(State.range(1));
  {
    TFreshTarget Warm;
    Decode(State, Warm, Bits, Threads);
  }
  for (auto _ : State) {
    TFreshTarget Target;
    Decode(State, Target, Bits, Threads);
    benchmark::DoNotOptimize(Target.Picture.Bits());
  }
  State.counters["threads"] = Threads;
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * BmpW * BmpH * Bits / 8);
}
BENCHMARK(BM_BmpDecodeFresh)
    ->ArgsProduct({{24, 32}, {1, 0}})
    ->ArgNames({"bits", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: the file's bytes read into memory with pread, on one thread.
void BM_BmpPreadFloor(benchmark::State& State) {
  const int Bits = static_cast<int>(State.range(0));
  TFdSource Source(Files().Fd(Bits), 0);
  std::vector<unsigned char> Bytes(static_cast<std::size_t>(Source.Size()));
  Source.ReadAt(0, Bytes.data(), Bytes.size());
  for (auto _ : State) {
    if (Source.ReadAt(0, Bytes.data(), Bytes.size()) != Bytes.size()) State.SkipWithError("short read");
    benchmark::DoNotOptimize(Bytes.data());
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * BmpW * BmpH * Bits / 8);
}
BENCHMARK(BM_BmpPreadFloor)->ArgsProduct({{24, 32}})->ArgNames({"bits"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace skewpave
