#include "TiledBackground.h"

#include <algorithm>
#include <cstring>

#include <QPainter>
#include <QRegion>

#include "geometry/PixelBuffer.h"
#include "picture/ImageView.h"

namespace skewpave {

namespace {

int FloorDiv(int A, int B) { return A / B - (A % B != 0 && A < 0); }

// How many copies of a side of Side pixels make at least MinPatternSide.
long long Repeats(int Side) {
  return Side >= TTiledBackground::MinPatternSide
             ? 1
             : (TTiledBackground::MinPatternSide + Side - 1) / Side;
}

}  // namespace

void TTiledBackground::SetTile(const TPixelBuffer* Tile) {
  PatternImage = QImage();
  if (!Tile || Tile->IsEmpty()) return;
  const QImage View = ImageView(*Tile);
  const long long Area = static_cast<long long>(Tile->Width()) * Tile->Height();
  long long Across = Repeats(Tile->Width());
  long long Down = Repeats(Tile->Height());
  if (Area * Across * Down > MaxPatternPixels) {
    Across = std::max(1LL, std::min(Across, MaxPatternPixels / Area));
    Down = std::max(1LL, std::min(Down, MaxPatternPixels / (Area * Across)));
  }
  if (Across == 1 && Down == 1) {
    PatternImage = View;
    return;
  }
  QImage Repeated(static_cast<int>(Tile->Width() * Across), static_cast<int>(Tile->Height() * Down),
                  QImage::Format_ARGB32);
  // The copy only saves draw calls; without memory for it the tile serves.
  if (Repeated.isNull()) {
    PatternImage = View;
    return;
  }
  const std::size_t RowBytes = static_cast<std::size_t>(Tile->Width()) * 4;
  for (int Y = 0; Y < Repeated.height(); ++Y) {
    const std::uint32_t* Source = Tile->Row(Y % Tile->Height());
    uchar* Target = Repeated.scanLine(Y);
    for (long long I = 0; I < Across; ++I) std::memcpy(Target + static_cast<std::size_t>(I) * RowBytes, Source, RowBytes);
  }
  PatternImage = Repeated;
}

void TTiledBackground::Paint(QPainter& Painter, const QRegion& Region) const {
  if (PatternImage.isNull()) return;
  const int W = PatternImage.width();
  const int H = PatternImage.height();
  for (const QRect& Exposed : Region) {
    for (int Ty = FloorDiv(Exposed.top(), H); Ty <= FloorDiv(Exposed.bottom(), H); ++Ty)
      for (int Tx = FloorDiv(Exposed.left(), W); Tx <= FloorDiv(Exposed.right(), W); ++Tx) {
        const QRect Copy(Tx * W, Ty * H, W, H);
        const QRect Part = Copy & Exposed;
        Painter.drawImage(Part.topLeft(), PatternImage, Part.translated(-Copy.topLeft()));
      }
  }
}

}  // namespace skewpave
