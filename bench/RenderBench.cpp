// Throughput of tile rendering, in pixels per second (items_per_second),
// for the largest entry of a 640 x 480 and of a 4000 x 3000 picture (the
// latter both as a wide and as a tall tile, whose picture reads differ):
// the literal extended precision steps, the fast renderer on one thread
// and on all cores (also reading the picture from shared memory, as the
// decoder process hands it back), and two memory floors over the same
// pixel count: a gather through precomputed picture indices, and memset.
//
// The 4000 x 3000 entries are also rendered from a wide picture (16 bits a
// channel, 8 bytes a pixel): Fast/.../wide on its own, and WideToNarrow,
// which renders the entry from both pictures in turn in each iteration and
// reports wide_to_narrow, the wide rate in pixels a second over the
// 32-bit rate (twice the bytes moved: 0.5 would be the memory's share).
//
// GapToPlain renders the same 4000 x 3000 entry from a 3900 x 2900 picture
// with a gap of 100 x 100 pixels and from the 4000 x 3000 picture without
// one, in turn, and reports gap_to_plain, the rate with the gap over the
// rate without (32-bit and wide pictures).
//
//   skewpave_bench [--benchmark_filter=4000x3000]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "geometry/Gap.h"
#include "geometry/PixelBuffer.h"
#include "geometry/RenderTile.h"
#include "geometry/TileMap.h"
#include "geometry/TileRenderer.h"
#include "geometry/TileTypeList.h"

using namespace skewpave;

namespace {

int AllCores() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

// Runs Band(First, Last) over Count contiguous slices of [0, Size).
void InBands(std::size_t Size, int Count, const std::function<void(std::size_t, std::size_t)>& Band) {
  std::vector<std::jthread> Workers;
  for (int I = 1; I < Count; ++I)
    Workers.emplace_back([&, I] { Band(Size * static_cast<std::size_t>(I) / static_cast<std::size_t>(Count),
                                       Size * static_cast<std::size_t>(I + 1) / static_cast<std::size_t>(Count)); });
  Band(0, Size / static_cast<std::size_t>(Count));
}

// One picture, one of its largest entries (the first listed of greatest
// area, or the first of those that is taller than wide), a tile buffer
// already touched, and the picture index of every tile pixel.
struct TCase {
  TPixelBuffer Picture;
  TTileType Entry;
  TPixelBuffer Tile;
  TPixelBuffer Indices;

  TCase(int Width, int Height, bool Tall) : Picture(Width, Height) {
    for (int Y = 0; Y < Height; ++Y)
      for (int X = 0; X < Width; ++X)
        Picture.SetPixel(X, Y, static_cast<std::uint32_t>(Y) * static_cast<std::uint32_t>(Width) + static_cast<std::uint32_t>(X));
    TTileTypeList List;
    List.MakeTileTypes(Width, Height);
    long long Largest = 0;
    for (const TTileTypeEntry& E : List.All())
      Largest = std::max(Largest, static_cast<long long>(E.Type.Width) * E.Type.Height);
    for (const TTileTypeEntry& E : List.All())
      if (static_cast<long long>(E.Type.Width) * E.Type.Height == Largest && (E.Type.Height > E.Type.Width) == Tall) {
        Entry = E.Type;
        break;
      }
    // Each picture pixel holds its own index, so the rendered tile is the
    // gather's index table.
    TTileRenderer(Entry, Picture).Render(Indices);
    TTileRenderer(Entry, Picture).Render(Tile);
  }
  std::size_t Pixels() const { return Tile.PixelCount(); }
};

// The case's picture as a wide one, each pixel its index in every channel
// pair, and a wide tile buffer already touched.
struct TWideCase {
  TPixelBuffer Picture;
  TPixelBuffer Tile;

