#include "TileFinder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace skewpave {

namespace {

long double Distance(long double From, long double To) {
  const long double D = std::fmod(std::fabs(From - To), 360.0L);
  return std::min(D, 360 - D);
}

std::int64_t Pixels(const TTileType& T) { return static_cast<std::int64_t>(T.Width) * T.Height; }

bool Before(const TTileMatch& A, const TTileMatch& B) {
  if (A.Error != B.Error) return A.Error < B.Error;
  if (Pixels(A.Type) != Pixels(B.Type)) return Pixels(A.Type) < Pixels(B.Type);
  if (A.Type.Mag != B.Type.Mag) return A.Type.Mag < B.Type.Mag;
  if (A.Type.Lap != B.Type.Lap) return A.Type.Lap < B.Type.Lap;
  return A.Type.TypeNo < B.Type.TypeNo;
}

// The same order with distances within the tolerance of the first of
// their run counted as equal.
bool BeforeTied(const TTileMatch& A, const TTileMatch& B) {
  if (Pixels(A.Type) != Pixels(B.Type)) return Pixels(A.Type) < Pixels(B.Type);
  if (A.Type.Mag != B.Type.Mag) return A.Type.Mag < B.Type.Mag;
  if (A.Type.Lap != B.Type.Lap) return A.Type.Lap < B.Type.Lap;
  return A.Type.TypeNo < B.Type.TypeNo;
}

}  // namespace

TTileFinder::TTileFinder(int Width, int Height) : Tiles(Width, Height) {}

int TTileFinder::LongSide(int Mag, int Lap) const {
  // The variants share the base orientation's sides, the width the longer.
  const TTileType Base = Tiles.Candidate(Mag, Lap, 1);
  return std::max(Base.Width, Base.Height);
}

int TTileFinder::FirstFitting(int Mag, int MaxSide) const {
  // The base width shrinks as Lap grows (the angle grows towards 45
  // degrees), so the tiles that fit are the last Laps of Mag.
  int Low = 1, High = Tiles.MaxLap(Mag) + 1;
  while (Low < High) {
    const int Middle = Low + (High - Low) / 2;
    if (LongSide(Mag, Middle) <= MaxSide)
      High = Middle;
    else
      Low = Middle + 1;
  }
  return Low;
}

std::vector<TTileMatch> TTileFinder::Find(long double Degrees, int MaxSide, int Count, const TFilter& Keeps) const {
  std::vector<TTileMatch> Candidates;
  if (Count < 1 || !std::isfinite(Degrees)) return {};
  for (int Mag = 1; Mag < MaxMag; ++Mag) {
    const int Last = Tiles.MaxLap(Mag);
    for (int Lap = FirstFitting(Mag, MaxSide); Lap <= Last; ++Lap)
      for (const TTileType& T : Tiles.Group(Mag, Lap)) {
        if (Keeps && !Keeps(T)) continue;
        const long double At = T.Angle * 180 / Pi;
        Candidates.push_back(TTileMatch{T, At, Distance(At, Degrees)});
      }
  }
  // Only the head of the ranking is wanted: sort a prefix, and take it
  // when the rows it gives end before the first candidate outside it
  // could tie with them; otherwise sort a longer one.
  for (std::size_t Prefix = static_cast<std::size_t>(Count) * 8;; Prefix *= 2) {
    const bool Whole = Prefix >= Candidates.size();
    const auto End = Whole ? Candidates.end() : Candidates.begin() + static_cast<std::ptrdiff_t>(Prefix);
    if (!Whole) std::nth_element(Candidates.begin(), End, Candidates.end(), Before);
    std::sort(Candidates.begin(), End, Before);
    for (auto First = Candidates.begin(); First != End;) {
      auto Last = First + 1;
      while (Last != End && Last->Error - First->Error <= Tolerance) ++Last;
      std::stable_sort(First, Last, BeforeTied);
      First = Last;
    }
    std::vector<TTileMatch> Found;
    long double LastError = 0;
    for (auto It = Candidates.begin(); It != End && static_cast<int>(Found.size()) < Count; ++It) {
      LastError = It->Error;
      const bool Repeats = std::any_of(Found.begin(), Found.end(), [&](const TTileMatch& Kept) {
        return Distance(Kept.Degrees, It->Degrees) <= Tolerance;
      });
      if (!Repeats) Found.push_back(*It);
    }
    // The first candidate left out is no nearer than any in the prefix;
    // once it lies beyond the tolerance of the last one looked at, it and
    // all after it rank below every row taken.
    if (Whole || (static_cast<int>(Found.size()) == Count && End->Error - LastError > 2 * Tolerance)) return Found;
  }
}

bool RepeatsIn(long double Length, int Side) {
  if (Side < 1 || !(Length > 0) || !std::isfinite(Length)) return false;
  const long double Times = std::round(Length / Side);
  return Times >= 1 && std::fabs(Length - Times * Side) <= 0.5L;
}

int TTileFinder::SmallestSide() const {
  int Smallest = std::numeric_limits<int>::max();
  for (int Mag = 1; Mag < MaxMag; ++Mag)
    if (const int Last = Tiles.MaxLap(Mag); Last > 0) Smallest = std::min(Smallest, LongSide(Mag, Last));
  return Smallest;
}

}  // namespace skewpave
