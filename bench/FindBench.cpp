// One search of the whole family for the tiles nearest an angle, as
// `skewpave-cli find` runs it, for a photo, the 640 x 480 picture the
// search is meant to answer at once, a small picture and a strip (whose
// Mag 1 alone admits 15 Laps, so its family is the largest of these);
// and the same search kept to the tiles that go into a 24 in repeat at
// 150 dpi, as `find --repeat 24in` runs it, beside the plain one in the
// same run (the filter sees every candidate within the side limit).
//
//   skewpave_find_bench
//   skewpave_find_bench --benchmark_filter=Repeat

#include <benchmark/benchmark.h>

#include "geometry/TileFinder.h"

using namespace skewpave;

namespace {

void Find(benchmark::State& State) {
  const int Width = static_cast<int>(State.range(0)), Height = static_cast<int>(State.range(1));
  for (auto _ : State) {
    const TTileFinder Finder(Width, Height);
    benchmark::DoNotOptimize(Finder.Find(40, 16384, 10));
  }
}
BENCHMARK(Find)
    ->Args({640, 480})
    ->Args({4000, 3000})
    ->Args({100, 60})
    ->Args({300, 10})
    ->Unit(benchmark::kMillisecond);

void FindPlainBesideRepeat(benchmark::State& State) {
  const TTileFinder Finder(640, 480);
  for (auto _ : State) benchmark::DoNotOptimize(Finder.Find(50, 16384, 10));
}
BENCHMARK(FindPlainBesideRepeat)->Unit(benchmark::kMillisecond);

void FindRepeat(benchmark::State& State) {
  const TTileFinder Finder(640, 480);
  const TTileFinder::TFilter Into24In = [](const TTileType& T) { return RepeatsIn(3600, T.Width); };
  for (auto _ : State) benchmark::DoNotOptimize(Finder.Find(50, 16384, 10, Into24In));
}
BENCHMARK(FindRepeat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
