#include "geometry/TileFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/TileFamily.h"
#include "geometry/TileTypeList.h"

using namespace skewpave;

namespace {

std::string Describe(const TTileType& T) {
  return "mag " + std::to_string(T.Mag) + " lap " + std::to_string(T.Lap) + " type " + std::to_string(T.TypeNo) +
         " " + std::to_string(T.Width) + "x" + std::to_string(T.Height);
}

long double Degrees(const TTileType& T) { return T.Angle * 180 / Pi; }

long double CircleDistance(long double A, long double B) {
  long double D = std::fabs(A - B);
  while (D >= 360) D -= 360;
  return std::min(D, 360 - D);
}

// The ranking done the plain way: every group of the family tried, no
// pruning, ties within 1e-9 degrees compared by pixels, Mag, Lap, TypeNo,
// and a candidate dropped when a kept one has its angle.
std::vector<TTileType> PlainSearch(int W, int H, long double Wanted, int MaxSide, std::size_t Count,
                                   const TTileFinder::TFilter& Keeps = {}) {
  const TTileFamily Family(W, H);
  std::vector<TTileType> All;
  for (int Mag = 1; Mag <= 99; ++Mag)
    for (int Lap = 1; Family.Admits(Mag, Lap); ++Lap)
      for (int Type = 1; Type <= 8; ++Type) {
        const TTileType T = Family.Candidate(Mag, Lap, Type);
        if (T.Width <= MaxSide && T.Height <= MaxSide && (!Keeps || Keeps(T))) All.push_back(T);
      }
  const auto Key = [](const TTileType& T) {
    return std::make_tuple(static_cast<std::int64_t>(T.Width) * T.Height, T.Mag, T.Lap, T.TypeNo);
  };
  std::vector<TTileType> Kept;
  while (Kept.size() < Count && !All.empty()) {
    auto Best = All.begin();
    for (auto It = All.begin(); It != All.end(); ++It) {
      const long double A = CircleDistance(Degrees(*It), Wanted), B = CircleDistance(Degrees(*Best), Wanted);
      if (std::fabs(A - B) > 1e-9L ? A < B : Key(*It) < Key(*Best)) Best = It;
    }
    const TTileType Chosen = *Best;
    All.erase(Best);
    const bool Repeats = std::any_of(Kept.begin(), Kept.end(), [&](const TTileType& K) {
      return CircleDistance(Degrees(K), Degrees(Chosen)) <= 1e-9L;
    });
    if (!Repeats) Kept.push_back(Chosen);
  }
  return Kept;
}

}  // namespace

// Every listed entry is the family's candidate of its Mag, Lap and TypeNo,
// field for field, and the family admits exactly the groups the list
// walks: d = 1 is inside (80 x 80, Mag 2), one Lap more is not.
TEST(TileFamily, ListedEntriesAreItsCandidates) {
  for (auto [W, H] : {std::pair{100, 60}, {60, 100}, {80, 80}, {1, 1}, {300, 10}, {641, 479}, {4000, 3000}}) {
    TTileTypeList List;
    List.MakeTileTypes(W, H);
    const TTileFamily Family(W, H);
    for (const TTileTypeEntry& Entry : List.All()) {
      const TTileType& T = Entry.Type;
      const TTileType C = Family.Candidate(T.Mag, T.Lap, T.TypeNo);
      EXPECT_TRUE(C.Angle == T.Angle && C.TypeH == T.TypeH && C.Width == T.Width && C.Height == T.Height)
          << W << "x" << H << " ID " << Entry.IdText;
    }
  }
  const struct {
    int W, H, Mag, MaxLap;
  } Laps[] = {{80, 80, 1, 0}, {80, 80, 2, 1}, {80, 80, 3, 1}, {100, 60, 1, 0}, {100, 60, 2, 1},
              {100, 60, 4, 3}, {300, 10, 1, 15}, {1, 1, 99, 49}, {1, 1, 100, 0}, {1, 1, 0, 0}};
  for (const auto& L : Laps) {
    const TTileFamily Family(L.W, L.H);
    EXPECT_EQ(Family.MaxLap(L.Mag), L.MaxLap) << L.W << "x" << L.H << " mag " << L.Mag;
    if (L.MaxLap > 0) {
      EXPECT_TRUE(Family.Admits(L.Mag, L.MaxLap));
    }
    EXPECT_FALSE(Family.Admits(L.Mag, L.MaxLap + 1));
  }
}

