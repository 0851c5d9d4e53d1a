#include "TileRenderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace skewpave {

namespace {

// A row is rendered in chunks of this many pixels: picture indices for a
// whole chunk, then the copy, then the guard band pixels if it has any.
constexpr int ChunkPixels = 512;
// Below this many pixels per thread, starting a thread costs more than it saves.
constexpr std::size_t MinPixelsPerThread = std::size_t{1} << 16;
// Coordinates stay below this, so they round with the magic constant
// below and every intermediate integer fits 32 bits.
constexpr double CoordinateLimit = 1073741824.0;  // 2^30

#if FLT_EVAL_METHOD == 0
// Adding and removing 1.5 * 2^52 leaves V rounded to an integer by the FPU's
// own rounding (to nearest, halves to even), valid for |V| < 2^51. Unlike
// std::nearbyint it needs no SSE4.1 and vectorises on any x86-64.
constexpr double RoundingMagic = 6755399441055744.0;
inline double RoundHalfEven(double V) {
  const double Shifted = V + RoundingMagic;
  return Shifted - RoundingMagic;
}
#else
// With excess precision the trick above would round in the wider format.
inline double RoundHalfEven(double V) { return std::nearbyint(V); }
#endif

// Written as selects between constants so that loops over it vectorise.
inline double Floor(double V) {
  const double R = RoundHalfEven(V);
  return R - (R > V ? 1.0 : 0.0);
}

// What one row needs, in the fold coordinate (period FoldPeriod) and the
// other coordinate (shifted by Stagger per fold, wrapped by WrapPeriod).
struct TRowConstants {
  double FoldPerX;
  double OtherPerX;
  double Stagger;
  double FoldPeriod;
  double WrapPeriod;
  double InvFoldPeriod;
  double InvWrapPeriod;
  double Guard;      // fold coordinate must be at least this ...
  double FoldLimit;  // ... and below this (FoldPeriod - Guard)
  double HalfLimit;  // distance to the nearest integer at most 0.5 - Guard
  double FoldStride;  // picture index step per unit of the fold coordinate
  double WrapStride;  // and of the other coordinate
};

// Picture index of tile column X in a row whose coordinates at x = 0 are
// Fold0 and Other0, or -1 when the pixel lies in the guard band and must
// be settled by the literal steps.
// With Uniform the fold count is given for the whole chunk, and the wrap
// count of the other coordinate to within one (constants hoisted out of
// the loop); a pixel for which they are wrong falls outside [0, period)
// and is flagged like any guard band pixel, so both forms are exact.
template <bool Uniform>
inline std::int32_t Locate(const TRowConstants& K, double Fold0, double Other0, double X, double ChunkFolds,
                           double ChunkWraps) {
  const double A = Fold0 + X * K.FoldPerX;
  const double B = Other0 + X * K.OtherPerX;
  const double Folds = Uniform ? ChunkFolds : Floor(A * K.InvFoldPeriod);
  const double FA = A - Folds * K.FoldPeriod;
  const double FB = B + Folds * K.Stagger;
  const double RA = RoundHalfEven(FA);
  const double RB = RoundHalfEven(FB);
  bool Clear = (FA >= K.Guard) & (FA < K.FoldLimit) & (std::fabs(FA - RA) <= K.HalfLimit) &
               (std::fabs(FB - RB) <= K.HalfLimit);
  // The float fold leaves FA in [0, period), so RA wraps at most once.
  const double VA = RA - (RA >= K.FoldPeriod ? K.FoldPeriod : 0.0);
  double VB;
  if constexpr (Uniform) {
    VB = RB - ChunkWraps * K.WrapPeriod;
    VB += VB < 0 ? K.WrapPeriod : 0.0;
    VB -= VB >= K.WrapPeriod ? K.WrapPeriod : 0.0;
    Clear &= (VB >= 0) & (VB < K.WrapPeriod);
  } else {
    VB = RB - Floor(RB * K.InvWrapPeriod) * K.WrapPeriod;
    VB += VB < 0 ? K.WrapPeriod : 0.0;
    VB -= VB >= K.WrapPeriod ? K.WrapPeriod : 0.0;
  }
  // Unclear pixels give -1 without converting a value that may not fit.
  return static_cast<std::int32_t>((VA * K.FoldStride + VB * K.WrapStride + 1.0) * (Clear ? 1.0 : 0.0)) - 1;
}

#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
// Also compiled for AVX-512 and AVX2 machines, chosen at load time: eight
// or four pixels per instruction, with hardware gathers.
#define SKEWPAVE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define SKEWPAVE_VECTOR_CLONES
#endif

// Index[0, Count) for tile columns X0 .. X0 + Count - 1; return how many
// are -1 (in the guard band). One loop per form, each compiled in every
// vector clone.
SKEWPAVE_VECTOR_CLONES int LocateAnyChunk(const TRowConstants& K, double Fold0, double Other0, int X0, int Count,
                                          std::int32_t* __restrict Index) {
  int Unclear = 0;
  for (int I = 0; I < Count; ++I) {
    const std::int32_t At = Locate<false>(K, Fold0, Other0, static_cast<double>(X0 + I), 0, 0);
    Index[I] = At;
    Unclear += At < 0 ? 1 : 0;
  }
  return Unclear;
}

SKEWPAVE_VECTOR_CLONES int LocateUniformChunk(const TRowConstants& K, double Fold0, double Other0, int X0, int Count,
                                              double Folds, double Wraps, std::int32_t* __restrict Index) {
  int Unclear = 0;
  for (int I = 0; I < Count; ++I) {
    const std::int32_t At = Locate<true>(K, Fold0, Other0, static_cast<double>(X0 + I), Folds, Wraps);
    Index[I] = At;
    Unclear += At < 0 ? 1 : 0;
  }
  return Unclear;
}

// Fold count of tile column X, and the wrap count of its rounded other
// coordinate.
void CountsAt(const TRowConstants& K, double Fold0, double Other0, double X, double& Folds, double& Wraps) {
  const double A = Fold0 + X * K.FoldPerX;
  Folds = Floor(A * K.InvFoldPeriod);
  const double RB = RoundHalfEven(Other0 + X * K.OtherPerX + Folds * K.Stagger);
  Wraps = Floor(RB * K.InvWrapPeriod);
  const double VB = RB - Wraps * K.WrapPeriod;
  Wraps += VB < 0 ? -1.0 : VB >= K.WrapPeriod ? 1.0 : 0.0;
}

// Out[i] := Source[Index[i]]; guard band pixels get picture pixel 0 for now.
SKEWPAVE_VECTOR_CLONES void GatherChunk(const std::uint32_t* __restrict Source, const std::int32_t* __restrict Index,
                                        int Count, std::uint32_t* __restrict Out) {
  for (int I = 0; I < Count; ++I) Out[I] = Source[std::max(Index[I], 0)];
}

// Asks for the picture lines a chunk will read. Neighbouring tile pixels
// read picture lines that lie far apart, a pattern the hardware
// prefetchers do not follow; requested one chunk ahead they arrive in
// time. Every second pixel suffices, as a line holds sixteen pixels and
// rows of a shallow angle read runs of them, while steep ones reread the
// lines of the row above.
void PrefetchChunk([[maybe_unused]] const std::uint32_t* Source, [[maybe_unused]] const std::int32_t* Index,
                   [[maybe_unused]] int Count) {
#if defined(__GNUC__)
  for (int I = 0; I < Count; I += 2) __builtin_prefetch(Source + std::max(Index[I], 0));
#endif
}

// The tile is checked before the picture, as the literal renderer does.
TTileMap CheckedMap(const TTileType& TileType, const TPixelBuffer& Picture) {
  if (TileType.Width < 1 || TileType.Height < 1) throw std::invalid_argument("tile has no pixels");
  return TTileMap(TileType, Picture.Width(), Picture.Height());
}

}  // namespace

