#include "geometry/RenderTile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/TileMap.h"
#include "geometry/TileTypeList.h"
#include "tests/support/CoordinatePicture.h"

using namespace skewpave;

namespace {

struct TPixelCase {
  int EntryId;
  const char* Caption;
  int X, Y;  // tile pixel
  int U, V;  // picture pixel it shows
};

// A cleared buffer reads as zero everywhere, fresh pages (large) or not,
// and takes writes like any other.
TEST(PixelBuffer, ClearedBuffersAreZeroAndWritable) {
  for (const auto& [W, H] : std::vector<std::pair<int, int>>{{10, 7}, {2048, 1100}, {0, 5}}) {
    TPixelBuffer Buffer = TPixelBuffer::Cleared(W, H);
    ASSERT_EQ(Buffer.Width(), W);
    ASSERT_EQ(Buffer.Height(), H);
    const std::uint32_t* Bits = Buffer.Bits();
    EXPECT_EQ(std::count(Bits, Bits + Buffer.PixelCount(), 0u), static_cast<std::ptrdiff_t>(Buffer.PixelCount()));
    if (Buffer.PixelCount() == 0) continue;
    Buffer.SetPixel(W - 1, H - 1, 0xFF123456u);
    EXPECT_EQ(Buffer.Pixel(W - 1, H - 1), 0xFF123456u);
    EXPECT_EQ(Buffer.Pixel(0, 0), 0u);
  }
}

// A wide buffer holds 8 bytes a pixel, small or in fresh pages, keeps its
// width of pixel when resized, and is never equal to a 32-bit one.
TEST(PixelBuffer, WideBuffersHoldSixteenBitsAChannel) {
  for (const auto& [W, H] : std::vector<std::pair<int, int>>{{10, 7}, {2048, 1100}}) {
    TPixelBuffer Buffer = TPixelBuffer::Cleared(W, H, true);
    ASSERT_TRUE(Buffer.Wide());
    EXPECT_EQ(Buffer.ByteCount(), Buffer.PixelCount() * 8);
    const std::uint64_t* Bits = Buffer.WideBits();
    EXPECT_EQ(std::count(Bits, Bits + Buffer.PixelCount(), std::uint64_t{0}),
              static_cast<std::ptrdiff_t>(Buffer.PixelCount()));
    Buffer.SetWidePixel(W - 1, H - 1, 0xFFFF123456789ABCull);
    EXPECT_EQ(Buffer.WidePixel(W - 1, H - 1), 0xFFFF123456789ABCull);
    EXPECT_EQ(Buffer.WideRow(H - 1) + W - 1, Buffer.WideBits() + Buffer.PixelCount() - 1);
  }
  TPixelBuffer Wide(4, 4, true);
  Wide.SetSize(8, 3);
  EXPECT_TRUE(Wide.Wide());
  TPixelBuffer Narrow = TPixelBuffer::Cleared(1, 2);
  TPixelBuffer WideZero = TPixelBuffer::Cleared(1, 2, true);
  EXPECT_FALSE(Narrow == WideZero);
  EXPECT_TRUE(WideZero == TPixelBuffer::Cleared(1, 2, true));
  alignas(8) static unsigned char Mapping[16];
  EXPECT_THROW(TPixelBuffer::FromMapping(3, 1, Mapping, sizeof Mapping, true), std::invalid_argument);
}

TEST(RenderTile, KnownPixelsOfThe100x60Picture) {
  const TPixelCase Cases[] = {
      {0, " 18.4", 0, 0, 0, 0},     {0, " 18.4", 10, 50, 94, 51}, {0, " 18.4", 100, 30, 5, 0},
      {0, " 18.4", 189, 62, 80, 59}, {3, "161.6", 1, 0, 99, 0},    {3, "161.6", 0, 1, 20, 59},
  };
  TTileTypeList List;
  List.MakeTileTypes(100, 60);
  const TPixelBuffer Picture = CoordinatePicture(100, 60);
  for (const TPixelCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Caption) + " tile pixel " + std::to_string(Case.X) + "," + std::to_string(Case.Y));
    const TTileTypeEntry& Entry = List[Case.EntryId];
    ASSERT_EQ(Entry.AngleCaption, Case.Caption);
    TPixelBuffer Tile;
    RenderTileReference(Entry.Type, Picture, Tile);
    ASSERT_EQ(Tile.Width(), Entry.Type.Width);
    ASSERT_EQ(Tile.Height(), Entry.Type.Height);
    EXPECT_EQ(Tile.Pixel(Case.X, Case.Y), At(Case.U, Case.V));
  }
}

TEST(RenderTile, KnownStaggersOfThe100x60Picture) {
  TTileTypeList List;
  List.MakeTileTypes(100, 60);
  EXPECT_NEAR(static_cast<double>(TTileMap(List[0].Type, 100, 60).Stagger()), 19.9223, 1e-4);
  EXPECT_NEAR(static_cast<double>(TTileMap(List[3].Type, 100, 60).Stagger()), -19.9223, 1e-4);
}