TEST(TileFamily, CandidateRefusesWhatTheFamilyDoesNotHold) {
  const TTileFamily Family(100, 60);
  // Mag 4, Lap 2 is listed under Mag 2, Lap 1's captions, yet is a tile
  // of its own: 18.43 degrees, 379 x 63.
  const TTileType T = Family.Candidate(4, 2, 1);
  EXPECT_EQ(T.Width, 379);
  EXPECT_EQ(T.Height, 63);
  EXPECT_EQ(AngleCaption(T.Angle), " 18.4");
  for (auto [Mag, Lap, Type] : {std::tuple{1, 1, 1}, {4, 4, 1}, {0, 1, 1}, {100, 1, 1}, {2, 0, 1}, {2, 1, 0}, {2, 1, 9}})
    EXPECT_THROW(Family.Candidate(Mag, Lap, Type), std::invalid_argument) << Mag << " " << Lap << " " << Type;
  EXPECT_THROW(TTileFamily(0, 5), std::invalid_argument);
  EXPECT_THROW(TTileFamily(30000000, 5), std::invalid_argument);
}

// Known answers: for 640 x 480 at 40 degrees the list's nearest entry is
// 45.0; within 8192 px a side the family has 37.32 (7125 x 604), within
// 16384 px 39.93 (15705 x 626). For 100 x 60 a tile of at most 8192 px a
// side lies within a degree of every angle; the widest gap is below 45
// degrees, which Lap / Mag reaches only as 5/6 (45.0) and 79/95 (43.1).
TEST(TileFinder, FindsTilesTheListDoesNotReach) {
  const TTileFinder Photo(640, 480);
  const std::vector<TTileMatch> Found = Photo.Find(40, 8192, 10);
  ASSERT_EQ(Found.size(), 10u);
  EXPECT_EQ(Describe(Found[0].Type), "mag 14 lap 9 type 1 7125x604");
  EXPECT_NEAR(static_cast<double>(Found[0].Degrees), 37.32, 0.005);
  EXPECT_NEAR(static_cast<double>(Found[0].Error), 2.68, 0.005);
  for (std::size_t I = 1; I < Found.size(); ++I) {
    EXPECT_GE(Found[I].Error, Found[I - 1].Error - 1e-9L);
    EXPECT_LE(std::max(Found[I].Type.Width, Found[I].Type.Height), 8192);
  }
  const std::vector<TTileMatch> Wider = Photo.Find(40, 16384, 1);
  ASSERT_EQ(Wider.size(), 1u);
  EXPECT_EQ(Describe(Wider[0].Type), "mag 32 lap 21 type 1 15705x626");

  const TTileFinder Small(100, 60);
  long double Worst = 0;
  for (int Degrees = 0; Degrees < 360; ++Degrees) {
    const std::vector<TTileMatch> Best = Small.Find(Degrees, 8192, 1);
    ASSERT_EQ(Best.size(), 1u);
    Worst = std::max(Worst, Best[0].Error);
  }
  EXPECT_LT(Worst, 1.0L);
  // Groups with d = 1 (Lap / Mag = 5/6) reach 45 degrees only up to the
  // rounding of d, a few 1e-8 degrees apart: rows of their own.
  const std::vector<TTileMatch> InTheGap = Small.Find(44.1L, 8192, 40);
  ASSERT_FALSE(InTheGap.empty());
  EXPECT_NEAR(static_cast<double>(InTheGap[0].Degrees), 45.0, 1e-6);
  const auto Below = std::find_if(InTheGap.begin(), InTheGap.end(), [](const TTileMatch& M) { return M.Degrees < 44; });
  ASSERT_NE(Below, InTheGap.end());
  EXPECT_NEAR(static_cast<double>(Below->Degrees), 43.14, 0.005);
}

