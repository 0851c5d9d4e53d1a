#include "geometry/TileRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/Gap.h"
#include "geometry/PixelBuffer.h"
#include "geometry/RenderTile.h"
#include "geometry/TileMap.h"
#include "geometry/TileTypeList.h"
#include "tests/support/CoordinatePicture.h"

using namespace skewpave;

namespace {

std::string PixelText(std::uint32_t P) { return std::to_string(P & 0xFFFF) + "," + std::to_string(P >> 16); }

std::string Describe(const TTileType& T) {
  return "type " + std::to_string(T.TypeNo) + (T.TypeH ? " H" : " V") + " " + std::to_string(T.Width) + "x" +
         std::to_string(T.Height) + " angle " + std::to_string(static_cast<double>(T.Angle));
}

// Compares Width rendered pixels of tile row Y, from column Left on, with
// the literal steps, pixel by pixel; reports the first difference and
// returns the number of differences.
int RowDifferences(const TTileMap& Map, int Y, const std::uint32_t* Row, int Width, int Left = 0) {
  int Differences = 0;
  for (int X = Left; X < Left + Width; ++X) {
    int U = 0, V = 0;
    Map.PixelOf(X, Y, U, V);
    if (Row[X - Left] == At(U, V)) continue;
    if (Differences++ == 0)
      ADD_FAILURE() << "tile pixel " << X << "," << Y << " shows " << PixelText(Row[X]) << ", literal steps give "
                    << U << "," << V;
  }
  return Differences;
}

// Rows 0, 1 and the last two, and evenly spread rows in between, about
// Budget pixels in all; every row when the tile is small.
std::vector<int> SampleRows(int Width, int Height, long long Budget) {
  const long long Wanted = std::max<long long>(4, Budget / Width);
  std::vector<int> Rows;
  if (Wanted >= Height) {
    for (int Y = 0; Y < Height; ++Y) Rows.push_back(Y);
    return Rows;
  }
  for (long long I = 0; I < Wanted; ++I) Rows.push_back(static_cast<int>(I * (Height - 1) / (Wanted - 1)));
  Rows.push_back(1);
  Rows.push_back(Height - 2);
  std::sort(Rows.begin(), Rows.end());
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
  return Rows;
}

// Every entry of each picture size, with the literal and the seamless
// map: whole tiles through RenderTile against the literal renderer for
// small tiles; for large ones sampled rows, and sampled rows of a
// rectangle rendered in blocks, against the literal steps. Sizes cover
// landscape, portrait, square, a single pixel, extreme ratios in both
// directions and a photo, whose largest entries hold 108 million pixels.
class TileRendererMaps : public testing::TestWithParam<TMapKind> {};

INSTANTIATE_TEST_SUITE_P(BothMaps, TileRendererMaps, testing::Values(TMapKind::Literal, TMapKind::Seamless),
                         [](const testing::TestParamInfo<TMapKind>& Info) {
                           return Info.param == TMapKind::Literal ? "Literal" : "Seamless";
                         });

TEST_P(TileRendererMaps, EveryEntryMatchesTheLiteralSteps) {
  const TMapKind Kind = GetParam();
  const std::pair<int, int> Sizes[] = {{100, 60}, {60, 100}, {80, 80},   {1, 1},     {300, 10},   {10, 300},
                                       {1, 2000}, {2000, 1}, {37, 11},   {5, 3},     {640, 480},  {480, 640},
                                       {641, 479}, {4000, 3000}};
  constexpr long long WholeTileLimit = 20000;  // pixels
  for (auto [W, H] : Sizes) {
    TTileTypeList List;
    List.MakeTileTypes(W, H);
    const TPixelBuffer Picture = CoordinatePicture(W, H);
    for (const TTileTypeEntry& Entry : List.All()) {
      const TTileType& T = Entry.Type;
      // The literal fold loops take about (tile extent / picture side)
      // steps per pixel; bound their work per entry.
      const long long FoldSteps = 1 + (T.Width + T.Height) / (T.TypeH ? H : W);
      const long long Budget = std::max<long long>(1000, 40000 / FoldSteps);
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " ID " + Entry.IdText + " " + Describe(T));
      const long long Pixels = static_cast<long long>(T.Width) * T.Height;
      if (Pixels <= WholeTileLimit && Pixels <= Budget) {
        TPixelBuffer Fast, Literal;
        RenderTile(T, Picture, Fast, Kind);
        RenderTileReference(T, Picture, Literal, Kind);
        ASSERT_EQ(Fast.Width(), T.Width);
        ASSERT_EQ(Fast.Height(), T.Height);
        ASSERT_TRUE(Fast == Literal);
        continue;
      }
      const TTileRenderer Renderer(T, Picture, Kind);
      const TTileMap Map(T, W, H, Kind);
      std::vector<std::uint32_t> Row(static_cast<std::size_t>(T.Width));
      const std::vector<int> Rows = SampleRows(T.Width, T.Height, Budget);
      for (int Y : Rows) {
        Renderer.RenderRow(Y, Row.data());
        ASSERT_EQ(RowDifferences(Map, Y, Row.data(), T.Width), 0) << "row " << Y;
      }
      // The blocks, over a rectangle that starts and ends inside blocks
      // around a sampled row: that row, its last one and rows spread evenly
      // over half the budget.
      const int RectWidth = std::min(T.Width, TTileRenderer::BlockWidth + 9);
      const int RectHeight = std::min(T.Height, TTileRenderer::BlockHeight + 7);
      const int Left = (T.Width - RectWidth) / 2;
      const int Top = std::clamp(Rows[Rows.size() / 2] - 5, 0, T.Height - RectHeight);
      std::vector<std::uint32_t> Rect(static_cast<std::size_t>(RectWidth) * static_cast<std::size_t>(RectHeight));
      Renderer.RenderRect(Left, Top, RectWidth, RectHeight, Rect.data(), static_cast<std::size_t>(RectWidth));
      std::vector<int> Checked = {Rows[Rows.size() / 2] - Top, RectHeight - 1};
      const long long Step = std::max<long long>(1, 2LL * RectWidth * RectHeight / Budget);
      for (long long R = 0; R < RectHeight; R += Step) Checked.push_back(static_cast<int>(R));
      for (int R : Checked) {
        ASSERT_EQ(RowDifferences(Map, Top + R, &Rect[static_cast<std::size_t>(R) * static_cast<std::size_t>(RectWidth)],
                                 RectWidth, Left),
                  0)
            << "row " << Top + R << " of the rectangle at " << Left << "," << Top;
      }
    }
  }
}

