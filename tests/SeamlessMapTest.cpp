#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "geometry/TileMap.h"
#include "geometry/TileSeam.h"
#include "geometry/TileTypeList.h"

using namespace skewpave;

namespace {

// Whether a folded coordinate lies on a half-pixel tie, where two
// computations that agree to the last bits may still round apart.
bool NearTie(long double V) { return std::fabs(std::fabs(V - std::floor(V)) - 0.5L) < 1e-9L; }

// Whether a folded point lies on a tie or on a fold boundary (its fold
// coordinate 0 or the period), where it may as well have been folded into
// the neighbouring band of copies.
bool OnTie(const TPlanePoint& P, const TTileType& T, int W, int H) {
  const long double Fold = T.TypeH ? P.Y : P.X, Period = T.TypeH ? H : W;
  return NearTie(P.X) || NearTie(P.Y) || std::fabs(Fold) < 1e-9L || std::fabs(Fold - Period) < 1e-9L;
}

struct TSeamCount {
  long long Checked = 0;
  long long Moved = 0;
};

// Compares the pixel at each point along the tile's left and top edges
// with the pixel one tile side further on, as the repeated tile shows it
// beside the seam, and counts those that differ. Points on a tie or a
// fold boundary are left out.
TSeamCount CountSeamMoves(const TTileMap& Map, const TTileType& T, int W, int H) {
  TSeamCount Count;
  const auto Compare = [&](int X, int Y, int X2, int Y2) {
    if (OnTie(Map.Fold(X, Y), T, W, H) || OnTie(Map.Fold(X2, Y2), T, W, H)) return;
    int U1 = 0, V1 = 0, U2 = 0, V2 = 0;
    Map.PixelOf(X, Y, U1, V1);
    Map.PixelOf(X2, Y2, U2, V2);
    ++Count.Checked;
    Count.Moved += U1 != U2 || V1 != V2;
  };
  const int RowStep = std::max(1, T.Height / 200), ColumnStep = std::max(1, T.Width / 200);
  for (int Y = 0; Y < T.Height; Y += RowStep) Compare(0, Y, T.Width, Y);
  for (int X = 0; X < T.Width; X += ColumnStep) Compare(X, 0, X, T.Height);
  return Count;
}

}  // namespace

// The seamless map continues the arrangement across both edges of every
// entry's tile; the literal map, on the same points, does not for most
// entries, which shows the check can tell.
TEST(SeamlessMap, RepeatsTheArrangementAcrossBothEdges) {
  const std::pair<int, int> Sizes[] = {{100, 60}, {60, 100}, {80, 80},  {5, 3},     {300, 10},
                                       {10, 300}, {37, 11},  {640, 480}, {479, 641}, {4000, 3000}};
  for (auto [W, H] : Sizes) {
    TTileTypeList List;
    List.MakeTileTypes(W, H);
    long long LiteralMoved = 0, LiteralChecked = 0;
    for (const TTileTypeEntry& Entry : List.All()) {
      const TTileType& T = Entry.Type;
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " ID " + Entry.IdText);
      const TSeamCount Seamless = CountSeamMoves(TTileMap(T, W, H, TMapKind::Seamless), T, W, H);
      EXPECT_GT(Seamless.Checked, 0);
      EXPECT_EQ(Seamless.Moved, 0);
      const TSeamCount Literal = CountSeamMoves(TTileMap(T, W, H), T, W, H);
      LiteralMoved += Literal.Moved;
      LiteralChecked += Literal.Checked;
    }
    // A picture a pixel or two across has too few pixels to jog.
    if (std::min(W, H) >= 10) {
      EXPECT_GT(LiteralMoved * 20, LiteralChecked) << W << "x" << H;
    }
  }
}

// Tile pixel (0, 0) still shows picture pixel (0, 0), and where the sides
// repeat exactly (sine and cosine 3/5 and 4/5 for 100 x 60) the seamless
// tile is the literal one but for the many points that the literal map
// puts exactly on a half-pixel tie or a fold boundary, where the seamless
// map's rounding-sized correction decides the side. Elsewhere the two maps part by the
// jumps shared out over the sides.
TEST(SeamlessMap, DepartsFromTheTurnOnlyByTheJumps) {
  TTileTypeList List;
  List.MakeTileTypes(100, 60);
  int Exact = 0;
  for (const TTileTypeEntry& Entry : List.All()) {
    const TTileType& T = Entry.Type;
    SCOPED_TRACE("ID " + Entry.IdText);
    const TTileMap Seamless(T, 100, 60, TMapKind::Seamless);
    const TTileMap Literal(T, 100, 60);
    int U = -1, V = -1;
    Seamless.PixelOf(0, 0, U, V);
    EXPECT_EQ(U, 0);
    EXPECT_EQ(V, 0);
    const TTileSeam Seam(T, 100, 60);
    if (Seam.Drift() < 1e-12L) {
      ++Exact;
      int Differ = 0, Ties = 0;
      for (int Y = 0; Y < T.Height; ++Y)
        for (int X = 0; X < T.Width; ++X) {
          if (OnTie(Literal.Fold(X, Y), T, 100, 60)) {
            ++Ties;
            continue;
          }
          int U1 = 0, V1 = 0, U2 = 0, V2 = 0;
          Literal.PixelOf(X, Y, U1, V1);
          Seamless.PixelOf(X, Y, U2, V2);
          Differ += U1 != U2 || V1 != V2;
        }
      EXPECT_EQ(Differ, 0);
      EXPECT_GT(Ties, 0);
    }
    // The steps of the seamless map are the turn less the jumps shared
    // out over the sides.
    const TPlanePoint SX = Seamless.StepX(), SY = Seamless.StepY(), LX = Literal.StepX(), LY = Literal.StepY();
    EXPECT_NEAR(static_cast<double>((LX.X - SX.X) * T.Width), static_cast<double>(Seam.RightJump().X), 1e-12);
    EXPECT_NEAR(static_cast<double>((LX.Y - SX.Y) * T.Width), static_cast<double>(Seam.RightJump().Y), 1e-12);
    EXPECT_NEAR(static_cast<double>((LY.X - SY.X) * T.Height), static_cast<double>(Seam.BottomJump().X), 1e-12);
    EXPECT_NEAR(static_cast<double>((LY.Y - SY.Y) * T.Height), static_cast<double>(Seam.BottomJump().Y), 1e-12);
  }
  EXPECT_EQ(Exact, 8);
}
