/*
 * Pins down the list that MakeTileTypes builds for a picture size: the exact first entries for one
 * landscape size, then properties of turned, square, tiny, elongated and huge sizes. A test fills
 * its own TTileTypeList and reads it back through Count, the index operator and All, with GroupOf
 * picking out one Mag and Lap. A group has up to eight variants and loses those whose caption is
 * already listed, so many expectations are about which captions survive. The last two tests
 * exercise AddTileType and Round without MakeTileTypes.
 */
#include "geometry/TileTypeList.h"

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace skewpave;

namespace {

// One expected row; its position in the table is the entry's ID. TypeH has no field because the
// landscape test expects it to be true throughout.
struct TExpectedEntry {
  const char* Caption;
  int Width;
  int Height;
  int Mag;
  int Lap;
  int TypeNo;
};

// The pointers lead into List, so they hold only while it lives and is not filled again. They keep
// list order, and a group that was never listed gives an empty vector.
std::vector<const TTileTypeEntry*> GroupOf(const TTileTypeList& List, int Mag, int Lap) {
  std::vector<const TTileTypeEntry*> Group;
  for (const TTileTypeEntry& Entry : List.All())
    if (Entry.Type.Mag == Mag && Entry.Type.Lap == Lap) Group.push_back(&Entry);
  return Group;
}

TEST(TileTypeList, Landscape100x60ListsItsKnownEntries) {
  TTileTypeList List;
  List.MakeTileTypes(100, 60);
  // 132 is no multiple of eight, so at least one group further down the list is only partly there.
  ASSERT_EQ(List.Count(), 132);

  // Five groups of eight, by rising Mag and then Lap. With sin 2E = 2 * Lap * 60 / (Mag * 100),
  // Mag 3, Lap 2 gives 0.8, so E = 26.6 degrees and the sides are 300 cos E = 268 and 60 / cos E =
  // 67. Variants 2, 3, 6 and 7 have the two sides exchanged.
  const TExpectedEntry Expected[] = {
      {" 18.4", 190, 63, 2, 1, 1},  {" 71.6", 63, 190, 2, 1, 2},  {"108.4", 63, 190, 2, 1, 3},
      {"161.6", 190, 63, 2, 1, 4},  {"198.4", 190, 63, 2, 1, 5},  {"251.6", 63, 190, 2, 1, 6},
      {"288.4", 63, 190, 2, 1, 7},  {"341.6", 190, 63, 2, 1, 8},  {" 11.8", 294, 61, 3, 1, 1},
      {" 78.2", 61, 294, 3, 1, 2},  {"101.8", 61, 294, 3, 1, 3},  {"168.2", 294, 61, 3, 1, 4},
      {"191.8", 294, 61, 3, 1, 5},  {"258.2", 61, 294, 3, 1, 6},  {"281.8", 61, 294, 3, 1, 7},
      {"348.2", 294, 61, 3, 1, 8},  {" 26.6", 268, 67, 3, 2, 1},  {" 63.4", 67, 268, 3, 2, 2},
      {"116.6", 67, 268, 3, 2, 3},  {"153.4", 268, 67, 3, 2, 4},  {"206.6", 268, 67, 3, 2, 5},
      {"243.4", 67, 268, 3, 2, 6},  {"296.6", 67, 268, 3, 2, 7},  {"333.4", 268, 67, 3, 2, 8},
      {"  8.7", 395, 61, 4, 1, 1},  {" 81.3", 61, 395, 4, 1, 2},  {" 98.7", 61, 395, 4, 1, 3},
      {"171.3", 395, 61, 4, 1, 4},  {"188.7", 395, 61, 4, 1, 5},  {"261.3", 61, 395, 4, 1, 6},
      {"278.7", 61, 395, 4, 1, 7},  {"351.3", 395, 61, 4, 1, 8},  {" 32.1", 339, 71, 4, 3, 1},
      {" 57.9", 71, 339, 4, 3, 2},  {"122.1", 71, 339, 4, 3, 3},  {"147.9", 339, 71, 4, 3, 4},
      {"212.1", 339, 71, 4, 3, 5},  {"237.9", 71, 339, 4, 3, 6},  {"302.1", 71, 339, 4, 3, 7},
      {"327.9", 339, 71, 4, 3, 8},
  };
  for (int Id = 0; Id < static_cast<int>(std::size(Expected)); ++Id) {
    SCOPED_TRACE("ID " + std::to_string(Id));
    const TTileTypeEntry& Entry = List[Id];
    EXPECT_EQ(Entry.AngleCaption, Expected[Id].Caption);
    EXPECT_EQ(Entry.Type.Width, Expected[Id].Width);
    EXPECT_EQ(Entry.Type.Height, Expected[Id].Height);
    EXPECT_EQ(Entry.Type.Mag, Expected[Id].Mag);
    EXPECT_EQ(Entry.Type.Lap, Expected[Id].Lap);
    EXPECT_EQ(Entry.Type.TypeNo, Expected[Id].TypeNo);
    EXPECT_TRUE(Entry.Type.TypeH);
  }
  // Here the sine would have to be 2 * 60 / 100 = 1.2, which no angle has.
  EXPECT_TRUE(GroupOf(List, 1, 1).empty());
  EXPECT_TRUE(GroupOf(List, 4, 2).empty()) << "all eight captions repeat Mag 2, Lap 1";

  int LargestMag = 0;
  // Shows where the listing stops: the limit on entries is reached among the groups of Mag 8.
  for (const TTileTypeEntry& Entry : List.All()) LargestMag = std::max(LargestMag, Entry.Type.Mag);
  EXPECT_EQ(LargestMag, 8);
}

TEST(TileTypeList, DisplayTextsOfAnEntry) {
  TTileTypeList List;
  List.MakeTileTypes(100, 60);
  const TTileTypeEntry& Entry = List[3];
  EXPECT_EQ(Entry.AngleCaption, "161.6");
  EXPECT_EQ(Entry.WidthText, "190");
  EXPECT_EQ(Entry.HeightText, "63");
  // The two bytes are the UTF-8 multiplication sign. The literal is split because the digit 2
  // would otherwise be read as part of the hex escape.
  EXPECT_EQ(Entry.CopiesText, "\xC3\x97" "2");
  EXPECT_EQ(Entry.IdText, "3");
  // Two leading blanks: captions are padded to five characters.
  EXPECT_EQ(List[24].AngleCaption, "  8.7");
}

TEST(TileTypeList, PortraitIsTheLandscapeListTurnedAQuarter) {
  TTileTypeList Landscape, Portrait;
  Landscape.MakeTileTypes(100, 60);
  Portrait.MakeTileTypes(60, 100);
  ASSERT_EQ(Portrait.Count(), Landscape.Count());
  // 18.4 + 90. The tile keeps its 190 x 63 because the quarter turn is already in the angle.
  EXPECT_EQ(Portrait[0].AngleCaption, "108.4");
  EXPECT_EQ(Portrait[0].Type.Width, 190);
  EXPECT_EQ(Portrait[0].Type.Height, 63);
  // The first groups of the 100 x 60 list (IDs 0 to 39). Further on a caption that
  // prints alike after the quarter turn can drop a different candidate.
  for (int Id = 0; Id < 40; ++Id) {
    SCOPED_TRACE("ID " + std::to_string(Id));
    const TTileType& P = Portrait[Id].Type;
    const TTileType& L = Landscape[Id].Type;
    EXPECT_FALSE(P.TypeH);
    EXPECT_EQ(P.TypeNo, L.TypeNo);
    EXPECT_EQ(P.Width, L.Width);
    EXPECT_EQ(P.Height, L.Height);
    EXPECT_EQ(P.Mag, L.Mag);
    EXPECT_EQ(P.Lap, L.Lap);
    // The remainder folds differences that cross 360 degrees: ID 6 goes from 288.4 to 18.4, which
    // is -270 and becomes 90. Both captions are rounded to a tenth, so the difference can be off
    // by 0.1.
    const double Turn = std::remainder(std::stod(Portrait[Id].AngleCaption) - std::stod(Landscape[Id].AngleCaption), 360.0);
    // Mirrored variants (even TypeNo) turn the other way.
    EXPECT_NEAR(Turn, P.TypeNo % 2 ? 90.0 : -90.0, 0.11);
  }
}

TEST(TileTypeList, SquarePictureKeepsOnlyTheOddVariantsAtFortyFiveDegrees) {
  TTileTypeList List;
  List.MakeTileTypes(80, 80);
  EXPECT_TRUE(GroupOf(List, 1, 1).empty()) << "d = 2 admits nothing";
  const std::vector<const TTileTypeEntry*> Group = GroupOf(List, 2, 1);
  // Has to stop the test on failure, since the loop below indexes the four captions by the group's
  // size.
  ASSERT_EQ(Group.size(), 4u);
  const char* Captions[] = {" 45.0", "135.0", "225.0", "315.0"};
  for (std::size_t I = 0; I < Group.size(); ++I) {
    EXPECT_EQ(Group[I]->AngleCaption, Captions[I]);
    EXPECT_EQ(Group[I]->Type.TypeNo, static_cast<int>(2 * I + 1));
    // 2 * 80 * cos 45 and 80 / cos 45 are both 113.1. At 45 degrees the even variants land on
    // captions the odd ones have taken, for example 90 - 45 = 45.
    EXPECT_EQ(Group[I]->Type.Width, 113);
    EXPECT_EQ(Group[I]->Type.Height, 113);
    EXPECT_EQ(Group[I]->IdText, std::to_string(I));
  }
}

TEST(TileTypeList, OnePixelPictureStillFillsTheList) {
  TTileTypeList List;
  List.MakeTileTypes(1, 1);
  EXPECT_EQ(List.Count(), 132);
  for (const TTileTypeEntry& Entry : List.All()) {
    // Rounding must not bring a side of so small a tile down to zero.
    EXPECT_GE(Entry.Type.Width, 1);
    EXPECT_GE(Entry.Type.Height, 1);
    EXPECT_LE(Entry.Type.Width, 11);
    EXPECT_LE(Entry.Type.Height, 11);
  }
}

TEST(TileTypeList, ElongatedPictureFillsMostOfTheListWithMagOne) {
  TTileTypeList List;
  List.MakeTileTypes(300, 10);
  // The groups below account for all entries: 14 * 8 + 4 for Mag 1, then 8 + 8 for Mag 2, makes
  // 132.
  EXPECT_EQ(List.Count(), 132);
  for (int Lap = 1; Lap <= 14; ++Lap) EXPECT_EQ(GroupOf(List, 1, Lap).size(), 8u) << "Lap " << Lap;
  EXPECT_EQ(GroupOf(List, 1, 15).size(), 4u) << "d = 1 exactly: the 45 degree group";
  EXPECT_TRUE(GroupOf(List, 1, 16).empty());
  EXPECT_EQ(GroupOf(List, 2, 1).size(), 8u);
  EXPECT_TRUE(GroupOf(List, 2, 2).empty()) << "same angles as Mag 1, Lap 1";
  EXPECT_EQ(GroupOf(List, 2, 3).size(), 8u);
  EXPECT_EQ(List[List.Count() - 1].Type.Mag, 2);
  EXPECT_EQ(List[List.Count() - 1].Type.Lap, 3);
}

// Whatever the size: IDs dense, captions unique, angles normalised, sides
// at least 1, the limit checked only between groups.
TEST(TileTypeList, InvariantsHoldOverManySizes) {
  const std::pair<int, int> Sizes[] = {{1, 1},   {2, 1},     {1, 2},    {3, 7},      {17, 17}, {640, 480},
                                       {480, 640}, {300, 10}, {1, 2000}, {4000, 3000}, {6000, 4000}, {999, 998}};
  for (auto [W, H] : Sizes) {
    SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
    TTileTypeList List;
    List.MakeTileTypes(W, H);
    EXPECT_GE(List.Count(), MaxTileTypes);
    // A last group may start with one place left, at MaxTileTypes - 1, and still add all eight
    // variants.
    EXPECT_LE(List.Count(), MaxTileTypes + 7);
    std::set<std::string> Captions;
    for (int Id = 0; Id < List.Count(); ++Id) {
      const TTileTypeEntry& Entry = List[Id];
      EXPECT_EQ(Entry.IdText, std::to_string(Id));
      EXPECT_TRUE(Captions.insert(Entry.AngleCaption).second) << Entry.AngleCaption;
      EXPECT_EQ(Entry.AngleCaption.size(), 5u);
      EXPECT_GE(Entry.Type.Angle, 0);
      // The upper bound is included because an angle of exactly 2 pi is kept as it is.
      EXPECT_LE(Entry.Type.Angle, 2 * Pi);
      EXPECT_GE(Entry.Type.Width, 1);
      EXPECT_GE(Entry.Type.Height, 1);
      EXPECT_GE(Entry.Type.Mag, 1);
      EXPECT_LT(Entry.Type.Mag, MaxMag);
      // A square counts as landscape.
      EXPECT_EQ(Entry.Type.TypeH, W >= H);
    }
  }
}

TEST(TileTypeList, SecondRunStartsAfresh) {
  TTileTypeList List;
  List.MakeTileTypes(100, 60);
  List.MakeTileTypes(80, 80);
  // An entry left over from the first run would still show 18.4 here.
  EXPECT_EQ(List[0].AngleCaption, " 45.0");
  EXPECT_EQ(List[0].IdText, "0");
  EXPECT_EQ(List.Count(), 132);
}

TEST(TileTypeList, RefusesSizesItCannotEnumerate) {
  TTileTypeList List;
  EXPECT_THROW(List.MakeTileTypes(0, 10), std::invalid_argument);
  EXPECT_THROW(List.MakeTileTypes(10, 0), std::invalid_argument);
  // 21691754 x 99, the longest tile side, still fits 32 bits; one more
  // pixel does not.
  constexpr int LongestSide = 21691754;
  // The longest size gives 21691754 * 99 = 2147483646, one below the largest 32-bit int.
  EXPECT_THROW(List.MakeTileTypes(LongestSide + 1, 1), std::invalid_argument);
  EXPECT_THROW(List.MakeTileTypes(1, LongestSide + 1), std::invalid_argument);
  // The limit itself must be accepted, and a side that overflowed would fail the width check
  // below.
  List.MakeTileTypes(LongestSide, LongestSide);
  for (const TTileTypeEntry& Entry : List.All()) EXPECT_GT(Entry.Type.Width, LongestSide / 2);
}

TEST(TileTypeList, AddTileTypeNormalisesAndDropsRepeatedCaptions) {
  TTileTypeList List;
  // -90 degrees is brought to 270. The next call comes to the same caption and is dropped, so the
  // entry keeps TypeNo 1.
  List.AddTileType(1, true, -Pi / 2, 5, 6, 2, 1);
  List.AddTileType(2, true, 3 * Pi + Pi / 2, 5, 6, 2, 1);  // 270 degrees again
  List.AddTileType(3, true, 2 * Pi, 7, 8, 3, 1);
  ASSERT_EQ(List.Count(), 2);
  EXPECT_EQ(List[0].AngleCaption, "270.0");
  EXPECT_EQ(List[0].Type.TypeNo, 1);
  EXPECT_EQ(List[1].AngleCaption, "360.0") << "exactly 2pi stays 2pi";
}

TEST(TileTypeList, RoundsHalvesToEven) {
  // 1.5 and 2.5 both go to 2, the even neighbour; 2.4999 is no tie and simply goes to the nearest.
  const std::pair<long double, long double> Cases[] = {{0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2}, {2.4999L, 2}};
  for (auto [In, Out] : Cases) EXPECT_EQ(Round(In), Out) << static_cast<double>(In);
}

}  // namespace