// A long double angle whose sine is exactly one half, found next to pi/6.
long double AngleWithSineOneHalf() {
  long double Up = Pi / 6, Down = Pi / 6;
  for (int I = 0; I < 1000; ++I) {
    if (std::sin(Up) == 0.5L) return Up;
    if (std::sin(Down) == 0.5L) return Down;
    Up = std::nextafter(Up, 1.0L);
    Down = std::nextafter(Down, 0.0L);
  }
  return 0;
}

// What a renderer without the guard band gives: the same formulas in
// double precision, with no regard for the extended precision fold steps.
std::uint32_t UnguardedPixel(const TTileMap& Map, bool TypeH, int W, int H, int X, int Y) {
  const double S = static_cast<double>(Map.Sin()), C = static_cast<double>(Map.Cos());
  const double St = static_cast<double>(Map.Stagger());
  double PX = X * C - Y * S, PY = X * S + Y * C;
  if (TypeH) {
    const double N = std::floor(PY / H);
    PY -= N * H;
    PX += N * St;
  } else {
    const double N = std::floor(PX / W);
    PX -= N * W;
    PY += N * St;
  }
  const auto Wrap = [](double V, int Period) {
    const long long R = static_cast<long long>(std::nearbyint(V)) % Period;
    return static_cast<int>(R < 0 ? R + Period : R);
  };
  return At(Wrap(PX, W), Wrap(PY, H));
}

struct TBoundaryCase {
  const char* Name;
  long double Angle;
  // What makes the case sharp: the folded coordinates land exactly on
  // halves, or a double computation without the guard band picks some
  // pixels wrongly.
  bool LandsOnHalves;
  bool FoolsDoubles;
};

// Angles whose rotated coordinates land exactly on a half or on a fold
// boundary (sine 0, or sine exactly 0.5 with an odd tile side making the
// stagger a half too), or a hair beside a boundary (the extended precision
// cosine of pi/2 and sine of pi are about 1e-20, invisible to doubles), for
// every TypeNo, both stagger directions, odd and even picture sides, runs
// along rows and down columns.
TEST(TileRenderer, CoordinatesOnHalvesAndFoldBoundaries) {
  const long double Half = AngleWithSineOneHalf();
  ASSERT_EQ(std::sin(Half), 0.5L);
  const TBoundaryCase Cases[] = {
      {"0", 0.0L, false, false},
      {"sine 1/2", Half, true, false},
      {"pi/2", Pi / 2, false, true},
      {"pi", Pi, false, true},
      {"3pi/2", 3 * Pi / 2, false, false},  // the hair falls on the side doubles agree with
  };
  const std::pair<int, int> Pictures[] = {{7, 5}, {5, 7}, {6, 4}, {4, 6}, {1, 1}, {3, 1}, {1, 3}};
  // Within one block, and a block and a bit of one across and down; the
  // literal steps fold the long ones once per picture side, so they skip
  // the pictures one pixel thin.
  const std::pair<int, int> Tiles[] = {
      {23, 17}, {16, 9}, {1, 40}, {TTileRenderer::BlockWidth + 3, 5}, {3, TTileRenderer::BlockHeight + 5}};
  for (const TBoundaryCase& Case : Cases) {
    std::size_t Exact = 0;
    int Halves = 0, UnguardedDifferences = 0;
    for (auto [W, H] : Pictures) {
      const TPixelBuffer Picture = CoordinatePicture(W, H);
      const TPixelBuffer WidePicture = WideCoordinatePicture(W, H);
      for (auto [Wt, Ht] : Tiles) {
        if (std::max(Wt, Ht) > TTileRenderer::BlockRows && std::min(W, H) == 1) continue;
        for (int TypeNo = 1; TypeNo <= 8; ++TypeNo)
          for (bool TypeH : {true, false}) {
            const TTileType T{TypeNo, Case.Angle, TypeH, Wt, Ht, 1, 1};
            SCOPED_TRACE(std::string(Case.Name) + " picture " + std::to_string(W) + "x" + std::to_string(H) + " " +
                         Describe(T));
            TPixelBuffer Literal;
            RenderTileReference(T, Picture, Literal);
            TPixelBuffer WideLiteral;
            RenderTileReference(T, WidePicture, WideLiteral);
            for (auto Walk : {TTileRenderer::TWalk::RowBlocks, TTileRenderer::TWalk::ColumnBlocks}) {
              const char* WalkName = Walk == TTileRenderer::TWalk::RowBlocks ? "row" : "column";
              const TTileRenderer Renderer(T, Picture, Walk);
              TPixelBuffer Fast;
              Exact += Renderer.Render(Fast, 1);
              ASSERT_TRUE(Fast == Literal) << WalkName << " blocks";
              // The guard band's pixels of a wide picture, too.
              TPixelBuffer Wide;
              TTileRenderer(T, WidePicture, Walk).Render(Wide, 1);
              ASSERT_TRUE(Wide == WideLiteral) << WalkName << " blocks, wide";
            }
            const TTileMap Map(T, W, H);
            for (int Y = 0; Y < Ht; ++Y)
              for (int X = 0; X < Wt; ++X) {
                const TPlanePoint P = Map.Fold(X, Y);
                Halves += std::fabs(P.X - std::floor(P.X)) == 0.5L || std::fabs(P.Y - std::floor(P.Y)) == 0.5L;
                UnguardedDifferences += UnguardedPixel(Map, TypeH, W, H, X, Y) != Literal.Pixel(X, Y);
              }
          }
      }
    }
    SCOPED_TRACE(Case.Name);
    EXPECT_GT(Exact, 0u);
    if (Case.LandsOnHalves) {
      EXPECT_GT(Halves, 100);
    }
    if (Case.FoolsDoubles) {
      EXPECT_GT(UnguardedDifferences, 0);
    }
  }
}

