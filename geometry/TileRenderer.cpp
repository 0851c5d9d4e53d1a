#include "TileRenderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "ParallelBands.h"
#include "VectorClones.h"
#include "Cores.h"

namespace skewpave {

namespace {

#if defined(__GNUC__)
#define AlwaysInline __attribute__((always_inline)) inline
#else
#define AlwaysInline inline
#endif

// A run of pixels along a row or a column is located in chunks of at most
// this many: picture indices for a whole chunk, then the copy, then the
// guard band pixels if it has any.
constexpr int ChunkPixels = 512;
static_assert(TTileRenderer::BlockWidth <= ChunkPixels && TTileRenderer::BlockHeight <= ChunkPixels);
// A run's picture lines are requested this many runs before its pixels
// are copied: one run's work is too short to hide the memory latency
// when a run touches a hundred picture rows or more.
constexpr int PipelineDepth = 2;
// Column runs pay for their transposition; they win once tile rows cross
// picture rows this many times faster than tile columns do (a slope of
// about 76 degrees). Row runs that cross a picture row at every pixel
// still share their lines with the runs below them.
constexpr long double SteepSlope = 4.0L;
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

// What one run of pixels needs, in the fold coordinate (period
// FoldPeriod) and the other coordinate (shifted by Stagger per fold,
// wrapped by WrapPeriod). Along a row the position is the tile column,
// along a column the tile row.
struct TRunConstants {
  double FoldStep;   // fold coordinate per pixel along the run
  double OtherStep;  // other coordinate per pixel along the run
  double Stagger;
  double FoldPeriod;
  double WrapPeriod;
  double InvFoldPeriod;
  double InvWrapPeriod;
  double Guard;       // fold coordinate must be at least this ...
  double FoldLimit;   // ... and below this (FoldPeriod - Guard)
  double HalfLimit;   // distance to the nearest integer at most 0.5 - Guard
  double FoldStride;  // picture index step per unit of the fold coordinate
  double WrapStride;  // and of the other coordinate
  double FoldInside;  // the picture's own extent in the fold coordinate, the gap beyond
  double WrapInside;  // and in the other coordinate
};

// Picture index of the pixel at position T of a run whose coordinates at
// position 0 are Fold0 and Other0, or Unsettled when the pixel lies in the
// guard band and must be settled by the literal steps.
// With Uniform the fold count is given for the whole chunk, and the wrap
// count of the other coordinate to within one (constants hoisted out of
// the loop); a pixel for which they are wrong falls outside [0, period)
// and is flagged like any guard band pixel, so both forms are exact.
// With Gapped the periods are those of the picture padded by the gap, and
// a settled pixel in the padding (beyond FoldInside or WrapInside) is
// InGap.
constexpr std::int32_t Unsettled = -1;
constexpr std::int32_t InGap = -2;
static_assert(Unsettled == -1 && InGap == -2, "Locate codes a pixel as its index less one or two");

template <bool Uniform, bool Gapped>
inline std::int32_t Locate(const TRunConstants& K, double Fold0, double Other0, double T, double ChunkFolds,
                           double ChunkWraps) {
  const double A = Fold0 + T * K.FoldStep;
  const double B = Other0 + T * K.OtherStep;
  const double Folds = Uniform ? ChunkFolds : Floor(A * K.InvFoldPeriod);
  const double FA = A - Folds * K.FoldPeriod;
  const double FB = B + Folds * K.Stagger;
  const double RA = RoundHalfEven(FA);
  const double RB = RoundHalfEven(FB);
  bool Clear =
      (FA >= K.Guard) & (FA < K.FoldLimit) & (std::fabs(FA - RA) <= K.HalfLimit) & (std::fabs(FB - RB) <= K.HalfLimit);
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
  // Unclear pixels give Unsettled without converting a value that may not fit.
  if constexpr (Gapped) {
    const bool Inside = (VA < K.FoldInside) & (VB < K.WrapInside);
    const double Code =
        (VA * K.FoldStride + VB * K.WrapStride + 2.0) * ((Clear & Inside) ? 1.0 : 0.0) + (Clear ? 0.0 : 1.0);
    return static_cast<std::int32_t>(Code) + InGap;
  } else {
    return static_cast<std::int32_t>((VA * K.FoldStride + VB * K.WrapStride + 1.0) * (Clear ? 1.0 : 0.0)) + Unsettled;
  }
}

// Index[0, Count) for positions T0 .. T0 + Count - 1 of a run; return how
// many are Unsettled (in the guard band). One loop per form, each compiled
// in every vector clone, with and without a gap. The loops run on to a
// multiple of sixteen pixels (Index has room for Padding more than a
// chunk) and count only the first Count: a short run then needs no scalar
// tail, which would cost more than the run.
constexpr int Padding = 16;
static_assert(ChunkPixels % Padding == 0);

// The loop of both chunk forms, with and without a gap, written out in the
// cloned functions themselves: GCC leaves it unvectorised when it comes
// from a helper inlined into a clone, and Clang clones no templates.
#define SKEWPAVE_LOCATE_LOOP(Uniform, Gapped)                                                                     \
  for (int I = 0; I < Padded; ++I) {                                                                              \
    const std::int32_t At = Locate<Uniform, Gapped>(K, Fold0, Other0, static_cast<double>(T0 + I), Folds, Wraps); \
    Index[I] = At;                                                                                                \
    Unclear += At == Unsettled && I < Count ? 1 : 0;                                                              \
  }

SKEWPAVE_VECTOR_CLONES int LocateAnyChunk(const TRunConstants& K, double Fold0, double Other0, int T0, int Count,
                                          bool Gapped, std::int32_t* __restrict Index) {
  int Unclear = 0;
  const int Padded = (Count + Padding - 1) / Padding * Padding;
  const double Folds = 0, Wraps = 0;
  if (Gapped) {
    SKEWPAVE_LOCATE_LOOP(false, true)
  } else {
    SKEWPAVE_LOCATE_LOOP(false, false)
  }
  return Unclear;
}

SKEWPAVE_VECTOR_CLONES int LocateUniformChunk(const TRunConstants& K, double Fold0, double Other0, int T0, int Count,
                                              double Folds, double Wraps, bool Gapped, std::int32_t* __restrict Index) {
  int Unclear = 0;
  const int Padded = (Count + Padding - 1) / Padding * Padding;
  if (Gapped) {
    SKEWPAVE_LOCATE_LOOP(true, true)
  } else {
    SKEWPAVE_LOCATE_LOOP(true, false)
  }
  return Unclear;
}

#undef SKEWPAVE_LOCATE_LOOP

// Fold count at position T of a run.
double FoldsAt(const TRunConstants& K, double Fold0, double T) {
  return Floor((Fold0 + T * K.FoldStep) * K.InvFoldPeriod);
}

// Fold count at position T of a run, and the wrap count of its rounded
// other coordinate.
void CountsAt(const TRunConstants& K, double Fold0, double Other0, double T, double& Folds, double& Wraps) {
  Folds = FoldsAt(K, Fold0, T);
  const double RB = RoundHalfEven(Other0 + T * K.OtherStep + Folds * K.Stagger);
  Wraps = Floor(RB * K.InvWrapPeriod);
  const double VB = RB - Wraps * K.WrapPeriod;
  Wraps += VB < 0 ? -1.0 : VB >= K.WrapPeriod ? 1.0 : 0.0;
}

// Out[i] := Source[Index[i]], or Colour for a pixel in the gap; guard
// band pixels get picture pixel 0 (or Colour) for now. The loops are
// inlined into each vector clone of the overloads below, one for each
// width of pixel.
template <typename TPixel>
AlwaysInline void Gather(const TPixel* __restrict Source, const std::int32_t* __restrict Index, int Count, bool Gapped,
                         TPixel Colour, TPixel* __restrict Out) {
  if (!Gapped) {
    for (int I = 0; I < Count; ++I) Out[I] = Source[std::max(Index[I], 0)];
    return;
  }
  for (int I = 0; I < Count; ++I) {
    const TPixel Pixel = Source[std::max(Index[I], 0)];
    Out[I] = Index[I] < 0 ? Colour : Pixel;
  }
}

SKEWPAVE_VECTOR_CLONES void GatherChunk(const std::uint32_t* __restrict Source, const std::int32_t* __restrict Index,
                                        int Count, bool Gapped, std::uint32_t Colour, std::uint32_t* __restrict Out) {
  Gather(Source, Index, Count, Gapped, Colour, Out);
}

SKEWPAVE_VECTOR_CLONES void GatherChunk(const std::uint64_t* __restrict Source, const std::int32_t* __restrict Index,
                                        int Count, bool Gapped, std::uint64_t Colour, std::uint64_t* __restrict Out) {
  Gather(Source, Index, Count, Gapped, Colour, Out);
}

constexpr int SquareSide = 8;

#if defined(__GNUC__)
// The 8 x 8 square whose columns start at From[0], From[Run], ... (eight
// pixels apart going down each), written as rows to To[0], To[Stride], ...
template <typename TPixel>
AlwaysInline void TransposeSquare(const TPixel* From, std::size_t Run, TPixel* To, std::size_t Stride) {
  // Eight pixels: one row of the square.
  typedef TPixel TEight __attribute__((vector_size(8 * sizeof(TPixel))));
  TEight C[8], P[8], Q[8];
  for (std::size_t I = 0; I < 8; ++I) std::memcpy(&C[I], From + I * Run, sizeof(TEight));
  for (int I = 0; I < 8; I += 2) {
    P[I] = __builtin_shufflevector(C[I], C[I + 1], 0, 8, 2, 10, 4, 12, 6, 14);
    P[I + 1] = __builtin_shufflevector(C[I], C[I + 1], 1, 9, 3, 11, 5, 13, 7, 15);
  }
  for (int I = 0; I < 8; I += 4)
    for (int J = 0; J < 2; ++J) {
      Q[I + J] = __builtin_shufflevector(P[I + J], P[I + J + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      Q[I + J + 2] = __builtin_shufflevector(P[I + J], P[I + J + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    }
  // Q[R] holds row R of the first four columns beside row R + 4 of them,
  // Q[R + 4] the same of the last four.
  for (std::size_t R = 0; R < 4; ++R) {
    const TEight Low = __builtin_shufflevector(Q[R], Q[R + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    const TEight High = __builtin_shufflevector(Q[R], Q[R + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    std::memcpy(To + R * Stride, &Low, sizeof(TEight));
    std::memcpy(To + (R + 4) * Stride, &High, sizeof(TEight));
  }
}
#else
template <typename TPixel>
inline void TransposeSquare(const TPixel* From, std::size_t Run, TPixel* To, std::size_t Stride) {
  for (std::size_t R = 0; R < 8; ++R)
    for (std::size_t C = 0; C < 8; ++C) To[R * Stride + C] = From[C * Run + R];
}
#endif

// Writes rows First .. Last - 1 of Count columns, column C held at
// Columns[C * Run], to Out[R * Stride + C], eight rows at a time left to
// right in transposed squares, so that each row is written in one sweep.
// Inlined into each vector clone of the overloads below.
template <typename TPixel>
AlwaysInline void WriteSquares(const TPixel* __restrict Columns, std::size_t Run, int Count, int First, int Last,
                               TPixel* __restrict Out, std::size_t Stride) {
  const auto Cell = [&](int R, int C) -> TPixel& {
    return Out[static_cast<std::size_t>(R) * Stride + static_cast<std::size_t>(C)];
  };
  const auto Column = [&](int C) { return Columns + static_cast<std::size_t>(C) * Run; };
  int R0 = First;
  for (; R0 + SquareSide <= Last; R0 += SquareSide) {
    int C0 = 0;
    for (; C0 + SquareSide <= Count; C0 += SquareSide) TransposeSquare(Column(C0) + R0, Run, &Cell(R0, C0), Stride);
    for (int R = R0; R < R0 + SquareSide; ++R)
      for (int C = C0; C < Count; ++C) Cell(R, C) = Column(C)[R];
  }
  for (int R = R0; R < Last; ++R)
    for (int C = 0; C < Count; ++C) Cell(R, C) = Column(C)[R];
}

SKEWPAVE_VECTOR_CLONES void WriteColumns(const std::uint32_t* __restrict Columns, std::size_t Run, int Count, int First,
                                         int Last, std::uint32_t* __restrict Out, std::size_t Stride) {
  WriteSquares(Columns, Run, Count, First, Last, Out, Stride);
}

SKEWPAVE_VECTOR_CLONES void WriteColumns(const std::uint64_t* __restrict Columns, std::size_t Run, int Count, int First,
                                         int Last, std::uint64_t* __restrict Out, std::size_t Stride) {
  WriteSquares(Columns, Run, Count, First, Last, Out, Stride);
}

// Asks for the lines of Count pixels of rows First .. Last - 1 of Out, to
// be written.
template <typename TPixel>
void PrefetchRows([[maybe_unused]] TPixel* Out, [[maybe_unused]] std::size_t Stride, [[maybe_unused]] int First,
                  [[maybe_unused]] int Last, [[maybe_unused]] int Count) {
#if defined(__GNUC__)
  constexpr int LinePixels = static_cast<int>(64 / sizeof(TPixel));
  for (int R = First; R < Last; ++R) {
    TPixel* Row = Out + static_cast<std::size_t>(R) * Stride;
    for (int C = 0; C < Count; C += LinePixels) __builtin_prefetch(Row + C, 1);
    __builtin_prefetch(Row + Count - 1, 1);
  }
#endif
}

// Asks for the picture lines a run will read, every Step-th pixel. A run
// crosses up to a few hundred picture rows, more streams than the
// hardware prefetchers follow; requested PipelineDepth runs ahead the
// lines arrive in time.
template <typename TPixel>
void PrefetchChunk([[maybe_unused]] const TPixel* Source, [[maybe_unused]] const std::int32_t* Index,
                   [[maybe_unused]] int Count, [[maybe_unused]] int Step) {
#if defined(__GNUC__)
  for (int I = 0; I < Count; I += Step) __builtin_prefetch(Source + std::max(Index[I], 0));
#endif
}

// The prefetch step of a run whose picture position moves by (DU, DV)
// per pixel: about one request per picture line it enters, as a line
// holds LinePixels pixels of one picture row (sixteen, or eight wide
// ones). The runs beside it read most of the lines a step skips.
int PrefetchStep(long double DU, long double DV, int LinePixels) {
  const double Lines = static_cast<double>(std::fabs(DV) + std::fabs(DU) / LinePixels);
  return std::clamp(static_cast<int>(1 / Lines), 1, 8);
}

// How many runs in a row share one request for their lines, for runs
// whose picture row changes by DV per pixel. Where a run crosses a
// picture row the next run crosses it 1 / DV pixels further along, so a
// line serves about 16 DV runs. Where that is eight or more, lines asked
// for with every other run are still read by the run between, and at
// least one run after the request; fewer requests then leave the load
// ports to the copy.
int PrefetchSpan(long double DV) { return std::clamp(static_cast<int>(std::fabs(DV) * 4), 1, PipelineDepth); }

// The tile is checked before the picture, as the literal renderer does;
// the map is that of the picture padded by the gap.
TTileMap CheckedMap(const TTileType& TileType, const TPixelBuffer& Picture, TMapKind Kind, const TGap& Gap) {
  if (TileType.Width < 1 || TileType.Height < 1) throw std::invalid_argument("tile has no pixels");
  if (Picture.IsEmpty()) throw std::invalid_argument("picture has no pixels");
  return TTileMap(TileType, Gap.PaddedWidth(Picture.Width()), Gap.PaddedHeight(Picture.Height()), Kind);
}

}  // namespace

TTileRenderer::TTileRenderer(const TTileType& TileType, const TPixelBuffer& Picture, TWalk WalkOrder)
    : TTileRenderer(TileType, Picture, TMapKind::Literal, WalkOrder) {}

TTileRenderer::TTileRenderer(const TTileType& TileType, const TPixelBuffer& Picture, TMapKind Kind, TWalk WalkOrder)
    : TTileRenderer(TileType, Picture, Kind, TGap{}, WalkOrder) {}

TTileRenderer::TTileRenderer(const TTileType& TileType, const TPixelBuffer& Picture, TMapKind Kind, const TGap& Gap,
                             TWalk WalkOrder)
    : Map(CheckedMap(TileType, Picture, Kind, Gap)),
      Source(Picture.Bytes()),
      IsWide(Picture.Wide()),
      PictureWidth(Picture.Width()),
      PictureHeight(Picture.Height()),
      Gapped(!Gap.IsEmpty()),
      GapColour(Gap.Colour),
      NarrowGapColour(Gap.NarrowColour()),
      TileWidth(TileType.Width),
      TileHeight(TileType.Height),
      TypeH(TileType.TypeH),
      Walk(WalkOrder) {
  // Where one step along a tile row and down a tile column takes the
  // plane point: (cos, sin) and (-sin, cos) for the literal map.
  const TPlanePoint AlongRow = Map.StepX(), DownColumn = Map.StepY();
  FoldPerX = TypeH ? AlongRow.Y : AlongRow.X;
  OtherPerX = TypeH ? AlongRow.X : AlongRow.Y;
  FoldPerY = TypeH ? DownColumn.Y : DownColumn.X;
  OtherPerY = TypeH ? DownColumn.X : DownColumn.Y;
  // Along a tile row the picture row changes by AlongRow.Y per pixel,
  // down a tile column by DownColumn.Y.
  Steep = std::fabs(AlongRow.Y) > std::fabs(DownColumn.Y) * SteepSlope;
  const int LinePixels = IsWide ? 8 : 16;
  RowStep = PrefetchStep(AlongRow.X, AlongRow.Y, LinePixels);
  ColumnStep = PrefetchStep(DownColumn.X, DownColumn.Y, LinePixels);
  RowSpan = PrefetchSpan(AlongRow.Y);
  ColumnSpan = PrefetchSpan(DownColumn.Y);
  Stagger = static_cast<double>(Map.Stagger());
  const int PaddedWidth = Gap.PaddedWidth(PictureWidth), PaddedHeight = Gap.PaddedHeight(PictureHeight);
  FoldPeriod = TypeH ? PaddedHeight : PaddedWidth;
  WrapPeriod = TypeH ? PaddedWidth : PaddedHeight;
  FoldInside = TypeH ? PictureHeight : PictureWidth;
  WrapInside = TypeH ? PictureWidth : PictureHeight;
  InvFoldPeriod = 1.0 / FoldPeriod;
  InvWrapPeriod = 1.0 / WrapPeriod;

  // Error bounds, in pixels. Both coordinates of a tile point are at most
  // Extent in size, the float fold takes at most Folds steps, and no
  // coordinate on the way exceeds Reach. Against exact arithmetic on the
  // same steps and stagger, the double formulas (three products, three
  // sums and the start of the row or column rounded from extended
  // precision; rows and columns are alike with x and y swapped) are off
  // by at most 7 double rounding units of Reach, and the literal steps by
  // one extended rounding unit of Reach per fold step plus three, plus
  // four for the seamless map's correction and for its steps rounded
  // apart from the turn. A pixel at least twice their sum from every fold
  // boundary and every half-way point therefore lies on the same side of
  // each in both computations.
  const long double Largest = std::max({1.0L, std::fabs(AlongRow.X), std::fabs(AlongRow.Y), std::fabs(DownColumn.X),
                                        std::fabs(DownColumn.Y)});
  const double Extent = static_cast<double>(Largest * (static_cast<long double>(TileWidth) + TileHeight));
  const double Folds = Extent / FoldPeriod + 2;
  const double Reach = Extent + Folds * std::fabs(Stagger) + FoldPeriod + WrapPeriod;
  const double DoubleUnit = std::numeric_limits<double>::epsilon() / 2;
  const double ExtendedUnit = static_cast<double>(std::numeric_limits<long double>::epsilon()) / 2;
  const double Correction = Map.Kind() == TMapKind::Seamless ? 4 : 0;
  Guard = 2 * (7 * DoubleUnit + (Folds + 3 + Correction) * ExtendedUnit) * Reach;
  // Locate codes an index as index + 1, or + 2 with a gap, in an int32.
  const std::size_t Coded = Picture.PixelCount() + (Gapped ? 1 : 0);
  Fast = std::isfinite(Reach) && Reach < CoordinateLimit && Guard < 0.25 &&
         Coded <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

int TTileRenderer::ThreadsFor(int Threads) const {
  int Wanted = Threads > 0 ? Threads : TCores::Usable();
  const std::size_t Pixels = static_cast<std::size_t>(TileWidth) * static_cast<std::size_t>(TileHeight);
  const std::size_t Worth = std::max<std::size_t>(1, Pixels / MinPixelsPerThread);
  Wanted = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(Wanted, 1)), Worth));
  return std::clamp(Wanted, 1, TileHeight);
}

std::size_t TTileRenderer::Render(TPixelBuffer& Tile, int Threads) const {
  if (!Tile.IsEmpty() && Tile.Bytes() == Source)
    throw std::invalid_argument("the tile cannot be rendered into its own picture");
  Tile.SetSize(TileWidth, TileHeight, IsWide);
  const int Count = ThreadsFor(Threads);
  if (Count == 1) return RenderRows(Tile, 0, TileHeight);

  std::vector<std::size_t> Exact(static_cast<std::size_t>(Count), 0);
  RunBands(Count, [&](int I) {
    const int First = static_cast<int>(static_cast<long long>(TileHeight) * I / Count);
    const int Last = static_cast<int>(static_cast<long long>(TileHeight) * (I + 1) / Count);
    Exact[static_cast<std::size_t>(I)] = RenderRows(Tile, First, Last);
  });
  std::size_t Total = 0;
  for (std::size_t E : Exact) Total += E;
  return Total;
}

std::size_t TTileRenderer::RenderRows(TPixelBuffer& Tile, int First, int Last) const {
  const std::size_t Stride = static_cast<std::size_t>(TileWidth);
  if (IsWide) return RenderRectOf(0, First, TileWidth, Last - First, Tile.WideRow(First), Stride);
  return RenderRectOf(0, First, TileWidth, Last - First, Tile.Row(First), Stride);
}

template <typename TPixel>
void TTileRenderer::CheckPixel() const {
  if (IsWide != (sizeof(TPixel) == sizeof(std::uint64_t)))
    throw std::logic_error(IsWide ? "a wide picture renders into 64-bit pixels"
                                  : "a 32-bit picture renders into 32-bit pixels");
}

std::size_t TTileRenderer::RenderBand(int FirstRow, int RowCount, std::uint32_t* Out) const {
  return RenderRect(0, FirstRow, TileWidth, RowCount, Out, static_cast<std::size_t>(TileWidth));
}

std::size_t TTileRenderer::RenderBand(int FirstRow, int RowCount, std::uint64_t* Out) const {
  return RenderRect(0, FirstRow, TileWidth, RowCount, Out, static_cast<std::size_t>(TileWidth));
}

std::size_t TTileRenderer::RenderRect(int Left, int Top, int Width, int Height, std::uint32_t* Out,
                                      std::size_t Stride) const {
  CheckPixel<std::uint32_t>();
  return RenderRectOf(Left, Top, Width, Height, Out, Stride);
}

std::size_t TTileRenderer::RenderRect(int Left, int Top, int Width, int Height, std::uint64_t* Out,
                                      std::size_t Stride) const {
  CheckPixel<std::uint64_t>();
  return RenderRectOf(Left, Top, Width, Height, Out, Stride);
}

std::size_t TTileRenderer::RenderRow(int Y, std::uint32_t* Out) const {
  CheckPixel<std::uint32_t>();
  return RenderRowOf(Y, Out);
}

std::size_t TTileRenderer::RenderRow(int Y, std::uint64_t* Out) const {
  CheckPixel<std::uint64_t>();
  return RenderRowOf(Y, Out);
}

template <typename TPixel>
std::size_t TTileRenderer::RenderRectOf(int Left, int Top, int Width, int Height, TPixel* Out,
                                        std::size_t Stride) const {
  // Software pipelined over the runs: a run's picture indices are
  // computed and its lines requested PipelineDepth runs before its pixels
  // are copied.
  struct TLocated {
    TRun Run;
    int Unclear = 0;
    std::int32_t Indices[ChunkPixels + Padding];
  };
  TLocated Ring[PipelineDepth + 1];
  int Located = 0, Copied = 0;
  TCounts Guess;
  std::size_t Exact = 0;
  const bool ByColumns = Walk == TWalk::ColumnBlocks || (Walk == TWalk::Blocks && Steep);

  // Column runs land side by side in one half of Scratch, BlockColumns of
  // them; while the next block fills the other half, the last one is
  // written out row by row in step, which spreads the writes to the tile
  // over the reads of the picture.
  const int HalfColumns = std::min(Width, BlockColumns);
  const std::size_t ColumnStride = static_cast<std::size_t>(std::min(Height, BlockHeight));
  const std::size_t HalfPixels = static_cast<std::size_t>(HalfColumns) * ColumnStride;
  std::unique_ptr<TPixel[]> Scratch;
  if (ByColumns) Scratch = std::make_unique_for_overwrite<TPixel[]>(2 * HalfPixels);
  struct TBlock {
    const TPixel* Columns = nullptr;
    int Count = 0, Rows = 0, Written = 0, Requested = 0;
    TPixel* To = nullptr;
  } Back;
  const auto* Pixels = static_cast<const TPixel*>(Source);
  // Writes the block out to row UpTo, in squares, and asks for its lines
  // a square's rows ahead, a row or so per run rather than all at once.
  const auto WriteBack = [&](int UpTo) {
    while (Back.Written < UpTo) {
      const int Next = std::min(Back.Rows, Back.Written + SquareSide);
      WriteColumns(Back.Columns, ColumnStride, Back.Count, Back.Written, Next, Back.To, Stride);
      Back.Written = Next;
    }
    const int Ahead = std::min(Back.Rows, UpTo + SquareSide + 1);
    if (Back.Requested < Ahead) PrefetchRows(Back.To, Stride, Back.Requested, Ahead, Back.Count);
    Back.Requested = std::max(Back.Requested, Ahead);
  };
  const auto Copy = [&](const TLocated& L) {
    const TRun& R = L.Run;
    if (!R.Down) {
      TPixel* To = Out + static_cast<std::size_t>(R.Line - Top) * Stride + static_cast<std::size_t>(R.Start - Left);
      Exact += CopyRun(R, L.Indices, L.Unclear, To);
      return;
    }
    const int Offset = R.Line - Left, Slot = Offset % BlockColumns;
    TPixel* Half = Scratch.get() + static_cast<std::size_t>(Offset / BlockColumns % 2) * HalfPixels;
    Exact += CopyRun(R, L.Indices, L.Unclear, Half + static_cast<std::size_t>(Slot) * ColumnStride);
    WriteBack(static_cast<int>(static_cast<long long>(Slot + 1) * Back.Rows / BlockColumns));
    const bool LastColumn = R.Line == Left + Width - 1;
    if (Slot == BlockColumns - 1 || LastColumn) {
      WriteBack(Back.Rows);
      Back = TBlock{};
      Back.Columns = Half;
      Back.Count = Slot + 1;
      Back.Rows = R.Count;
      Back.To = Out + static_cast<std::size_t>(R.Start - Top) * Stride + static_cast<std::size_t>(Offset - Slot);
      WriteBack(LastColumn ? Back.Rows : 0);
    }
  };
  // Run Q of a block asks for its lines if Q is a multiple of the span;
  // the walk row after row passes 0, so each of its runs asks.
  const auto Visit = [&](bool Down, int Line, int Start, int Count, int Q) {
    TLocated& Next = Ring[Located++ % (PipelineDepth + 1)];
    Next.Run = TRun{Down, Line, Start, Count};
    Next.Unclear = LocateRun(Next.Run, Next.Indices, Guess);
    if (Q % (Down ? ColumnSpan : RowSpan) == 0) PrefetchChunk(Pixels, Next.Indices, Count, Down ? ColumnStep : RowStep);
    if (Located - Copied > PipelineDepth) Copy(Ring[Copied++ % (PipelineDepth + 1)]);
  };
  // Start of the I-th of Parts nearly equal pieces of Length from First.
  const auto Piece = [](int First, int Length, int Parts, int I) {
    return First + static_cast<int>(static_cast<long long>(Length) * I / Parts);
  };

  if (Walk == TWalk::Rows) {
    for (int Y = Top; Y < Top + Height; ++Y)
      for (int X0 = Left; X0 < Left + Width; X0 += ChunkPixels)
        Visit(false, Y, X0, std::min(ChunkPixels, Left + Width - X0), 0);
  } else if (!ByColumns) {
    // Down each column of blocks of a band of rows, then the next column.
    const int Parts = (Width + BlockWidth - 1) / BlockWidth;
    for (int BandTop = Top; BandTop < Top + Height; BandTop += BlockRows) {
      const int BandEnd = std::min(Top + Height, BandTop + BlockRows);
      for (int P = 0; P < Parts; ++P) {
        const int X0 = Piece(Left, Width, Parts, P), X1 = Piece(Left, Width, Parts, P + 1);
        for (int Y = BandTop; Y < BandEnd; ++Y) Visit(false, Y, X0, X1 - X0, Y - BandTop);
      }
    }
  } else {
    // Across each band of rows, column by column.
    const int Parts = (Height + BlockHeight - 1) / BlockHeight;
    for (int P = 0; P < Parts; ++P) {
      const int Y0 = Piece(Top, Height, Parts, P), Y1 = Piece(Top, Height, Parts, P + 1);
      for (int X = Left; X < Left + Width; ++X) Visit(true, X, Y0, Y1 - Y0, X - Left);
    }
  }
  while (Copied < Located) Copy(Ring[Copied++ % (PipelineDepth + 1)]);
  return Exact;
}

template <typename TPixel>
std::size_t TTileRenderer::RenderRowOf(int Y, TPixel* Out) const {
  std::int32_t Indices[ChunkPixels + Padding];
  TCounts Guess;
  std::size_t Exact = 0;
  for (int X0 = 0; X0 < TileWidth; X0 += ChunkPixels) {
    const TRun Run{false, Y, X0, std::min(ChunkPixels, TileWidth - X0)};
    const int Unclear = LocateRun(Run, Indices, Guess);
    Exact += CopyRun(Run, Indices, Unclear, Out + X0);
  }
  return Exact;
}

int TTileRenderer::LocateRun(const TRun& Run, std::int32_t* Indices, TCounts& Guess) const {
  if (!Fast) {
    std::fill(Indices, Indices + Run.Count, -1);
    return Run.Count;
  }
  const double PW = PictureWidth;
  const TRunConstants K{static_cast<double>(Run.Down ? FoldPerY : FoldPerX),
                        static_cast<double>(Run.Down ? OtherPerY : OtherPerX),
                        Stagger,
                        FoldPeriod,
                        WrapPeriod,
                        InvFoldPeriod,
                        InvWrapPeriod,
                        Guard,
                        FoldPeriod - Guard,
                        0.5 - Guard,
                        TypeH ? PW : 1.0,
                        TypeH ? 1.0 : PW,
                        FoldInside,
                        WrapInside};
  const double Fold0 = static_cast<double>(Run.Line * (Run.Down ? FoldPerX : FoldPerY));
  const double Other0 = static_cast<double>(Run.Line * (Run.Down ? OtherPerX : OtherPerY));
  const int Last = Run.Start + Run.Count - 1;
  const double FirstFolds = FoldsAt(K, Fold0, Run.Start), LastFolds = FoldsAt(K, Fold0, Last);
  // A run beside the last one mostly has its counts. Wrong counts only
  // flag pixels, so a run located with them without a flag is settled.
  if (Guess.Known && FirstFolds == Guess.Folds && LastFolds == FirstFolds) {
    const int Unclear =
        LocateUniformChunk(K, Fold0, Other0, Run.Start, Run.Count, Guess.Folds, Guess.Wraps, Gapped, Indices);
    if (Unclear == 0) return 0;
  }
  // Wraps change at most once a chunk: a piece within one fold takes its
  // counts from its two ends.
  const auto Piece = [&](int Start, int Count, std::int32_t* Index) {
    double StartFolds = 0, StartWraps = 0, EndFolds = 0, EndWraps = 0;
    CountsAt(K, Fold0, Other0, Start, StartFolds, StartWraps);
    CountsAt(K, Fold0, Other0, Start + Count - 1, EndFolds, EndWraps);
    if (Start == Run.Start) Guess = TCounts{StartFolds, StartWraps, true};
    if (StartFolds == EndFolds && std::fabs(StartWraps - EndWraps) <= 1)
      return LocateUniformChunk(K, Fold0, Other0, Start, Count, StartFolds, StartWraps, Gapped, Index);
    return LocateAnyChunk(K, Fold0, Other0, Start, Count, Gapped, Index);
  };
  if (std::fabs(LastFolds - FirstFolds) != 1) return Piece(Run.Start, Run.Count, Indices);
  // A run that crosses one fold boundary, as a steep run across a
  // picture often does, is located as the two pieces on either side; the
  // few pixels that rounding puts on the wrong side are flagged.
  const double Edge = std::max(FirstFolds, LastFolds) * K.FoldPeriod;
  const double Cross = std::ceil((Edge - Fold0) / K.FoldStep);
  const int Split = static_cast<int>(std::clamp(Cross, Run.Start + 1.0, static_cast<double>(Last)));
  const int Before = Split - Run.Start;
  // In this order: the first piece's padding runs into the second.
  const int Unclear = Piece(Run.Start, Before, Indices);
  return Unclear + Piece(Split, Run.Count - Before, Indices + Before);
}

template <typename TPixel>
std::size_t TTileRenderer::CopyRun(const TRun& Run, const std::int32_t* Indices, int Unclear, TPixel* Out) const {
  const auto* Pixels = static_cast<const TPixel*>(Source);
  TPixel Colour = 0;
  if constexpr (sizeof(TPixel) == sizeof(std::uint64_t))
    Colour = GapColour;
  else
    Colour = NarrowGapColour;
  GatherChunk(Pixels, Indices, Run.Count, Gapped, Colour, Out);
  if (Unclear == 0) return 0;
  for (int I = 0; I < Run.Count; ++I) {
    if (Indices[I] != Unsettled) continue;
    int U = 0, V = 0;
    Map.PixelOf(Run.Down ? Run.Line : Run.Start + I, Run.Down ? Run.Start + I : Run.Line, U, V);
    Out[I] = U >= PictureWidth || V >= PictureHeight
                 ? Colour
                 : Pixels[static_cast<std::size_t>(V) * static_cast<std::size_t>(PictureWidth) +
                          static_cast<std::size_t>(U)];
  }
  return static_cast<std::size_t>(Unclear);
}

}  // namespace skewpave