// Ties: at 0 degrees the smallest angle e and 360 - e lie equally far and
// their tiles are alike, so TypeNo decides (1 before 8); at 18.43 degrees
// Mag 2, Lap 1 (190 x 63) and Mag 4, Lap 2 (379 x 63) share the angle,
// the smaller tile is kept and the other left out.
TEST(TileFinder, TiesGoToTheSmallerTileThenTheLowerNumbers) {
  const TTileFinder Finder(100, 60);
  const std::vector<TTileMatch> AtZero = Finder.Find(0, 16384, 2);
  ASSERT_EQ(AtZero.size(), 2u);
  EXPECT_EQ(AtZero[0].Type.TypeNo, 1);
  EXPECT_EQ(AtZero[1].Type.TypeNo, 8);
  EXPECT_EQ(AtZero[0].Type.Mag, AtZero[1].Type.Mag);
  EXPECT_EQ(AtZero[0].Type.Lap, AtZero[1].Type.Lap);
  EXPECT_NEAR(static_cast<double>(AtZero[0].Error), static_cast<double>(AtZero[1].Error), 1e-12);

  const std::vector<TTileMatch> Near = Finder.Find(18.4349488L, 16384, 5);
  ASSERT_EQ(Near.size(), 5u);
  EXPECT_EQ(Describe(Near[0].Type), "mag 2 lap 1 type 1 190x63");
  for (std::size_t I = 1; I < Near.size(); ++I)
    EXPECT_GT(std::fabs(Near[I].Degrees - Near[0].Degrees), 1e-9L) << Describe(Near[I].Type);
}

// The pruned, sorted search against trying every candidate, over
// landscape, portrait, square and strip pictures, angles on every side of
// the circle (and beyond it), and limits that cut the family short.
TEST(TileFinder, AgreesWithAPlainSearch) {
  const struct {
    int W, H;
    long double Angle;
    int MaxSide;
  } Cases[] = {{100, 60, 24, 16384},  {60, 100, 24, 16384},  {80, 80, 45, 16384},  {80, 80, 10, 500},
               {300, 10, 3, 2000},    {10, 300, 271.5, 900}, {640, 480, 40, 4000}, {641, 479, -20, 16384},
               {1, 1, 33.3, 30},      {5, 3, 359.99, 64},    {100, 60, 720 + 18.4349488L, 1000}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H) + " at " + std::to_string(static_cast<double>(C.Angle)) +
                 " within " + std::to_string(C.MaxSide));
    const std::vector<TTileMatch> Found = TTileFinder(C.W, C.H).Find(C.Angle, C.MaxSide, 6);
    const std::vector<TTileType> Expected = PlainSearch(C.W, C.H, C.Angle, C.MaxSide, 6);
    ASSERT_EQ(Found.size(), Expected.size());
    for (std::size_t I = 0; I < Found.size(); ++I)
      EXPECT_EQ(Describe(Found[I].Type), Describe(Expected[I])) << "row " << I;
  }
}

// Nothing fits below the family's smallest tile: 80 x 80's is 113 x 113
// (Mag 2, Lap 1 at 45 degrees), 300 x 10's Mag 1, Lap 15, where d = 1:
// 300 cos 45 degrees, 212 px wide.
TEST(TileFinder, LimitBelowTheSmallestTileFindsNothing) {
  const TTileFinder Square(80, 80);
  EXPECT_EQ(Square.SmallestSide(), 113);
  EXPECT_TRUE(Square.Find(45, 112, 10).empty());
  EXPECT_EQ(Square.Find(45, 113, 10).size(), 4u);  // the four odd variants at 45, 135, 225, 315
  const TTileFinder Strip(300, 10);
  EXPECT_EQ(Strip.SmallestSide(), 212);
  EXPECT_TRUE(Strip.Find(0, 211, 1).empty());
  ASSERT_EQ(Strip.Find(0, 212, 1).size(), 1u);
}