// The bands of rows given to the threads join without a seam, whatever
// the number of threads, including more threads than rows.
TEST(TileRenderer, ThreadCountDoesNotChangeThePicture) {
  TTileTypeList List;
  List.MakeTileTypes(640, 480);
  const TPixelBuffer Picture = CoordinatePicture(640, 480);
  const TTileTypeEntry* Largest = &List[0];
  for (const TTileTypeEntry& Entry : List.All())
    if (static_cast<long long>(Entry.Type.Width) * Entry.Type.Height >
        static_cast<long long>(Largest->Type.Width) * Largest->Type.Height)
      Largest = &Entry;
  TTileType Flat = Largest->Type;
  std::swap(Flat.Width, Flat.Height);  // few rows, many threads asked for
  Flat.Height = 3;
  for (const TTileType& T : {Largest->Type, Flat}) {
    SCOPED_TRACE(Describe(T));
    const TTileRenderer Renderer(T, Picture);
    EXPECT_EQ(Renderer.ThreadsFor(1), 1);
    EXPECT_LE(Renderer.ThreadsFor(8), T.Height);
    TPixelBuffer One;
    Renderer.Render(One, 1);
    const TTileMap Map(T, 640, 480);
    for (int Y : SampleRows(T.Width, T.Height, 60000)) ASSERT_EQ(RowDifferences(Map, Y, One.Row(Y), T.Width), 0);
    for (int Threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(Threads) + " threads");
      TPixelBuffer Many;
      Renderer.Render(Many, Threads);
      EXPECT_TRUE(Many == One);
    }
  }
  EXPECT_EQ(TTileRenderer(Largest->Type, Picture).ThreadsFor(3), 3);
}

// Parts of a tile, as views and streaming writers ask for them, hold the
// same pixels as the whole tile: rectangles at the corners and across
// chunk boundaries, single pixels, whole bands.
TEST(TileRenderer, PartsOfTheTileEqualTheWholeTile) {
  TTileTypeList List;
  List.MakeTileTypes(640, 480);
  const TPixelBuffer Picture = CoordinatePicture(640, 480);
  for (int Id : {0, 2, 5, List.Count() - 1}) {
    const TTileType& T = List[Id].Type;
    SCOPED_TRACE(Describe(T));
    const TTileRenderer Renderer(T, Picture);
    TPixelBuffer Whole;
    Renderer.Render(Whole);
    const struct {
      int Left, Top, Width, Height;
    } Rects[] = {{0, 0, T.Width, 1},          {T.Width - 1, T.Height - 1, 1, 1}, {3, 5, 700, 9},
                 {T.Width - 300, 0, 300, 4}, {0, T.Height - 7, 1, 7},           {250, 1, 520, 2}};
    for (const auto& R : Rects) {
      if (R.Left < 0 || R.Top < 0 || R.Left + R.Width > T.Width || R.Top + R.Height > T.Height) continue;
      SCOPED_TRACE(std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width) + "x" +
                   std::to_string(R.Height));
      const std::size_t Stride = static_cast<std::size_t>(R.Width) + 3;
      std::vector<std::uint32_t> Part(Stride * static_cast<std::size_t>(R.Height), 0xDEADBEEF);
      Renderer.RenderRect(R.Left, R.Top, R.Width, R.Height, Part.data(), Stride);
      for (int Y = 0; Y < R.Height; ++Y) {
        for (int X = 0; X < R.Width; ++X)
          ASSERT_EQ(Part[static_cast<std::size_t>(Y) * Stride + static_cast<std::size_t>(X)],
                    Whole.Pixel(R.Left + X, R.Top + Y));
        ASSERT_EQ(Part[static_cast<std::size_t>(Y) * Stride + static_cast<std::size_t>(R.Width)], 0xDEADBEEFu)
            << "nothing written past the part's width";
      }
    }
    std::vector<std::uint32_t> Band(static_cast<std::size_t>(T.Width) * 3);
    Renderer.RenderBand(T.Height - 3, 3, Band.data());
    EXPECT_TRUE(std::equal(Band.begin(), Band.end(), Whole.Row(T.Height - 3)));
  }
}