TTileRenderer::TTileRenderer(const TTileType& TileType, const TPixelBuffer& Picture)
    : Map(CheckedMap(TileType, Picture)),
      Source(Picture.Bits()),
      PictureWidth(Picture.Width()),
      TileWidth(TileType.Width),
      TileHeight(TileType.Height),
      TypeH(TileType.TypeH) {
  const long double S = Map.Sin(), C = Map.Cos();
  FoldPerY = TypeH ? C : -S;
  OtherPerY = TypeH ? -S : C;
  FoldPerX = static_cast<double>(TypeH ? S : C);
  OtherPerX = static_cast<double>(TypeH ? C : S);
  Stagger = static_cast<double>(Map.Stagger());
  FoldPeriod = TypeH ? Picture.Height() : Picture.Width();
  WrapPeriod = TypeH ? Picture.Width() : Picture.Height();
  InvFoldPeriod = 1.0 / FoldPeriod;
  InvWrapPeriod = 1.0 / WrapPeriod;

  // Error bounds, in pixels. Both coordinates of a tile point are at most
  // Extent in size, the float fold takes at most Folds steps, and no
  // coordinate on the way exceeds Reach. Against exact arithmetic on the
  // same sine, cosine and stagger, the double formulas (three products,
  // three sums and the row start rounded from extended precision) are off
  // by at most 7 double rounding units of Reach, and the literal steps by
  // one extended rounding unit of Reach per fold step plus three. A pixel
  // at least twice their sum from every fold boundary and every half-way
  // point therefore lies on the same side of each in both computations.
  const double Extent = static_cast<double>(TileWidth) + static_cast<double>(TileHeight);
  const double Folds = Extent / FoldPeriod + 2;
  const double Reach = Extent + Folds * std::fabs(Stagger) + FoldPeriod + WrapPeriod;
  const double DoubleUnit = std::numeric_limits<double>::epsilon() / 2;
  const double ExtendedUnit = static_cast<double>(std::numeric_limits<long double>::epsilon()) / 2;
  Guard = 2 * (7 * DoubleUnit + (Folds + 3) * ExtendedUnit) * Reach;
  Fast = std::isfinite(Reach) && Reach < CoordinateLimit && Guard < 0.25 &&
         Picture.PixelCount() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

int TTileRenderer::ThreadsFor(int Threads) const {
  int Wanted = Threads > 0 ? Threads : static_cast<int>(std::thread::hardware_concurrency());
  const std::size_t Pixels = static_cast<std::size_t>(TileWidth) * static_cast<std::size_t>(TileHeight);
  const std::size_t Worth = std::max<std::size_t>(1, Pixels / MinPixelsPerThread);
  Wanted = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(Wanted, 1)), Worth));
  return std::clamp(Wanted, 1, TileHeight);
}

