// One search of the whole family for the tiles nearest an angle, as
// `skewpave-cli find` runs it, for a photo, the 640 x 480 picture the
// search is meant to answer at once, a small picture and a strip (whose
// Mag 1 alone admits 15 Laps, so its family is the largest of these).
//
//   skewpave_find_bench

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

}  // namespace

BENCHMARK_MAIN();