// Every walk over rectangles placed against the block edges, every pixel
// against the literal steps and nothing written beside the rectangle: one
// group of entries (all eight TypeNos) of a landscape and of a portrait
// picture, so that each walk runs at every angle of the group.
TEST_P(TileRendererMaps, WalksMatchTheLiteralStepsAtBlockEdges) {
  const TMapKind Kind = GetParam();
  using TWalk = TTileRenderer::TWalk;
  constexpr int BW = TTileRenderer::BlockWidth, BR = TTileRenderer::BlockRows, BC = TTileRenderer::BlockColumns;
  for (auto [W, H] : {std::pair{640, 480}, std::pair{480, 640}}) {
    TTileTypeList List;
    List.MakeTileTypes(W, H);
    const TPixelBuffer Picture = CoordinatePicture(W, H);
    for (int Id = 0; Id < 8; ++Id) {
      const TTileType& T = List[Id].Type;
      ASSERT_EQ(T.TypeNo, Id + 1);
      ASSERT_GT(std::min(T.Width, T.Height), TTileRenderer::BlockHeight);
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " " + Describe(T));
      const TTileMap Map(T, W, H, Kind);
      const struct {
        int Left, Top, Width, Height;
      } Rects[] = {
          {5, 3, 17, 9},                              // inside one block
          {0, 0, BW + 37, BR + 5},                    // a block and part of the next, both ways
          {BW - 3, BR - 2, BW + 9, T.Height - BR},    // starts and ends inside blocks
          {T.Width - 300, T.Height - 270, 300, 270},  // ends at the tile's corner
          {0, 0, 4 * BC, 4 * BR},                     // whole blocks only
          {T.Width - 1, 0, 1, T.Height},              // one column, three or five column blocks high
          {0, T.Height - 1, T.Width, 1},              // one row
      };
      for (const auto& R : Rects) {
        SCOPED_TRACE(std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width) + "x" +
                     std::to_string(R.Height));
        const std::size_t Stride = static_cast<std::size_t>(R.Width) + 3;
        std::vector<std::uint32_t> Literal(Stride * static_cast<std::size_t>(R.Height), 0xDEADBEEF);
        for (int Y = 0; Y < R.Height; ++Y)
          for (int X = 0; X < R.Width; ++X) {
            int U = 0, V = 0;
            Map.PixelOf(R.Left + X, R.Top + Y, U, V);
            Literal[static_cast<std::size_t>(Y) * Stride + static_cast<std::size_t>(X)] = At(U, V);
          }
        for (TWalk Walk : {TWalk::Blocks, TWalk::RowBlocks, TWalk::ColumnBlocks, TWalk::Rows}) {
          std::vector<std::uint32_t> Part(Literal.size(), 0xDEADBEEF);
          TTileRenderer(T, Picture, Kind, Walk).RenderRect(R.Left, R.Top, R.Width, R.Height, Part.data(), Stride);
          const auto Differs = std::mismatch(Part.begin(), Part.end(), Literal.begin());
          if (Differs.first == Part.end()) continue;
          const auto Offset = static_cast<std::size_t>(Differs.first - Part.begin());
          FAIL() << "walk " << static_cast<int>(Walk) << ": pixel " << Offset % Stride << "," << Offset / Stride
                 << " of the rectangle shows " << PixelText(*Differs.first) << ", literal steps give "
                 << PixelText(*Differs.second);
        }
      }
    }
  }
}

// Wide pictures give wide tiles of the same picture pixels, all 16 bits
// of every channel copied: the first entry of each TypeNo (shallow and
// steep alike) of a landscape, a portrait and two small pictures, whole
// tiles on all cores and on one thread, each walk, against the literal
// renderer on the wide picture. The larger tiles span several blocks
// each way.
TEST_P(TileRendererMaps, WideTilesMatchTheLiteralRendererAtSixteenBits) {
  const TMapKind Kind = GetParam();
  using TWalk = TTileRenderer::TWalk;
  constexpr long long Largest = 200000;  // pixels: the literal renderer is slow
  std::size_t Exact = 0;
  int Entries = 0;
  for (auto [W, H] : {std::pair{200, 150}, std::pair{150, 200}, std::pair{37, 11}, std::pair{5, 3}}) {
    TTileTypeList List;
    List.MakeTileTypes(W, H);
    const TPixelBuffer Picture = WideCoordinatePicture(W, H);
    bool Seen[9] = {};
    for (const TTileTypeEntry& Entry : List.All()) {
      const TTileType& T = Entry.Type;
      if (Seen[T.TypeNo] || static_cast<long long>(T.Width) * T.Height > Largest) continue;
      Seen[T.TypeNo] = true;
      ++Entries;
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " ID " + Entry.IdText + " " + Describe(T));
      TPixelBuffer Literal;
      RenderTileReference(T, Picture, Literal, Kind);
      ASSERT_TRUE(Literal.Wide());
      ASSERT_EQ(Literal.WidePixel(0, 0), WideAt(0, 0));
      TPixelBuffer Fast;
      RenderTile(T, Picture, Fast, Kind);
      ASSERT_TRUE(Fast.Wide());
      ASSERT_TRUE(Fast == Literal);
      for (TWalk Walk : {TWalk::Blocks, TWalk::RowBlocks, TWalk::ColumnBlocks, TWalk::Rows}) {
        const TTileRenderer Renderer(T, Picture, Kind, Walk);
        EXPECT_TRUE(Renderer.Wide());
        TPixelBuffer One(3, 3);  // a 32-bit buffer is made wide
        Exact += Renderer.Render(One, 1);
        ASSERT_TRUE(One == Literal) << "walk " << static_cast<int>(Walk);
      }
    }
    for (int TypeNo = 1; TypeNo <= 8; ++TypeNo) EXPECT_TRUE(Seen[TypeNo]) << W << "x" << H << " TypeNo " << TypeNo;
  }
  EXPECT_EQ(Entries, 32);
  // Some pixels lay in the guard band, so the wide copy of the literal
  // steps' pixels ran too.
  EXPECT_GT(Exact, 0u);
}