  explicit TWideCase(const TCase& C) : Picture(C.Picture.Width(), C.Picture.Height(), true) {
    for (int Y = 0; Y < Picture.Height(); ++Y)
      for (int X = 0; X < Picture.Width(); ++X) {
        const std::uint64_t Index = C.Picture.Pixel(X, Y);
        Picture.SetWidePixel(X, Y, Index << 32 | Index);
      }
    TTileRenderer(C.Entry, Picture).Render(Tile);
  }
};

struct TCaseKey {
  int Width, Height;
  bool Tall;
};

TCase& CaseOf(const TCaseKey& Key) {
  static std::map<std::tuple<int, int, bool>, std::unique_ptr<TCase>> Cases;
  std::unique_ptr<TCase>& Slot = Cases[{Key.Width, Key.Height, Key.Tall}];
  if (!Slot) Slot = std::make_unique<TCase>(Key.Width, Key.Height, Key.Tall);
  return *Slot;
}

TWideCase& WideCaseOf(const TCaseKey& Key) {
  static std::map<std::tuple<int, int, bool>, std::unique_ptr<TWideCase>> Cases;
  std::unique_ptr<TWideCase>& Slot = Cases[{Key.Width, Key.Height, Key.Tall}];
  if (!Slot) Slot = std::make_unique<TWideCase>(CaseOf(Key));
  return *Slot;
}

void Literal(benchmark::State& State, const TCaseKey& Key) {
  TCase& C = CaseOf(Key);
  const TTileMap Map(C.Entry, Key.Width, Key.Height);
  // The whole tile for the small picture; for the large one every 64th
  // column (the literal renderer walks columns), all rows of each.
  const int Step = C.Pixels() < 10000000 ? 1 : 64;
  std::size_t Pixels = 0;
  for (auto _ : State) {
    if (Step == 1) {
      RenderTileReference(C.Entry, C.Picture, C.Tile);
      Pixels += C.Pixels();
      continue;
    }
    for (int X = 0; X < C.Entry.Width; X += Step)
      for (int Y = 0; Y < C.Entry.Height; ++Y) {
        int U = 0, V = 0;
        Map.PixelOf(X, Y, U, V);
        C.Tile.SetPixel(X, Y, C.Picture.Pixel(U, V));
      }
    Pixels += static_cast<std::size_t>((C.Entry.Width + Step - 1) / Step) * static_cast<std::size_t>(C.Entry.Height);
  }
  benchmark::DoNotOptimize(C.Tile.Bits());
  State.SetItemsProcessed(static_cast<std::int64_t>(Pixels));
}

void Fast(benchmark::State& State, const TCaseKey& Key, int Threads) {
  TCase& C = CaseOf(Key);
  const TTileRenderer Renderer(C.Entry, C.Picture);
  State.counters["threads"] = Renderer.ThreadsFor(Threads);
  std::size_t Exact = 0;
  for (auto _ : State) Exact = Renderer.Render(C.Tile, Threads);
  State.counters["exact_steps"] = static_cast<double>(Exact);
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(C.Pixels()));
}

void FastWide(benchmark::State& State, const TCaseKey& Key, int Threads) {
  const TCase& C = CaseOf(Key);
  TWideCase& Wide = WideCaseOf(Key);
  const TTileRenderer Renderer(C.Entry, Wide.Picture);
  State.counters["threads"] = Renderer.ThreadsFor(Threads);
  for (auto _ : State) Renderer.Render(Wide.Tile, Threads);
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(C.Pixels()));
}

// The same entry from the 32-bit and the wide picture, in turn within each
// iteration, so that both meet the same load on a shared machine; the
// rate counted is the pair's, wide_to_narrow the ratio of the two rates.
void WideToNarrow(benchmark::State& State, const TCaseKey& Key, int Threads) {
  TCase& C = CaseOf(Key);
  TWideCase& Wide = WideCaseOf(Key);
  const TTileRenderer Narrow(C.Entry, C.Picture), WideRenderer(C.Entry, Wide.Picture);
  using TClock = std::chrono::steady_clock;
  TClock::duration NarrowTime{}, WideTime{};
  for (auto _ : State) {
    const auto Start = TClock::now();
    Narrow.Render(C.Tile, Threads);
    const auto Middle = TClock::now();
    WideRenderer.Render(Wide.Tile, Threads);
    WideTime += TClock::now() - Middle;
    NarrowTime += Middle - Start;
  }
  State.counters["threads"] = Narrow.ThreadsFor(Threads);
  State.counters["wide_to_narrow"] =
      std::chrono::duration<double>(NarrowTime).count() / std::chrono::duration<double>(WideTime).count();
  State.SetItemsProcessed(State.iterations() * 2 * static_cast<std::int64_t>(C.Pixels()));
}

