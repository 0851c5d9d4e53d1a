#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stop_token>

#include <QImage>
#include <QTest>

#include "geometry/PixelBuffer.h"
#include "ui/PictureScaler.h"
#include "ui/PictureScaling.h"

using namespace skewpave;

namespace {

// How the alpha of the test pictures varies.
enum class TAlpha {
  Opaque,
  // Every level from 0 to full over the picture, so that weighted and
  // plain means differ.
  Varied,
  // Varied, but with the top-left 5 x 4 pixels wholly transparent: a
  // block of them keeps its colours' plain mean.
  HoleAtTopLeft,
};

// Channel values that differ from pixel to pixel and from channel to
// channel, on 8 or 16 bits.
std::uint32_t Channel(int X, int Y, int C, bool Wide) {
  const auto Hash = static_cast<std::uint32_t>(X * 7919 + Y * 104729 + C * 1299709) * 2654435761u;
  return Wide ? Hash >> 16 : Hash >> 24;
}

std::uint32_t AlphaAt(int X, int Y, TAlpha Alpha, bool Wide) {
  const std::uint32_t Full = Wide ? 65535 : 255;
  if (Alpha == TAlpha::Opaque) return Full;
  if (Alpha == TAlpha::HoleAtTopLeft && X < 5 && Y < 4) return 0;
  // 0 and full among the levels.
  const int Level = (X * 3 + Y * 5) % 7;
  return Full * static_cast<std::uint32_t>(Level) / 6;
}

TPixelBuffer MakePicture(int Width, int Height, bool Wide, TAlpha Alpha) {
  TPixelBuffer Picture(Width, Height, Wide);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const std::uint64_t A = AlphaAt(X, Y, Alpha, Wide);
      if (Wide)
        Picture.SetWidePixel(X, Y,
                             A << 48 | std::uint64_t{Channel(X, Y, 0, true)} << 32 |
                                 std::uint64_t{Channel(X, Y, 1, true)} << 16 | Channel(X, Y, 2, true));
      else
        Picture.SetPixel(X, Y,
                         static_cast<std::uint32_t>(A) << 24 | Channel(X, Y, 0, false) << 16 |
                             Channel(X, Y, 1, false) << 8 | Channel(X, Y, 2, false));
    }
  return Picture;
}

// The shown pixel (Sx, Sy) of the picture at 1/Step worked out from the
// definition, in floating point: the block's mean alpha, and each colour
// the alpha-weighted mean (the plain one where the block is wholly
// transparent), rounded; for a wide picture each mean is then taken to
// 8 bits by 255/65535, rounded.
QRgb Expected(int Width, int Height, bool Wide, TAlpha Alpha, int Step, int Sx, int Sy) {
  double SumA = 0, Weighted[3] = {0, 0, 0}, Plain[3] = {0, 0, 0};
  double Count = 0;
  for (int Y = Sy * Step; Y < std::min(Height, (Sy + 1) * Step); ++Y)
    for (int X = Sx * Step; X < std::min(Width, (Sx + 1) * Step); ++X) {
      const double A = AlphaAt(X, Y, Alpha, Wide);
      SumA += A;
      for (int C = 0; C < 3; ++C) {
        Weighted[C] += A * Channel(X, Y, C, Wide);
        Plain[C] += Channel(X, Y, C, Wide);
      }
      ++Count;
    }
  const auto Screen = [Wide](double Mean) {
    const long Rounded = std::lround(Mean);
    return static_cast<int>(Wide ? std::lround(static_cast<double>(Rounded) * 255.0 / 65535.0) : Rounded);
  };
  const auto Colour = [&](int C) { return Screen(SumA > 0 ? Weighted[C] / SumA : Plain[C] / Count); };
  return qRgba(Colour(0), Colour(1), Colour(2), Screen(SumA / Count));
}

}  // namespace

Q_DECLARE_METATYPE(TAlpha)

class TPictureScalerTest : public QObject {
  Q_OBJECT

 private slots:
  void shownPixelsAreTheirBlocksMeans_data();
  void shownPixelsAreTheirBlocksMeans();
  void stopGivesNoImage();
  void sixteenBitsNarrowToNearest();
  void emptyPictureGivesNoImage();
};