// Parts of a wide tile, rows, bands and rectangles on either side of the
// block edges, hold the pixels of the whole wide tile, and nothing is
// written beside them; for a shallow and a steep entry.
TEST(TileRenderer, PartsOfAWideTileEqualTheWholeTile) {
  TTileTypeList List;
  List.MakeTileTypes(640, 480);
  const TPixelBuffer Picture = WideCoordinatePicture(640, 480);
  constexpr std::uint64_t Untouched = 0xDEADBEEFFEEDFACEull;
  for (int Id : {0, 1, List.Count() - 1}) {
    const TTileType& T = List[Id].Type;
    SCOPED_TRACE(Describe(T));
    const TTileRenderer Renderer(T, Picture);
    TPixelBuffer Whole;
    RenderTileReference(T, Picture, Whole);
    const struct {
      int Left, Top, Width, Height;
    } Rects[] = {{0, 0, T.Width, 1},
                 {T.Width - 1, T.Height - 1, 1, 1},
                 {3, 5, TTileRenderer::BlockWidth + 9, TTileRenderer::BlockRows + 3},
                 {T.Width - 300, 0, 300, TTileRenderer::BlockHeight + 5},
                 {0, T.Height - 7, 1, 7}};
    for (const auto& R : Rects) {
      if (R.Left < 0 || R.Top < 0 || R.Left + R.Width > T.Width || R.Top + R.Height > T.Height) continue;
      SCOPED_TRACE(std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width) + "x" +
                   std::to_string(R.Height));
      const std::size_t Stride = static_cast<std::size_t>(R.Width) + 3;
      std::vector<std::uint64_t> Part(Stride * static_cast<std::size_t>(R.Height), Untouched);
      Renderer.RenderRect(R.Left, R.Top, R.Width, R.Height, Part.data(), Stride);
      for (int Y = 0; Y < R.Height; ++Y) {
        for (int X = 0; X < R.Width; ++X)
          ASSERT_EQ(Part[static_cast<std::size_t>(Y) * Stride + static_cast<std::size_t>(X)],
                    Whole.WidePixel(R.Left + X, R.Top + Y));
        ASSERT_EQ(Part[static_cast<std::size_t>(Y) * Stride + static_cast<std::size_t>(R.Width)], Untouched)
            << "nothing written past the part's width";
      }
    }
    std::vector<std::uint64_t> Band(static_cast<std::size_t>(T.Width) * 3 + 1, Untouched);
    Renderer.RenderBand(T.Height - 3, 3, Band.data());
    EXPECT_TRUE(std::equal(Band.begin(), Band.end() - 1, Whole.WideRow(T.Height - 3)));
    EXPECT_EQ(Band.back(), Untouched);
    std::vector<std::uint64_t> Row(static_cast<std::size_t>(T.Width) + 1, Untouched);
    Renderer.RenderRow(T.Height / 2, Row.data());
    EXPECT_TRUE(std::equal(Row.begin(), Row.end() - 1, Whole.WideRow(T.Height / 2)));
    EXPECT_EQ(Row.back(), Untouched);
  }
}

// A renderer hands out pixels of its picture's width only: 64-bit rows
// asked of a 32-bit picture, or 32-bit rows of a wide one, would be read
// as the other width and are refused before anything is written.
TEST(TileRenderer, RefusesPixelsOfTheOtherWidth) {
  TTileTypeList List;
  List.MakeTileTypes(10, 6);
  const TTileType& T = List[5].Type;
  const TPixelBuffer NarrowPicture = CoordinatePicture(10, 6), WidePicture = WideCoordinatePicture(10, 6);
  const TTileRenderer Narrow(T, NarrowPicture);
  const TTileRenderer Wide(T, WidePicture);
  EXPECT_FALSE(Narrow.Wide());
  EXPECT_TRUE(Wide.Wide());
  const std::size_t Pixels = static_cast<std::size_t>(T.Width) * static_cast<std::size_t>(T.Height);
  std::vector<std::uint64_t> Wide64(Pixels, 7);
  std::vector<std::uint32_t> Narrow32(Pixels, 7);
  EXPECT_THROW(Narrow.RenderRow(0, Wide64.data()), std::logic_error);
  EXPECT_THROW(Narrow.RenderBand(0, 1, Wide64.data()), std::logic_error);
  EXPECT_THROW(Narrow.RenderRect(0, 0, 1, 1, Wide64.data(), 1), std::logic_error);
  EXPECT_THROW(Wide.RenderRow(0, Narrow32.data()), std::logic_error);
  EXPECT_THROW(Wide.RenderBand(0, 1, Narrow32.data()), std::logic_error);
  EXPECT_THROW(Wide.RenderRect(0, 0, 1, 1, Narrow32.data(), 1), std::logic_error);
  EXPECT_EQ(std::count(Wide64.begin(), Wide64.end(), 7u), static_cast<std::ptrdiff_t>(Pixels));
  EXPECT_EQ(std::count(Narrow32.begin(), Narrow32.end(), 7u), static_cast<std::ptrdiff_t>(Pixels));
  // A wide tile given to a 32-bit picture comes back 32-bit.
  TPixelBuffer Tile(4, 4, true);
  Narrow.Render(Tile);
  EXPECT_FALSE(Tile.Wide());
  EXPECT_EQ(Tile.Pixel(0, 0), At(0, 0));
  // A wide picture rendered onto itself is kept whole until the last read.
  TPixelBuffer Own = WideCoordinatePicture(10, 6);
  TPixelBuffer Literal;
  RenderTileReference(T, Own, Literal);
  EXPECT_THROW(TTileRenderer(T, Own).Render(Own), std::invalid_argument);
  RenderTile(T, Own, Own);
  EXPECT_TRUE(Own == Literal);
}