// The entry of Key from a picture 100 pixels narrower and lower with a gap
// of 100 x 100 around each copy, against the entry from Key's own picture,
// in turn within each iteration: the same tile size, and so the same work
// but for the gap.
void GapToPlain(benchmark::State& State, const TCaseKey& Key, bool Wide, int Threads) {
  TCase& C = CaseOf(Key);
  TWideCase* WideCase = Wide ? &WideCaseOf(Key) : nullptr;
  const TPixelBuffer& Full = Wide ? WideCase->Picture : C.Picture;
  TPixelBuffer& Tile = Wide ? WideCase->Tile : C.Tile;
  const TGap Gap{100, 100, 0xFFFF800040002000ull};
  TPixelBuffer Smaller(Key.Width - Gap.Right, Key.Height - Gap.Below, Wide);
  for (int Y = 0; Y < Smaller.Height(); ++Y)
    for (int X = 0; X < Smaller.Width(); ++X) {
      if (Wide)
        Smaller.SetWidePixel(X, Y, Full.WidePixel(X, Y));
      else
        Smaller.SetPixel(X, Y, Full.Pixel(X, Y));
    }
  const TTileRenderer Plain(C.Entry, Full), Gapped(C.Entry, Smaller, TMapKind::Literal, Gap);
  using TClock = std::chrono::steady_clock;
  TClock::duration PlainTime{}, GapTime{};
  for (auto _ : State) {
    const auto Start = TClock::now();
    Plain.Render(Tile, Threads);
    const auto Middle = TClock::now();
    Gapped.Render(Tile, Threads);
    GapTime += TClock::now() - Middle;
    PlainTime += Middle - Start;
  }
  State.counters["threads"] = Plain.ThreadsFor(Threads);
  State.counters["gap_to_plain"] =
      std::chrono::duration<double>(PlainTime).count() / std::chrono::duration<double>(GapTime).count();
  State.SetItemsProcessed(State.iterations() * 2 * static_cast<std::int64_t>(C.Pixels()));
}

// RenderTile as the window and the command line call it: a fresh tile
// buffer each time, so allocation and first touch are included.
void FastFreshTile(benchmark::State& State, const TCaseKey& Key) {
  TCase& C = CaseOf(Key);
  for (auto _ : State) {
    TPixelBuffer Tile;
    RenderTile(C.Entry, C.Picture, Tile);
    benchmark::DoNotOptimize(Tile.Bits());
  }
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(C.Pixels()));
}

#if defined(__linux__)
// The fast renderer reading the picture from shared memory, as a picture
// the decoder process handed back is held (a memfd, in the 4 KB pages the
// system gives shared memory), against Fast reading it from the program's
// own memory.
void FastSharedPicture(benchmark::State& State, const TCaseKey& Key) {
  TCase& C = CaseOf(Key);
  const std::size_t Bytes = C.Picture.PixelCount() * sizeof(std::uint32_t);
  const int Fd = memfd_create("skewpave-bench", MFD_CLOEXEC);
  if (Fd < 0 || ftruncate(Fd, static_cast<off_t>(Bytes)) != 0) {
    State.SkipWithError("no memfd");
    return;
  }
  void* Mapped = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, Fd, 0);
  close(Fd);
  if (Mapped == MAP_FAILED) {
    State.SkipWithError("no mapping");
    return;
  }
  std::memcpy(Mapped, C.Picture.Bits(), Bytes);
  const TPixelBuffer Shared = TPixelBuffer::FromMapping(Key.Width, Key.Height, Mapped, Bytes);
  const TTileRenderer Renderer(C.Entry, Shared);
  for (auto _ : State) Renderer.Render(C.Tile, 0);
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(C.Pixels()));
}
#endif

void Gather(benchmark::State& State, const TCaseKey& Key, int Threads) {
  TCase& C = CaseOf(Key);
  const std::uint32_t* Source = C.Picture.Bits();
  const std::uint32_t* Index = C.Indices.Bits();
  std::uint32_t* Out = C.Tile.Bits();
  for (auto _ : State)
    InBands(C.Pixels(), Threads, [&](std::size_t First, std::size_t Last) {
      for (std::size_t I = First; I < Last; ++I) Out[I] = Source[Index[I]];
    });
  benchmark::DoNotOptimize(Out);
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(C.Pixels()));
}

void Memset(benchmark::State& State, const TCaseKey& Key, int Threads) {
  TCase& C = CaseOf(Key);
  std::uint32_t* Out = C.Tile.Bits();
  for (auto _ : State)
    InBands(C.Pixels(), Threads, [&](std::size_t First, std::size_t Last) {
      std::memset(Out + First, 0x5A, (Last - First) * sizeof(std::uint32_t));
    });
  benchmark::DoNotOptimize(Out);
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(C.Pixels()));
}