std::size_t TTileRenderer::Render(TPixelBuffer& Tile, int Threads) const {
  if (!Tile.IsEmpty() && Tile.Bits() == Source)
    throw std::invalid_argument("the tile cannot be rendered into its own picture");
  Tile.SetSize(TileWidth, TileHeight);
  const int Count = ThreadsFor(Threads);
  if (Count == 1) return RenderRows(Tile, 0, TileHeight);

  std::vector<std::size_t> Exact(static_cast<std::size_t>(Count), 0);
  auto Band = [&](int I) {
    const int First = static_cast<int>(static_cast<long long>(TileHeight) * I / Count);
    const int Last = static_cast<int>(static_cast<long long>(TileHeight) * (I + 1) / Count);
    Exact[static_cast<std::size_t>(I)] = RenderRows(Tile, First, Last);
  };
  {
    std::vector<std::jthread> Workers;
    Workers.reserve(static_cast<std::size_t>(Count - 1));
    int Started = 1;
    for (; Started < Count; ++Started) {
      try {
        Workers.emplace_back(Band, Started);
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the rest is rendered here
      }
    }
    Band(0);
    for (int I = Started; I < Count; ++I) Band(I);
  }
  std::size_t Total = 0;
  for (std::size_t E : Exact) Total += E;
  return Total;
}

std::size_t TTileRenderer::RenderRows(TPixelBuffer& Tile, int First, int Last) const {
  return RenderBand(First, Last - First, Tile.Row(First));
}

std::size_t TTileRenderer::RenderBand(int FirstRow, int RowCount, std::uint32_t* Out) const {
  return RenderRect(0, FirstRow, TileWidth, RowCount, Out, static_cast<std::size_t>(TileWidth));
}