void TPictureScalerTest::shownPixelsAreTheirBlocksMeans_data() {
  QTest::addColumn<int>("Width");
  QTest::addColumn<int>("Height");
  QTest::addColumn<int>("Step");
  QTest::addColumn<bool>("Wide");
  QTest::addColumn<TAlpha>("Alpha");
  for (const bool Wide : {false, true}) {
    const char* Depth = Wide ? "16-bit" : "8-bit";
    const auto Row = [&](const char* Name, int W, int H, int Step, TAlpha Alpha) {
      QTest::addRow("%s %s", Depth, Name) << W << H << Step << Wide << Alpha;
    };
    Row("1:1", 9, 7, 1, TAlpha::Varied);
    Row("halved, odd sizes: short last column and row", 7, 5, 2, TAlpha::Opaque);
    Row("halved, alpha", 11, 9, 2, TAlpha::Varied);
    Row("1/4, odd sizes, alpha", 13, 11, 4, TAlpha::Varied);
    Row("1/4, a transparent block", 13, 11, 4, TAlpha::HoleAtTopLeft);
    Row("1/3", 10, 8, 3, TAlpha::Varied);
    Row("one pixel in a block larger than the picture", 1, 1, 8, TAlpha::Opaque);
    Row("one row", 64, 1, 32, TAlpha::Varied);
    Row("one column", 1, 70, 16, TAlpha::Varied);
    // Large enough for bands on several threads, the last ones short.
    Row("1/8 on all cores", 1003, 517, 8, TAlpha::Varied);
    Row("1/64 on all cores", 1003, 517, 64, TAlpha::HoleAtTopLeft);
  }
}

void TPictureScalerTest::shownPixelsAreTheirBlocksMeans() {
  QFETCH(int, Width);
  QFETCH(int, Height);
  QFETCH(int, Step);
  QFETCH(bool, Wide);
  QFETCH(TAlpha, Alpha);
  const TPixelBuffer Picture = MakePicture(Width, Height, Wide, Alpha);
  const QImage Shown = TPictureScaler::Scaled(Picture, Step);
  QCOMPARE(Shown.format(), QImage::Format_ARGB32);
  QCOMPARE(Shown.size(), QSize((Width + Step - 1) / Step, (Height + Step - 1) / Step));
  int Wrong = 0;
  for (int Y = 0; Y < Shown.height(); ++Y)
    for (int X = 0; X < Shown.width(); ++X) {
      const QRgb Want = Expected(Width, Height, Wide, Alpha, Step, X, Y);
      const QRgb Got = reinterpret_cast<const QRgb*>(Shown.constScanLine(Y))[X];
      if (Got != Want && ++Wrong <= 5)
        qWarning("pixel %d,%d: %08x, not %08x", X, Y, static_cast<unsigned>(Got), static_cast<unsigned>(Want));
    }
  QCOMPARE(Wrong, 0);
}

// An abandoned scaling ends without an image, also through the window's
// own call, which converts colours as well.
void TPictureScalerTest::stopGivesNoImage() {
  const TPixelBuffer Picture = MakePicture(600, 500, false, TAlpha::Opaque);
  std::stop_source Stop;
  Stop.request_stop();
  QVERIFY(TPictureScaler::Scaled(Picture, 4, Stop.get_token()).isNull());
  QVERIFY(TPictureScaling::Make(Picture, 4, QColorSpace(QColorSpace::AdobeRgb), Stop.get_token()).isNull());
}

// Every 16-bit level to the 8-bit one nearest to it (level / 257).
void TPictureScalerTest::sixteenBitsNarrowToNearest() {
  int Wrong = 0;
  for (std::uint32_t V = 0; V <= 65535; ++V)
    if (TPictureScaler::Narrow(V) != static_cast<std::uint32_t>(std::lround(V / 257.0)) && ++Wrong <= 5)
      qWarning("%u narrows to %u", V, TPictureScaler::Narrow(V));
  QCOMPARE(Wrong, 0);
  QCOMPARE(TPictureScaler::Narrow(std::uint64_t{0xFFFF'8080'0101'0000}), 0xFF800100u);
}

void TPictureScalerTest::emptyPictureGivesNoImage() { QVERIFY(TPictureScaler::Scaled(TPixelBuffer(), 2).isNull()); }

QTEST_MAIN(TPictureScalerTest)
#include "PictureScalerTest.moc"