// A filter keeps candidates out of the ranking altogether: what it
// refuses neither fills a row nor stands for its angle, so at 18.43
// degrees of 100 x 60, with Mag 2 refused, Mag 4, Lap 2 (379 x 63) is
// found for the angle Mag 2, Lap 1 (190 x 63) would otherwise hold.
TEST(TileFinder, FilteredCandidatesTakeNoPartInTheRanking) {
  const TTileFinder Finder(100, 60);
  const auto NotMagTwo = [](const TTileType& T) { return T.Mag != 2; };
  const std::vector<TTileMatch> Near = Finder.Find(18.4349488L, 16384, 3, NotMagTwo);
  ASSERT_EQ(Near.size(), 3u);
  EXPECT_EQ(Describe(Near[0].Type), "mag 4 lap 2 type 1 379x63");
  for (const TTileMatch& M : Near) EXPECT_NE(M.Type.Mag, 2) << Describe(M.Type);

  // Against the plain search with the same filter: even widths only, and
  // widths that go into 3600 a whole number of times.
  const auto EvenWidth = [](const TTileType& T) { return T.Width % 2 == 0; };
  const auto Into3600 = [](const TTileType& T) { return 3600 % T.Width == 0; };
  const struct {
    int W, H;
    long double Angle;
    int MaxSide;
    TTileFinder::TFilter Keeps;
    const char* Name;
  } Cases[] = {{100, 60, 24, 16384, EvenWidth, "even widths"},
               {640, 480, 40, 8192, EvenWidth, "even widths"},
               {100, 60, 10, 16384, Into3600, "widths into 3600"},
               {300, 10, 3, 4000, Into3600, "widths into 3600"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H) + " " + C.Name);
    const std::vector<TTileMatch> Found = TTileFinder(C.W, C.H).Find(C.Angle, C.MaxSide, 6, C.Keeps);
    const std::vector<TTileType> Expected = PlainSearch(C.W, C.H, C.Angle, C.MaxSide, 6, C.Keeps);
    ASSERT_FALSE(Expected.empty());
    ASSERT_EQ(Found.size(), Expected.size());
    for (std::size_t I = 0; I < Found.size(); ++I)
      EXPECT_EQ(Describe(Found[I].Type), Describe(Expected[I])) << "row " << I;
  }
  EXPECT_TRUE(Finder.Find(0, 16384, 5, [](const TTileType&) { return false; }).empty());
}

// A side repeats in a length when a whole number of sides, at least one,
// comes within half a pixel of it; the length itself is not rounded.
TEST(TileFinder, RepeatsInAWholeNumberOfSidesWithinHalfAPixel) {
  const struct {
    long double Length;
    int Side;
    bool Repeats;
  } Cases[] = {
      {3600, 3600, true},    {3600, 1800, true},     {3600, 1200, true},     {3600, 1201, false},  // 3 x 1201 = 3603
      {3600.4L, 1200, true}, {3600.5L, 1800, true},  {3600.6L, 1800, false},                       // 0.4, 0.5, 0.6 off
      {3599.5L, 3600, true}, {3599.4L, 3600, false}, {3600, 3601, false},    {3600, 7200, false},
      {1000, 3000, false},                                                    // no whole tile fits
      {3787.6L, 947, true},  {3787.4L, 947, false},  {3787.6L, 1262, false},  // 4 x 947 = 3788
      {0, 10, false},        {-3600, 1800, false},   {3600, 0, false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(RepeatsIn(C.Length, C.Side), C.Repeats) << static_cast<double>(C.Length) << " / " << C.Side;
}
