// Render rate of every entry of a 4000 x 3000 picture, in millions of tile
// pixels a second, and how far apart the entries are. For each entry the
// middle rows of its tile, about BandPixels pixels (the whole tile when it
// is smaller), are rendered by RenderBand: in blocks and row after row
// (TTileRenderer::TWalk), each on one thread and split into contiguous
// bands over all cores as Render splits a tile, and in blocks in the bands
// a tile writer streams. The gather floor copies the same pixels in raster
// order through their precomputed picture indices, leaving out all
// arithmetic. Every mode of an entry is timed in turn, so that the load of
// other processes falls on all modes alike, in Repeats rounds over all
// entries; each keeps its best rate. Single threads are timed by the
// thread's own clock, all cores by the wall clock. Printed per mode: min,
// median and max over the entries, min / max, the mean over wide and over
// tall entries, and the slowest and the fastest entry.
//
//   skewpave_entry_bench [--repeats=3] [--ids=116,118,123] [--each]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "geometry/PixelBuffer.h"
#include "geometry/TileRenderer.h"
#include "geometry/TileTypeList.h"
#include "output/TileWriter.h"

using namespace skewpave;

namespace {

constexpr int PictureWidth = 4000, PictureHeight = 3000;
constexpr long long BandPixels = 1 << 22;

int Repeats = 3;
bool EachEntry = false;
std::set<int> OnlyIds;  // empty: every entry

// Time spent on the calling thread, so that a single thread's rate does
// not count the time other processes held the core.
double ThreadSeconds() {
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int AllCores() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

// Runs Part(First, Count) over Threads contiguous slices of Rows rows.
void InSlices(int Rows, int Threads, const std::function<void(int, int)>& Part) {
  const auto Bound = [&](int I) { return static_cast<int>(static_cast<long long>(Rows) * I / Threads); };
  std::vector<std::jthread> Workers;
  for (int I = 1; I < Threads; ++I) Workers.emplace_back([&, I] { Part(Bound(I), Bound(I + 1) - Bound(I)); });
  Part(0, Bound(1));
}

// Each picture pixel holds its own index, so a rendered tile is the
// gather's index table.
TPixelBuffer IndexPicture() {
  TPixelBuffer Picture(PictureWidth, PictureHeight);
  for (int Y = 0; Y < PictureHeight; ++Y)
    for (int X = 0; X < PictureWidth; ++X) Picture.SetPixel(X, Y, static_cast<std::uint32_t>(Y * PictureWidth + X));
  return Picture;
}

struct TMode {
  const char* Name;
  int Threads;  // 1, or 0 for all cores
  TTileRenderer::TWalk Walk;
  // Renders Rows rows of the tile from row First into Out.
  std::function<void(const TTileRenderer&, int First, int Rows, const std::uint32_t* Index, std::uint32_t* Out)> Run;
};

void RenderOnOne(const TTileRenderer& R, int First, int Rows, const std::uint32_t*, std::uint32_t* Out) {
  R.RenderBand(First, Rows, Out);
}

// The same rows in the bands a tile writer asks for, bottom band first as
// for BMP files.
void RenderInWriterBands(const TTileRenderer& R, int First, int Rows, const std::uint32_t*, std::uint32_t* Out) {
  const int Band = TTileWriter::BandRows(R.Width());
  for (int End = First + Rows; End > First; End -= Band) {
    const int Top = std::max(First, End - Band);
    R.RenderBand(Top, End - Top, Out + static_cast<std::size_t>(Top - First) * static_cast<std::size_t>(R.Width()));
  }
}

void RenderOnAll(const TTileRenderer& R, int First, int Rows, const std::uint32_t*, std::uint32_t* Out) {
  const std::size_t W = static_cast<std::size_t>(R.Width());
  InSlices(Rows, std::min(R.ThreadsFor(0), Rows),
           [&](int From, int Count) { R.RenderBand(First + From, Count, Out + static_cast<std::size_t>(From) * W); });
}

std::vector<TMode> Modes(const TPixelBuffer& Picture) {
  using enum TTileRenderer::TWalk;
  const std::uint32_t* Source = Picture.Bits();
  const auto Gather = [Source](const std::uint32_t* Index, std::uint32_t* Out, std::size_t Count) {
    for (std::size_t I = 0; I < Count; ++I) Out[I] = Source[Index[I]];
  };
  return {
      {"blocks 1 thread", 1, Blocks, RenderOnOne},
      {"rows 1 thread", 1, Rows, RenderOnOne},
      {"writer bands 1 thread", 1, Blocks, RenderInWriterBands},
      {"gather 1 thread", 1, Rows,
       [Gather](const TTileRenderer& R, int, int Rows, const std::uint32_t* Index, std::uint32_t* Out) {
         Gather(Index, Out, static_cast<std::size_t>(Rows) * static_cast<std::size_t>(R.Width()));
       }},
      {"blocks all cores", 0, Blocks, RenderOnAll},
      {"rows all cores", 0, Rows, RenderOnAll},
      {"gather all cores", 0, Rows,
       [Gather](const TTileRenderer& R, int, int Rows, const std::uint32_t* Index, std::uint32_t* Out) {
         const std::size_t W = static_cast<std::size_t>(R.Width());
         InSlices(Rows, std::min(AllCores(), Rows), [&](int From, int Count) {
           const std::size_t At = static_cast<std::size_t>(From) * W;
           Gather(Index + At, Out + At, static_cast<std::size_t>(Count) * W);
         });
       }},
  };
}

struct TEntryRate {
  int Id;
  const TTileType* Type;
  std::vector<double> Rate;  // Mpx/s per mode
};

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const std::size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

void PrintSummary(const std::vector<TMode>& ModeList, const std::vector<TEntryRate>& Entries, benchmark::State& State) {
  if (EachEntry) {
    std::printf("\n%4s %6s %13s", "id", "angle", "size");
    for (const TMode& M : ModeList) std::printf(" %18s", M.Name);
    std::printf("\n");
    for (const TEntryRate& E : Entries) {
      std::printf("%4d %6.1f %6dx%-6d", E.Id, static_cast<double>(E.Type->Angle * 180 / Pi), E.Type->Width,
                  E.Type->Height);
      for (double R : E.Rate) std::printf(" %18.0f", R);
      std::printf("\n");
    }
  }
  std::printf("\n%-20s %8s %8s %8s %8s %10s %10s   %s\n", "Mpx/s", "min", "median", "max", "min/max", "wide mean",
              "tall mean", "slowest, fastest entry");
  for (std::size_t M = 0; M < ModeList.size(); ++M) {
    std::vector<double> All;
    double Wide = 0, Tall = 0;
    int WideCount = 0, TallCount = 0;
    const TEntryRate *Slowest = &Entries[0], *Fastest = &Entries[0];
    for (const TEntryRate& E : Entries) {
      const double R = E.Rate[M];
      All.push_back(R);
      (E.Type->Width >= E.Type->Height ? Wide : Tall) += R;
      ++(E.Type->Width >= E.Type->Height ? WideCount : TallCount);
      if (R < Slowest->Rate[M]) Slowest = &E;
      if (R > Fastest->Rate[M]) Fastest = &E;
    }
    const double Min = *std::min_element(All.begin(), All.end()), Max = *std::max_element(All.begin(), All.end());
    std::printf("%-20s %8.0f %8.0f %8.0f %8.2f %10.0f %10.0f   id %d (%dx%d), id %d (%dx%d)\n", ModeList[M].Name, Min,
                Median(All), Max, Min / Max, WideCount ? Wide / WideCount : 0, TallCount ? Tall / TallCount : 0,
                Slowest->Id, Slowest->Type->Width, Slowest->Type->Height, Fastest->Id, Fastest->Type->Width,
                Fastest->Type->Height);
    const std::string Key = std::string(ModeList[M].Name);
    State.counters[Key + " min"] = Min;
    State.counters[Key + " median"] = Median(All);
    State.counters[Key + " min/max"] = Min / Max;
  }
}

void EveryEntry(benchmark::State& State) {
  const TPixelBuffer Picture = IndexPicture();
  TTileTypeList List;
  List.MakeTileTypes(PictureWidth, PictureHeight);
  const std::vector<TMode> ModeList = Modes(Picture);
  std::vector<TEntryRate> Entries;
  for (int Id = 0; Id < List.Count(); ++Id)
    if (OnlyIds.empty() || OnlyIds.count(Id)) Entries.push_back(TEntryRate{Id, &List[Id].Type, {}});
  if (Entries.empty()) {
    State.SkipWithError("no entry chosen");
    return;
  }
  std::vector<std::uint32_t> Index, Out;
  std::vector<TEntryRate*> Order;
  for (TEntryRate& E : Entries) Order.push_back(&E);
  std::mt19937 Shuffle(1);
  for (auto _ : State)
    // Rounds over all entries, each in its own order, rather than repeats
    // of one: a burst of load from elsewhere then spoils one round of a
    // few entries, not the best rate of any.
    for (int Round = 0; Round < Repeats; ++Round) {
      std::shuffle(Order.begin(), Order.end(), Shuffle);
      for (TEntryRate* Next : Order) {
        TEntryRate& E = *Next;
        const TTileType& T = *E.Type;
        const TTileRenderer Renderer(T, Picture), RowRenderer(T, Picture, TTileRenderer::TWalk::Rows);
        const int Rows = static_cast<int>(std::clamp<long long>(BandPixels / T.Width, 1, T.Height));
        const int First = (T.Height - Rows) / 2;
        const std::size_t Pixels = static_cast<std::size_t>(Rows) * static_cast<std::size_t>(T.Width);
        Index.assign(Pixels, 0);
        Out.assign(Pixels, 0);
        Renderer.RenderBand(First, Rows, Index.data());
        E.Rate.resize(ModeList.size(), 0);
        for (std::size_t M = 0; M < ModeList.size(); ++M) {
          const bool OnOne = ModeList[M].Threads == 1;
          const double Start = OnOne ? ThreadSeconds() : WallSeconds();
          ModeList[M].Run(ModeList[M].Walk == TTileRenderer::TWalk::Rows ? RowRenderer : Renderer, First, Rows,
                          Index.data(), Out.data());
          benchmark::DoNotOptimize(Out.data());
          benchmark::ClobberMemory();
          const double Took = (OnOne ? ThreadSeconds() : WallSeconds()) - Start;
          E.Rate[M] = std::max(E.Rate[M], static_cast<double>(Pixels) / Took / 1e6);
        }
      }
    }
  PrintSummary(ModeList, Entries, State);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg.rfind("--repeats=", 0) == 0) {
      Repeats = std::max(1, std::atoi(Arg.c_str() + 10));
    } else if (Arg == "--each") {
      EachEntry = true;
    } else if (Arg.rfind("--ids=", 0) == 0) {
      std::istringstream Ids(Arg.substr(6));
      for (std::string Id; std::getline(Ids, Id, ',');) OnlyIds.insert(std::atoi(Id.c_str()));
    } else {
      std::fprintf(stderr, "usage: %s [benchmark flags] [--repeats=N] [--ids=A,B,...] [--each]\n", argv[0]);
      return 1;
    }
  }
  benchmark::RegisterBenchmark("EveryEntry/4000x3000", EveryEntry)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