// The gap between copies, against its definition: the picture physically
// padded on its right and bottom edges, rendered by the literal renderer.
struct TGapCase {
  int Right, Below;
  bool Coloured;
};

// A 32-bit picture of pixels that hold their coordinates under an opaque
// alpha, none of which is 0, so that a pixel of a transparent gap cannot
// pass for a picture pixel (least of all picture pixel 0, which a gap
// pixel read as an index would show). Sides below 256.
TPixelBuffer OpaqueCoordinatePicture(int Width, int Height) {
  TPixelBuffer Picture(Width, Height);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) Picture.SetPixel(X, Y, 0xFF000000u | At(X, Y));
  return Picture;
}

// Picture with Right columns and Below rows of Colour added, pixel by pixel.
TPixelBuffer PaddedPicture(const TPixelBuffer& Picture, int Right, int Below, std::uint64_t Colour) {
  const int W = Picture.Width(), H = Picture.Height();
  TPixelBuffer Padded(W + Right, H + Below, Picture.Wide());
  for (int Y = 0; Y < H + Below; ++Y)
    for (int X = 0; X < W + Right; ++X) {
      const bool Inside = X < W && Y < H;
      if (Picture.Wide())
        Padded.SetWidePixel(X, Y, Inside ? Picture.WidePixel(X, Y) : Colour);
      else
        Padded.SetPixel(X, Y, Inside ? Picture.Pixel(X, Y) : static_cast<std::uint32_t>(Colour));
    }
  return Padded;
}

// A gap colour and its 8-bit form, worked out by hand: 0x8000 is 128.0 of
// 255, 0x4000 is 64.25, 0xC000 191.75, 0xFFFF 255.
constexpr std::uint64_t WideGapColour = 0x80004000C000FFFFull;
constexpr std::uint32_t NarrowGapColour = 0x8040BFFFu;

// Every TypeNo of the padded picture's list (its first entry of each), a
// gap on the right only, below only, both, wider than the picture and
// taller, transparent and coloured, 32-bit and wide, literal and seamless:
// the fast renderer (all cores, each walk, single rows) and the literal
// renderer given the gap equal the literal renderer on the padded picture.
TEST_P(TileRendererMaps, GapsMatchThePaddedPicture) {
  const TMapKind Kind = GetParam();
  using TWalk = TTileRenderer::TWalk;
  const TGapCase Gaps[] = {{1, 0, false}, {0, 1, true}, {3, 2, true}, {17, 40, false}, {40, 17, true}};
  constexpr long long Largest = 60000;  // pixels: the literal renderer is slow
  long long GapPixels = 0, PicturePixels = 0;
  for (bool Wide : {false, true})
    for (auto [W, H] : {std::pair{37, 11}, std::pair{11, 37}, std::pair{60, 45}})
      for (const TGapCase& G : Gaps) {
        const TPixelBuffer Picture = Wide ? WideCoordinatePicture(W, H) : OpaqueCoordinatePicture(W, H);
        const TGap Gap{G.Right, G.Below, G.Coloured ? WideGapColour : 0};
        const std::uint64_t Colour = G.Coloured ? (Wide ? WideGapColour : NarrowGapColour) : 0;
        const TPixelBuffer Padded = PaddedPicture(Picture, G.Right, G.Below, Colour);
        TTileTypeList List;
        List.MakeTileTypes(W + G.Right, H + G.Below);
        bool Seen[9] = {};
        for (const TTileTypeEntry& Entry : List.All()) {
          const TTileType& T = Entry.Type;
          if (Seen[T.TypeNo] || static_cast<long long>(T.Width) * T.Height > Largest) continue;
          Seen[T.TypeNo] = true;
          SCOPED_TRACE(std::string(Wide ? "wide " : "") + std::to_string(W) + "x" + std::to_string(H) + " gap " +
                       std::to_string(G.Right) + "x" + std::to_string(G.Below) + (G.Coloured ? " coloured" : "") +
                       " ID " + Entry.IdText + " " + Describe(T));
          TPixelBuffer Referee;
          RenderTileReference(T, Padded, Referee, Kind);
          for (int Y = 0; Y < T.Height; ++Y)
            for (int X = 0; X < T.Width; ++X) {
              const bool InGap = Wide ? Referee.WidePixel(X, Y) == Colour : Referee.Pixel(X, Y) == Colour;
              (InGap ? GapPixels : PicturePixels) += 1;
            }
          TPixelBuffer Literal, Fast;
          RenderTileReference(T, Picture, Literal, Kind, Gap);
          ASSERT_TRUE(Literal == Referee) << "literal renderer";
          RenderTile(T, Picture, Fast, Kind, Gap);
          ASSERT_TRUE(Fast == Referee) << "fast renderer";
          for (TWalk Walk : {TWalk::Blocks, TWalk::RowBlocks, TWalk::ColumnBlocks, TWalk::Rows}) {
            const TTileRenderer Renderer(T, Picture, Kind, Gap, Walk);
            TPixelBuffer One;
            Renderer.Render(One, 1);
            ASSERT_TRUE(One == Referee) << "walk " << static_cast<int>(Walk);
          }
          const TTileRenderer Renderer(T, Picture, Kind, Gap);
          const int Y = T.Height / 2;
          if (Wide) {
            std::vector<std::uint64_t> Row(static_cast<std::size_t>(T.Width));
            Renderer.RenderRow(Y, Row.data());
            ASSERT_TRUE(std::equal(Row.begin(), Row.end(), Referee.WideRow(Y))) << "row " << Y;
          } else {
            std::vector<std::uint32_t> Row(static_cast<std::size_t>(T.Width));
            Renderer.RenderRow(Y, Row.data());
            ASSERT_TRUE(std::equal(Row.begin(), Row.end(), Referee.Row(Y))) << "row " << Y;
          }
        }
        for (int TypeNo = 1; TypeNo <= 8; ++TypeNo) ASSERT_TRUE(Seen[TypeNo]) << "TypeNo " << TypeNo;
      }
  // Both kinds of pixel, in about the share the gap takes of the padded
  // picture's area.
  EXPECT_GT(GapPixels * 20, PicturePixels);
  EXPECT_GT(PicturePixels, GapPixels);
}

