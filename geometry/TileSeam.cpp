#include "TileSeam.h"

#include <cmath>
#include <limits>

namespace skewpave {

namespace {

// The arrangement in coordinates along and across its staggered rows: row
// B lies at Across = B * RowStep and holds a copy at Along = -B * Shift
// and every Period from there. Returns (Along, Across) less the nearest
// such vector.
// Rows are tried outwards from the nearest one until a row's distance
// across alone is no better than the best found: a drift beyond half a
// RowStep, which pictures a pixel or two high reach, can put the nearest
// vector rows away from the point's own.
TPlanePoint NearestOffset(long double Along, long double Across, long double Period, long double RowStep,
                          long double Shift) {
  const long double First = std::nearbyint(Across / RowStep);
  TPlanePoint Best{0, 0};
  long double BestLength = std::numeric_limits<long double>::infinity();
  const auto Try = [&](long double Row) {
    const long double Off = Across - Row * RowStep;
    if (std::fabs(Off) >= BestLength) return false;
    long double In = Along + Row * Shift;
    In -= Period * std::nearbyint(In / Period);
    const long double Length = std::hypot(In, Off);
    if (Length < BestLength) {
      BestLength = Length;
      Best = {In, Off};
    }
    return true;
  };
  Try(First);
  for (long double Step = 1;; ++Step) {
    const bool Above = Try(First + Step);
    const bool Below = Try(First - Step);
    if (!Above && !Below) return Best;
  }
}

}  // namespace

TTileSeam::TTileSeam(const TTileType& Type, int PictureWidth, int PictureHeight) {
  const TTileMap Map(Type, PictureWidth, PictureHeight);
  const long double S = Map.Sin(), C = Map.Cos(), St = Map.Stagger();
  const long double Wt = Type.Width, Ht = Type.Height;
  const long double W = PictureWidth, H = PictureHeight;
  // The tile's edges as the map turns them: (x, y) goes to (x C - y S, x S + y C).
  const TPlanePoint Edges[2] = {{Wt * C, Wt * S}, {-Ht * S, Ht * C}};
  TPlanePoint Jumps[2];
  for (int I = 0; I < 2; ++I) {
    const TPlanePoint& E = Edges[I];
    if (Type.TypeH) {
      // Copies repeat with (W, 0) and with (-St, H).
      Jumps[I] = NearestOffset(E.X, E.Y, W, H, St);
    } else {
      // Copies repeat with (0, H) and with (W, -St): the same with the
      // axes swapped.
      const TPlanePoint Swapped = NearestOffset(E.Y, E.X, H, W, St);
      Jumps[I] = {Swapped.Y, Swapped.X};
    }
  }
  Right = Jumps[0];
  Bottom = Jumps[1];
  LengthRight = std::hypot(Right.X, Right.Y);
  LengthBottom = std::hypot(Bottom.X, Bottom.Y);
}

}  // namespace skewpave