// First touch of a fresh tile-sized buffer on all cores: a TPixelBuffer
// (huge pages where the system has them) against plain 4 KB pages.
void FirstTouch(benchmark::State& State, const TCaseKey& Key, bool HugePages) {
  const TTileType& Entry = CaseOf(Key).Entry;
  const std::size_t Pixels = CaseOf(Key).Pixels();
  const std::size_t Bytes = Pixels * sizeof(std::uint32_t);
  for (auto _ : State) {
    TPixelBuffer Buffer;
    std::unique_ptr<std::uint32_t[]> Plain;
    std::uint32_t* Out = nullptr;
    if (HugePages) {
      Buffer.SetSize(Entry.Width, Entry.Height);
      Out = Buffer.Bits();
    } else {
      Plain = std::make_unique_for_overwrite<std::uint32_t[]>(Pixels);
      Out = Plain.get();
#if defined(__linux__) && defined(MADV_NOHUGEPAGE)
      const auto Start = reinterpret_cast<std::uintptr_t>(Out) & ~std::uintptr_t{4095};
      madvise(reinterpret_cast<void*>(Start), Bytes, MADV_NOHUGEPAGE);
#endif
    }
    InBands(Pixels, AllCores(), [&](std::size_t First, std::size_t Last) {
      std::memset(Out + First, 0, (Last - First) * sizeof(std::uint32_t));
    });
    benchmark::DoNotOptimize(Out);
  }
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Bytes));
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(Pixels));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const int All = AllCores();
  const auto Add = [](const std::string& Name, auto Run) {
    benchmark::RegisterBenchmark(Name.c_str(), Run)->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  for (const TCaseKey Key : {TCaseKey{640, 480, false}, TCaseKey{4000, 3000, false}, TCaseKey{4000, 3000, true}}) {
    const std::string Name = std::to_string(Key.Width) + "x" + std::to_string(Key.Height) + (Key.Tall ? "_tall" : "");
    Add("Literal/" + Name, [=](benchmark::State& S) { Literal(S, Key); });
    Add("Fast/" + Name + "/1_thread", [=](benchmark::State& S) { Fast(S, Key, 1); });
    Add("Fast/" + Name + "/all_cores", [=](benchmark::State& S) { Fast(S, Key, 0); });
    if (Key.Width == 4000) {
      Add("Fast/" + Name + "/wide/1_thread", [=](benchmark::State& S) { FastWide(S, Key, 1); });
      Add("Fast/" + Name + "/wide/all_cores", [=](benchmark::State& S) { FastWide(S, Key, 0); });
      Add("WideToNarrow/" + Name + "/1_thread", [=](benchmark::State& S) { WideToNarrow(S, Key, 1); });
      Add("WideToNarrow/" + Name + "/all_cores", [=](benchmark::State& S) { WideToNarrow(S, Key, 0); });
      for (bool Wide : {false, true}) {
        const std::string Pixels = Wide ? "/wide" : "";
        Add("GapToPlain/" + Name + Pixels + "/1_thread", [=](benchmark::State& S) { GapToPlain(S, Key, Wide, 1); });
        Add("GapToPlain/" + Name + Pixels + "/all_cores", [=](benchmark::State& S) { GapToPlain(S, Key, Wide, 0); });
      }
    }
    Add("FastFreshTile/" + Name + "/all_cores", [=](benchmark::State& S) { FastFreshTile(S, Key); });
#if defined(__linux__)
    Add("FastSharedPicture/" + Name + "/all_cores", [=](benchmark::State& S) { FastSharedPicture(S, Key); });
#endif
    Add("Gather/" + Name + "/1_thread", [=](benchmark::State& S) { Gather(S, Key, 1); });
    Add("Gather/" + Name + "/all_cores", [=](benchmark::State& S) { Gather(S, Key, All); });
    Add("Memset/" + Name + "/1_thread", [=](benchmark::State& S) { Memset(S, Key, 1); });
    Add("Memset/" + Name + "/all_cores", [=](benchmark::State& S) { Memset(S, Key, All); });
    // Small buffers come back from the allocator already mapped; only the
    // large one shows the page fault cost.
    if (Key.Tall || Key.Width != 4000) continue;
    Add("FirstTouch/" + Name + "/huge_pages", [=](benchmark::State& S) { FirstTouch(S, Key, true); });
    Add("FirstTouch/" + Name + "/4k_pages", [=](benchmark::State& S) { FirstTouch(S, Key, false); });
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
