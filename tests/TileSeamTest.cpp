#include "geometry/TileSeam.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/TileMap.h"
#include "geometry/TileTypeList.h"

using namespace skewpave;

namespace {

std::string Name(int Width, int Height, const TTileTypeEntry& Entry) {
  return std::to_string(Width) + "x" + std::to_string(Height) + " ID " + Entry.IdText + " (" + Entry.AngleCaption +
         ", " + Entry.WidthText + "x" + Entry.HeightText + ")";
}

// Calls Check(Width, Height, Entry, Map, Seam) for every entry listed for
// each picture size, traced with the entry's name.
template <typename TCheck>
void ForEveryEntry(std::initializer_list<std::pair<int, int>> Sizes, TCheck Check) {
  for (auto [Width, Height] : Sizes) {
    TTileTypeList List;
    List.MakeTileTypes(Width, Height);
    for (const TTileTypeEntry& Entry : List.All()) {
      SCOPED_TRACE(Name(Width, Height, Entry));
      Check(Width, Height, Entry, TTileMap(Entry.Type, Width, Height), TTileSeam(Entry.Type, Width, Height));
    }
  }
}

// The first entry of 100 x 60 and of 60 x 100: Mag 2, Lap 1, so sin 2E = 0.6,
// sin E = sqrt(0.1), cos E = sqrt(0.9); the tile is 190 x 63 and the
// stagger 63 sin E. Landscape: the turned right edge (190 cos E, 190 sin E)
// lies next to the row-1 copy at (200 - 63 sin E, 60), the bottom edge
// (-63 sin E, 63 cos E) next to (-63 sin E, 60). Portrait, the same turned
// a quarter: the right edge (-190 sin E, 190 cos E) next to
// (-60, 200 - 63 sin E), the bottom edge (-63 cos E, -63 sin E) next to
// (-60, -63 sin E).
TEST(TileSeam, FirstEntryJumpsByTheRoundingOfItsSides) {
  const long double S = std::sqrt(0.1L), C = std::sqrt(0.9L);
  struct TCase {
    int Width, Height;
    TPlanePoint Right, Bottom;
  } const Cases[] = {
      {100, 60, {190 * C - 200 + 63 * S, 190 * S - 60}, {0, 63 * C - 60}},
      {60, 100, {60 - 190 * S, 190 * C - 200 + 63 * S}, {60 - 63 * C, 0}},
  };
  for (const TCase& Case : Cases) {
    TTileTypeList List;
    List.MakeTileTypes(Case.Width, Case.Height);
    ASSERT_EQ(List[0].Type.Width, 190);
    ASSERT_EQ(List[0].Type.Height, 63);
    SCOPED_TRACE(Name(Case.Width, Case.Height, List[0]));
    const TTileSeam Seam(List[0].Type, Case.Width, Case.Height);
    EXPECT_NEAR(static_cast<double>(Seam.RightJump().X), static_cast<double>(Case.Right.X), 1e-12);
    EXPECT_NEAR(static_cast<double>(Seam.RightJump().Y), static_cast<double>(Case.Right.Y), 1e-12);
    EXPECT_NEAR(static_cast<double>(Seam.BottomJump().X), static_cast<double>(Case.Bottom.X), 1e-12);
    EXPECT_NEAR(static_cast<double>(Seam.BottomJump().Y), static_cast<double>(Case.Bottom.Y), 1e-12);
    EXPECT_NEAR(static_cast<double>(Seam.DriftX()), 0.1913, 1e-4);
    EXPECT_NEAR(static_cast<double>(Seam.DriftY()), 0.2330, 1e-4);
    EXPECT_EQ(Seam.Drift(), Seam.DriftY());
  }
}

// 36.9 degrees has sine 3/5 and cosine 4/5: for 100 x 60 its 400 x 75 tile
// turns its edges onto (320, 240) and (-45, 60), both vectors of the
// arrangement, and so do its seven mirror and quarter-turn variants. No
// other entry of that picture, nor any of 640 x 480, comes within a
// twentieth of a pixel.
TEST(TileSeam, OnlyThePythagoreanAngleRepeatsExactly) {
  struct TCase {
    int Width, Height;
    std::vector<std::string> Exact;
  } const Cases[] = {
      {100, 60, {" 36.9", " 53.1", "126.9", "143.1", "216.9", "233.1", "306.9", "323.1"}},
      {640, 480, {}},
  };
  for (const TCase& Case : Cases) {
    TTileTypeList List;
    List.MakeTileTypes(Case.Width, Case.Height);
    std::vector<std::string> Exact;
    for (const TTileTypeEntry& Entry : List.All()) {
      const TTileSeam Seam(Entry.Type, Case.Width, Case.Height);
      if (Seam.Drift() >= 0.05L) continue;
      Exact.push_back(Entry.AngleCaption);
      EXPECT_LT(Seam.Drift(), 1e-12L) << Name(Case.Width, Case.Height, Entry);
      EXPECT_EQ(Entry.WidthText + "x" + Entry.HeightText, Entry.Type.TypeNo % 4 < 2 ? "400x75" : "75x400");
    }
    std::sort(Exact.begin(), Exact.end());
    EXPECT_EQ(Exact, Case.Exact) << Case.Width << "x" << Case.Height;
  }
}

// Whatever the picture's shape, the jump is the edge less a vector of the
// arrangement, and no vector of it lies nearer the edge. On a picture a
// pixel or two high, a drift of two or three pixels puts the nearest
// vector rows away from the edge's own row (11 x 1, 1 x 13).
TEST(TileSeam, JumpIsToTheNearestVectorOfTheArrangement) {
  ForEveryEntry({{100, 60}, {11, 1}, {1, 13}, {333, 2}, {3, 1000}, {65535, 1525}},
                [](int Width, int Height, const TTileTypeEntry& Entry, const TTileMap& Map, const TTileSeam& Seam) {
                  const long double S = Map.Sin(), C = Map.Cos(), St = Map.Stagger();
                  // Landscape copies repeat with P = (W, 0) and Q = (-St, H); portrait
                  // ones with P = (0, H) and Q = (W, -St). Work in (along P, along Q's
                  // other axis) so that both read alike.
                  const bool H = Entry.Type.TypeH;
                  const long double Period = H ? Width : Height, RowStep = H ? Height : Width;
                  const auto AlongAcross = [H](TPlanePoint Point) { return H ? Point : TPlanePoint{Point.Y, Point.X}; };
                  const TPlanePoint Edges[2] = {{Entry.Type.Width * C, Entry.Type.Width * S},
                                                {-Entry.Type.Height * S, Entry.Type.Height * C}};
                  const TPlanePoint Jumps[2] = {Seam.RightJump(), Seam.BottomJump()};
                  for (int I = 0; I < 2; ++I) {
                    const TPlanePoint Edge = AlongAcross(Edges[I]), Jump = AlongAcross(Jumps[I]);
                    // Edge - Jump = A P + B Q with whole A and B.
                    const long double B = (Edge.Y - Jump.Y) / RowStep;
                    const long double A = (Edge.X - Jump.X + B * St) / Period;
                    EXPECT_NEAR(static_cast<double>(B), std::round(static_cast<double>(B)), 1e-6) << "edge " << I;
                    EXPECT_NEAR(static_cast<double>(A), std::round(static_cast<double>(A)), 1e-6) << "edge " << I;
                    // Every row within Period / RowStep + 2 of the edge's, each with the
                    // copies on either side of the edge.
                    const long double Length = std::hypot(Jump.X, Jump.Y);
                    const long double Rows = std::ceil(Period / RowStep) + 2;
                    const long double Row0 = std::round(Edge.Y / RowStep);
                    for (long double Row = Row0 - Rows; Row <= Row0 + Rows; ++Row) {
                      const long double Column0 = std::floor((Edge.X + Row * St) / Period);
                      for (long double Column = Column0 - 1; Column <= Column0 + 2; ++Column) {
                        const long double Dx = Edge.X - (Column * Period - Row * St), Dy = Edge.Y - Row * RowStep;
                        ASSERT_GE(std::hypot(Dx, Dy), Length - 1e-9L)
                            << "edge " << I << ": row " << Row << ", column " << Column;
                      }
                    }
                  }
                });
}

// The seams as the renderer's map draws them: tile pixels (Wt + k, y) and
// (k, y), and (x, Ht + k) and (x, k), for k = 0 and 1, should show the same
// picture pixel. Moved by (dx, dy), a point whose fractional position is
// spread evenly rounds to another pixel with probability
// 1 - (1 - |dx|)(1 - |dy|) (each clamped to 1); the pixels along a seam
// sample that spread unevenly when the angle is close to a simple slope,
// so the measured share is held to within 0.12 of it.
struct TSeamCount {
  long Pixels = 0;
  long Moved = 0;
  double Share() const { return static_cast<double>(Moved) / static_cast<double>(Pixels); }
};

double ExpectedShare(TPlanePoint Jump) {
  const double X = std::min(1.0, std::fabs(static_cast<double>(Jump.X)));
  const double Y = std::min(1.0, std::fabs(static_cast<double>(Jump.Y)));
  return 1 - (1 - X) * (1 - Y);
}

TEST(TileSeam, DriftPredictsThePixelsThatMoveAcrossTheSeams) {
  struct TEdge {
    double Drift;
    double Share;
  };
  std::vector<TEdge> Edges;
  ForEveryEntry({{100, 60}, {60, 100}, {640, 480}},
                [&Edges](int, int, const TTileTypeEntry& Entry, const TTileMap& Map, const TTileSeam& Seam) {
                  const int Wt = Entry.Type.Width, Ht = Entry.Type.Height;
                  const auto Same = [&Map](int X1, int Y1, int X2, int Y2) {
                    int U1 = 0, V1 = 0, U2 = 0, V2 = 0;
                    Map.PixelOf(X1, Y1, U1, V1);
                    Map.PixelOf(X2, Y2, U2, V2);
                    return U1 == U2 && V1 == V2;
                  };
                  TSeamCount Right, Bottom;
                  for (int K = 0; K < 2; ++K) {
                    for (int Y = 0; Y < Ht; ++Y, ++Right.Pixels) Right.Moved += !Same(Wt + K, Y, K, Y);
                    for (int X = 0; X < Wt; ++X, ++Bottom.Pixels) Bottom.Moved += !Same(X, Ht + K, X, K);
                  }
                  EXPECT_NEAR(Right.Share(), ExpectedShare(Seam.RightJump()), 0.12) << "right edge";
                  EXPECT_NEAR(Bottom.Share(), ExpectedShare(Seam.BottomJump()), 0.12) << "bottom edge";
                  Edges.push_back({static_cast<double>(Seam.DriftX()), Right.Share()});
                  Edges.push_back({static_cast<double>(Seam.DriftY()), Bottom.Share()});
                });
  // Without a drift the seams match; with a drift of a pixel or more
  // nearly nothing does; in between, a quarter of a pixel more drift
  // always moves more of the seam.
  int Exact = 0, Whole = 0;
  for (const TEdge& E : Edges) {
    if (E.Drift < 1e-9) {
      ++Exact;
      EXPECT_LT(E.Share, 0.01) << "drift " << E.Drift;
    }
    if (E.Drift >= 0.99) {
      ++Whole;
      EXPECT_GT(E.Share, 0.98) << "drift " << E.Drift;
    }
    for (const TEdge& F : Edges) {
      if (F.Drift > E.Drift + 0.25) {
        EXPECT_GT(F.Share, E.Share) << "drift " << E.Drift << " and " << F.Drift;
      }
    }
  }
  EXPECT_EQ(Exact, 32);  // both edges of the 36.9 degree entries, landscape and portrait
  EXPECT_GT(Whole, 8);
}

}  // namespace