// Tile points that land exactly on half-way points, some of them in the
// gap, and on fold boundaries beside it (the sine-1/2 angle and the
// quarter turns of the boundary test): the guard band's pixels, settled by
// the literal steps, take the gap's colour too.
TEST(TileRenderer, GuardBandPixelsInTheGap) {
  const long double Half = AngleWithSineOneHalf();
  ASSERT_EQ(std::sin(Half), 0.5L);
  const std::pair<int, int> Pictures[] = {{7, 5}, {5, 7}, {1, 1}, {4, 6}};
  const TGapCase Gaps[] = {{1, 0, true}, {0, 2, false}, {3, 3, true}};
  const std::pair<int, int> Tiles[] = {{23, 17}, {1, 40}, {TTileRenderer::BlockWidth + 3, 5}};
  std::size_t Exact = 0;
  int GapHalves = 0;
  for (long double Angle : {Half, Pi / 2, Pi, 0.0L})
    for (auto [W, H] : Pictures)
      for (const TGapCase& G : Gaps)
        for (bool Wide : {false, true}) {
          const TPixelBuffer Picture = Wide ? WideCoordinatePicture(W, H) : OpaqueCoordinatePicture(W, H);
          const TGap Gap{G.Right, G.Below, G.Coloured ? WideGapColour : 0};
          const std::uint64_t Colour = G.Coloured ? (Wide ? WideGapColour : NarrowGapColour) : 0;
          const TPixelBuffer Padded = PaddedPicture(Picture, G.Right, G.Below, Colour);
          const int PW = W + G.Right, PH = H + G.Below;
          for (auto [Wt, Ht] : Tiles)
            for (int TypeNo = 1; TypeNo <= 8; ++TypeNo)
              for (bool TypeH : {true, false}) {
                const TTileType T{TypeNo, Angle, TypeH, Wt, Ht, 1, 1};
                SCOPED_TRACE(std::string(Wide ? "wide " : "") + std::to_string(W) + "x" + std::to_string(H) + " gap " +
                             std::to_string(G.Right) + "x" + std::to_string(G.Below) + " " + Describe(T));
                TPixelBuffer Referee;
                RenderTileReference(T, Padded, Referee);
                for (auto Walk : {TTileRenderer::TWalk::RowBlocks, TTileRenderer::TWalk::ColumnBlocks}) {
                  TPixelBuffer Fast;
                  Exact += TTileRenderer(T, Picture, TMapKind::Literal, Gap, Walk).Render(Fast, 1);
                  ASSERT_TRUE(Fast == Referee) << (Walk == TTileRenderer::TWalk::RowBlocks ? "row" : "column");
                }
                const TTileMap Map(T, PW, PH);
                for (int Y = 0; Y < Ht; ++Y)
                  for (int X = 0; X < Wt; ++X) {
                    const TPlanePoint P = Map.Fold(X, Y);
                    int U = 0, V = 0;
                    Map.PixelOf(X, Y, U, V);
                    const bool OnHalf =
                        std::fabs(P.X - std::floor(P.X)) == 0.5L || std::fabs(P.Y - std::floor(P.Y)) == 0.5L;
                    GapHalves += OnHalf && (U >= W || V >= H);
                  }
              }
        }
  EXPECT_GT(Exact, 0u);
  EXPECT_GT(GapHalves, 100);
}