std::size_t TTileRenderer::RenderRect(int Left, int Top, int Width, int Height, std::uint32_t* Out,
                                      std::size_t Stride) const {
  // Software pipelined over the chunks in raster order: the picture
  // indices of a chunk are computed and their lines requested one chunk
  // before its pixels are copied, so the copy rarely waits for memory.
  struct TSpan {
    int Y = 0, X0 = 0, Count = 0, Unclear = 0;
    std::int32_t Indices[ChunkPixels];
  };
  TSpan Spans[2];
  int Pending = -1;
  std::size_t Exact = 0;
  const auto At = [&](const TSpan& Span) {
    return Out + static_cast<std::size_t>(Span.Y - Top) * Stride + static_cast<std::size_t>(Span.X0 - Left);
  };
  for (int Y = Top; Y < Top + Height; ++Y)
    for (int X0 = Left; X0 < Left + Width; X0 += ChunkPixels) {
      TSpan& Next = Spans[Pending == 0 ? 1 : 0];
      Next.Y = Y;
      Next.X0 = X0;
      Next.Count = std::min(ChunkPixels, Left + Width - X0);
      Next.Unclear = LocateSpan(Y, X0, Next.Count, Next.Indices);
      PrefetchChunk(Source, Next.Indices, Next.Count);
      if (Pending >= 0) {
        const TSpan& Ready = Spans[Pending];
        Exact += CopySpan(Ready.Y, Ready.X0, Ready.Count, Ready.Indices, Ready.Unclear, At(Ready));
      }
      Pending = Pending == 0 ? 1 : 0;
    }
  if (Pending >= 0) {
    const TSpan& Ready = Spans[Pending];
    Exact += CopySpan(Ready.Y, Ready.X0, Ready.Count, Ready.Indices, Ready.Unclear, At(Ready));
  }
  return Exact;
}

std::size_t TTileRenderer::RenderRow(int Y, std::uint32_t* Out) const {
  std::int32_t Indices[ChunkPixels];
  std::size_t Exact = 0;
  for (int X0 = 0; X0 < TileWidth; X0 += ChunkPixels) {
    const int Count = std::min(ChunkPixels, TileWidth - X0);
    const int Unclear = LocateSpan(Y, X0, Count, Indices);
    Exact += CopySpan(Y, X0, Count, Indices, Unclear, Out + X0);
  }
  return Exact;
}

int TTileRenderer::LocateSpan(int Y, int X0, int Count, std::int32_t* Indices) const {
  if (!Fast) {
    std::fill(Indices, Indices + Count, -1);
    return Count;
  }
  const double PW = PictureWidth;
  const TRowConstants K{FoldPerX,
                        OtherPerX,
                        Stagger,
                        FoldPeriod,
                        WrapPeriod,
                        InvFoldPeriod,
                        InvWrapPeriod,
                        Guard,
                        FoldPeriod - Guard,
                        0.5 - Guard,
                        TypeH ? PW : 1.0,
                        TypeH ? 1.0 : PW};
  const double Fold0 = static_cast<double>(Y * FoldPerY), Other0 = static_cast<double>(Y * OtherPerY);
  // Folds change rarely along a row of a large tile, and wraps at most
  // once a chunk: most chunks take their counts from their two ends.
  double FirstFolds = 0, FirstWraps = 0, LastFolds = 0, LastWraps = 0;
  CountsAt(K, Fold0, Other0, X0, FirstFolds, FirstWraps);
  CountsAt(K, Fold0, Other0, X0 + Count - 1, LastFolds, LastWraps);
  if (FirstFolds == LastFolds && std::fabs(FirstWraps - LastWraps) <= 1)
    return LocateUniformChunk(K, Fold0, Other0, X0, Count, FirstFolds, FirstWraps, Indices);
  return LocateAnyChunk(K, Fold0, Other0, X0, Count, Indices);
}

std::size_t TTileRenderer::CopySpan(int Y, int X0, int Count, const std::int32_t* Indices, int Unclear,
                                    std::uint32_t* Out) const {
  GatherChunk(Source, Indices, Count, Out);
  if (Unclear == 0) return 0;
  for (int I = 0; I < Count; ++I) {
    if (Indices[I] >= 0) continue;
    int U = 0, V = 0;
    Map.PixelOf(X0 + I, Y, U, V);
    Out[I] = Source[static_cast<std::size_t>(V) * static_cast<std::size_t>(PictureWidth) + static_cast<std::size_t>(U)];
  }
  return static_cast<std::size_t>(Unclear);
}

}  // namespace skewpave