// Tile pixel (0, 0) always shows picture pixel (0, 0), and the tile is
// filled from the picture only, for landscape and portrait alike.
TEST(RenderTile, EveryEntryStartsAtTheOriginAndStaysInsideThePicture) {
  const std::pair<int, int> Sizes[] = {{13, 7}, {7, 13}, {9, 9}, {1, 1}, {30, 1}, {1, 30}};
  for (auto [W, H] : Sizes) {
    TTileTypeList List;
    List.MakeTileTypes(W, H);
    const TPixelBuffer Picture = CoordinatePicture(W, H);
    for (const TTileTypeEntry& Entry : List.All()) {
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " ID " + Entry.IdText);
      TPixelBuffer Tile;
      RenderTileReference(Entry.Type, Picture, Tile);
      EXPECT_EQ(Tile.Pixel(0, 0), At(0, 0));
      for (int Y = 0; Y < Tile.Height(); ++Y)
        for (int X = 0; X < Tile.Width(); ++X) {
          const std::uint32_t P = Tile.Pixel(X, Y);
          ASSERT_LT(P & 0xFFFF, static_cast<std::uint32_t>(W));
          ASSERT_LT(P >> 16, static_cast<std::uint32_t>(H));
        }
    }
  }
}

TEST(RenderTile, ResizesTheTileAndRefusesEmptyInput) {
  TTileTypeList List;
  List.MakeTileTypes(10, 6);
  TPixelBuffer Tile(3, 3);
  RenderTile(List[5].Type, CoordinatePicture(10, 6), Tile);
  EXPECT_EQ(Tile.Width(), List[5].Type.Width);
  EXPECT_EQ(Tile.Height(), List[5].Type.Height);
  EXPECT_THROW(RenderTile(List[5].Type, TPixelBuffer(), Tile), std::invalid_argument);
  TTileType Flat = List[5].Type;
  Flat.Width = 0;
  EXPECT_THROW(RenderTile(Flat, CoordinatePicture(10, 6), Tile), std::invalid_argument);
}

// With the exact, unrounded tile sides the map from the tile plane to the
// picture repeats in both tile directions: a point and the point one tile
// to the right (or below) fold onto the same place of the picture, up to a
// whole number of picture widths along the row (heights along the column).
TEST(RenderTile, MapIsPeriodicWithTheExactTileSides) {
  const std::pair<int, int> Sizes[] = {{100, 60}, {60, 100}, {37, 11}, {11, 37}, {25, 24}, {640, 480}};
  for (auto [W, H] : Sizes) {
    TTileTypeList List;
    List.MakeTileTypes(W, H);
    const long double L = std::max(W, H), S = std::min(W, H);
    int Checked = 0;
    for (const TTileTypeEntry& Entry : List.All()) {
      const TTileType& T = Entry.Type;
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " ID " + Entry.IdText + " type " + std::to_string(T.TypeNo));
      const long double W1 = L * T.Mag;
      const long double E = std::asin(2 * T.Lap * S / W1) / 2;
      const long double Long = W1 * std::cos(E), Short = W1 * std::sin(E) / T.Lap;
      const bool Turned = T.TypeNo == 2 || T.TypeNo == 3 || T.TypeNo == 6 || T.TypeNo == 7;
      const long double Wt = Turned ? Short : Long, Ht = Turned ? Long : Short;
      ASSERT_NEAR(static_cast<double>(Wt), T.Width, 0.5);
      ASSERT_NEAR(static_cast<double>(Ht), T.Height, 0.5);
      const TTileMap Map(T, W, H, Wt, Ht);
      for (long double X : {0.3L, 17.25L, 101.7L})
        for (long double Y : {0.4L, 9.8L, 55.1L}) {
          const TPlanePoint P = Map.Fold(X, Y);
          for (const TPlanePoint Q : {Map.Fold(X + Wt, Y), Map.Fold(X, Y + Ht), Map.Fold(X - 2 * Wt, Y + 3 * Ht)}) {
            // Points folded to opposite edges of the band are equal only up to
            // one stagger step; skip those rare samples.
            const long double Band = T.TypeH ? P.Y : P.X, Extent = T.TypeH ? H : W;
            if (Band < 1e-6L || Band > Extent - 1e-6L) continue;
            const long double Along = T.TypeH ? P.X - Q.X : P.Y - Q.Y;
            const long double Across = T.TypeH ? P.Y - Q.Y : P.X - Q.X;
            EXPECT_NEAR(static_cast<double>(Across), 0.0, 1e-7);
            EXPECT_NEAR(static_cast<double>(std::remainder(Along, T.TypeH ? W : H)), 0.0, 1e-7);
            ++Checked;
          }
        }
    }
    EXPECT_GT(Checked, 1000);
  }
}

// The same check with a wrong stagger must fail, or the property above
// would prove nothing.
TEST(RenderTile, PeriodicityCheckNoticesAWrongStagger) {
  TTileTypeList List;
  List.MakeTileTypes(100, 60);
  TTileType T = List[0].Type;
  T.TypeNo = 4;  // the stagger of the mirrored variant
  const long double W1 = 200, E = std::asin(0.6L) / 2;
  const TTileMap Map(T, 100, 60, W1 * std::cos(E), W1 * std::sin(E));
  const TPlanePoint P = Map.Fold(0.3L, 0.4L), Q = Map.Fold(0.3L + W1 * std::cos(E), 0.4L);
  EXPECT_GT(std::fabs(static_cast<double>(std::remainder(P.X - Q.X, 100.0L))), 1.0);
}

}  // namespace