// The gap's sides are 0 to 65535 pixels, and the padded sides must fit an
// int; an empty picture stays refused with a gap around it.
TEST(TileRenderer, RefusesGapsItCannotPad) {
  constexpr int Largest = std::numeric_limits<int>::max();
  EXPECT_EQ((TGap{65535, 0, 0}.PaddedWidth(Largest - 65535)), Largest);
  EXPECT_EQ((TGap{0, 65535, 0}.PaddedHeight(1)), 65536);
  EXPECT_EQ((TGap{}.PaddedWidth(Largest)), Largest);
  const struct {
    int Right, Below, Width, Height;
  } Refused[] = {{-1, 0, 10, 6},     {0, -1, 10, 6},          {65536, 0, 10, 6}, {0, 65536, 10, 6},
                 {1, 0, Largest, 6}, {0, 2, 10, Largest - 1}, {0, 0, -1, 6}};
  for (const auto& R : Refused) {
    SCOPED_TRACE(std::to_string(R.Right) + "x" + std::to_string(R.Below) + " beside " + std::to_string(R.Width) + "x" +
                 std::to_string(R.Height));
    const TGap Gap{R.Right, R.Below, 0};
    EXPECT_THROW(
        {
          Gap.PaddedWidth(R.Width);
          Gap.PaddedHeight(R.Height);
        },
        std::invalid_argument);
  }
  TTileTypeList List;
  List.MakeTileTypes(12, 7);
  const TTileType& T = List[5].Type;
  const TPixelBuffer Picture = CoordinatePicture(10, 6);
  TPixelBuffer Tile;
  for (const TGap& Gap : {TGap{-1, 1, 0}, TGap{2, 65536, 0}}) {
    EXPECT_THROW(TTileRenderer(T, Picture, TMapKind::Literal, Gap), std::invalid_argument);
    EXPECT_THROW(RenderTileReference(T, Picture, Tile, TMapKind::Literal, Gap), std::invalid_argument);
    EXPECT_THROW(RenderTile(T, Picture, Tile, TMapKind::Literal, Gap), std::invalid_argument);
  }
  const TGap Around{2, 1, 0};
  EXPECT_THROW(TTileRenderer(T, TPixelBuffer(), TMapKind::Literal, Around), std::invalid_argument);
  EXPECT_THROW(RenderTileReference(T, TPixelBuffer(), Tile, TMapKind::Literal, Around), std::invalid_argument);
  EXPECT_THROW(RenderTileReference(T, TPixelBuffer(0, 3), Tile, TMapKind::Literal, Around), std::invalid_argument);
}

// The gap's colour for 32-bit pictures: each channel rounded to the
// nearest of 255 steps (values worked out by hand, the halfway points
// between 8-bit steps on either side), and 8-bit colours widened by 257
// come back unchanged.
TEST(TileRenderer, GapColourNarrowsByRounding) {
  const struct {
    std::uint64_t Wide;
    std::uint32_t Narrow;
  } Cases[] = {
      {0, 0},
      {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu},
      {WideGapColour, NarrowGapColour},
      {0x0080008100000001ull, 0x00010000u},  // 128 is 0.498 of a step, 129 is 1.002
      // 127 and 128 times 257; 32769 is 127.504 steps, 32767 is 127.498.
      {0x7F7F808080017FFFull, 0x7F80807Fu},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Wide);
    EXPECT_EQ((TGap{0, 0, Case.Wide}.NarrowColour()), Case.Narrow);
  }
  for (std::uint32_t Colour : {0u, 0xFFFFFFFFu, 0x01FE807Fu, 0x8040BFFFu})
    EXPECT_EQ((TGap{0, 0, TGap::WideColour(Colour)}.NarrowColour()), Colour);
  EXPECT_EQ(TGap::WideColour(0x01FE807Fu), 0x0101FEFE80807F7Full);
}

TEST(TileRenderer, RefusesWhatItCannotRender) {
  TTileTypeList List;
  List.MakeTileTypes(10, 6);
  const TPixelBuffer Picture = CoordinatePicture(10, 6);
  TTileType T = List[5].Type;
  EXPECT_THROW(TTileRenderer(T, TPixelBuffer()), std::invalid_argument);
  T.Height = 0;
  EXPECT_THROW(TTileRenderer(T, Picture), std::invalid_argument);
  T = List[5].Type;
  T.TypeNo = 9;
  EXPECT_THROW(TTileRenderer(T, Picture), std::invalid_argument);

  // A picture rendered onto itself must not be read after it is replaced.
  TPixelBuffer Own = CoordinatePicture(10, 6);
  TPixelBuffer Literal;
  RenderTileReference(List[5].Type, Picture, Literal);
  EXPECT_THROW(TTileRenderer(List[5].Type, Own).Render(Own), std::invalid_argument);
  RenderTile(List[5].Type, Own, Own);
  EXPECT_TRUE(Own == Literal);
}

TEST(PixelBuffer, KeepsStorageOfTheSamePixelCountAndAlignsLargeOnes) {
  TPixelBuffer Buffer(300, 200);
  std::uint32_t* Bits = Buffer.Bits();
  Buffer.SetSize(200, 300);
  EXPECT_EQ(Buffer.Bits(), Bits);
  EXPECT_EQ(Buffer.Width(), 200);
  EXPECT_EQ(Buffer.Height(), 300);
  Buffer.SetSize(0, 5);
  EXPECT_TRUE(Buffer.IsEmpty());
  EXPECT_EQ(Buffer.PixelCount(), 0u);

  TPixelBuffer Large(2048, 1024);  // 8 MB: huge page aligned
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Large.Bits()) % (std::uintptr_t{2} << 20), 0u);
  Large.SetPixel(2047, 1023, 7);
  EXPECT_EQ(Large.Pixel(2047, 1023), 7u);
}

}  // namespace
