#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>

#include "geometry/PixelBuffer.h"
#include "geometry/RenderTile.h"
#include "geometry/TileTypeList.h"
#include "tests/support/ReferenceTool.h"
#include "tests/ui/MainFmDriver.h"
#include "ui/PixelView.h"
#include "ui/SkewpaveMainFm.h"

namespace skewpave {

namespace {

using TDriver = TMainFmDriver;

constexpr int Width = 48, Height = 32;

// Channel C (0 red, 1 green, 2 blue) of the 16-bit picture's pixel (X,
// Y): both bytes change from pixel to pixel, so that a narrowing that
// drops the low byte, or a save that keeps 8 bits, shows.
std::uint16_t Sample(int X, int Y, int C) {
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(X * 48271 + Y * 16807 + C * 69621) * 2654435761u) >>
                                    16);
}

// The picture as the window must hold it: opaque, 16 bits a channel.
TPixelBuffer WidePicture() {
  TPixelBuffer Picture(Width, Height, true);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      Picture.SetWidePixel(X, Y,
                           std::uint64_t{0xFFFF} << 48 | std::uint64_t{Sample(X, Y, 0)} << 32 |
                               std::uint64_t{Sample(X, Y, 1)} << 16 | Sample(X, Y, 2));
  return Picture;
}

// The nearest 8-bit level of a 16-bit one.
int Level(std::uint64_t Wide) { return static_cast<int>(std::lround(static_cast<double>(Wide & 0xFFFF) / 257.0)); }

// A wide buffer on the screen's 8 bits, channel by channel.
QImage Narrowed(const TPixelBuffer& Wide) {
  QImage Out(Wide.Width(), Wide.Height(), QImage::Format_ARGB32);
  for (int Y = 0; Y < Wide.Height(); ++Y)
    for (int X = 0; X < Wide.Width(); ++X) {
      const std::uint64_t P = Wide.WidePixel(X, Y);
      Out.setPixel(X, Y, qRgba(Level(P >> 32), Level(P >> 16), Level(P), Level(P >> 48)));
    }
  return Out;
}

// What differs between a 16-bit PNG (as pngtopam decodes it, every
// sample) and Tile; empty when every sample is the same.
QString PngMismatch(const QString& File, const TPixelBuffer& Tile) {
  const std::string Tool = FindTool("pngtopam");
  if (Tool.empty()) return QStringLiteral("pngtopam is not installed");
  const std::optional<std::string> Pam = RunTool({Tool, File.toStdString()});
  const std::optional<TReferencePicture> Read = Pam ? ParsePam(*Pam) : std::nullopt;
  if (!Read) return QStringLiteral("pngtopam does not read %1").arg(File);
  if (Read->MaxValue != 65535) return QStringLiteral("the PNG holds samples up to %1, not 16 bits").arg(Read->MaxValue);
  if (Read->Width != Tile.Width() || Read->Height != Tile.Height() || Read->Depth != 3)
    return QStringLiteral("the PNG is %1 × %2 × %3").arg(Read->Width).arg(Read->Height).arg(Read->Depth);
  for (int Y = 0; Y < Tile.Height(); ++Y)
    for (int X = 0; X < Tile.Width(); ++X)
      for (int C = 0; C < 3; ++C)
        if (const auto Want = static_cast<std::uint16_t>(Tile.WidePixel(X, Y) >> (32 - 16 * C));
            Read->Sample(X, Y, C) != Want)
          return QStringLiteral("sample %1 of %2,%3 is %4, not %5")
              .arg(C)
              .arg(X)
              .arg(Y)
              .arg(Read->Sample(X, Y, C))
              .arg(Want);
  return {};
}

QString Tr(const char* Text) { return QCoreApplication::translate("skewpave::TMainFm", Text); }

}  // namespace

// A picture of 16 bits a channel in the window: shown at 8 bits in the
// picture panel, the tile panel and the background, saved and copied
// with all 16, and saving it as BMP says that the file keeps 8.
class TMainFmDepthTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void shownAtEightBits();
  void savedAndCopiedWithSixteen();
  void bmpSaysItKeepsEight();

 private:
  // A window with the picture open and the tile of its smallest entry
  // shown; nullptr if a step fails.
  std::unique_ptr<TMainFm> WindowWithTile();

  TMainFmDriver Driver;
  QString PictureName;
  // The smallest entry's tile rendered from the picture by the reference
  // renderer, at 16 bits.
  TPixelBuffer Tile;
  QString Caption;
};

// The picture written by Qt's PNG writer from 16-bit samples, and checked
// against them through pngtopam before any test relies on it.
void TMainFmDepthTest::initTestCase() {
  QVERIFY(Driver.Prepare());
  QImage Written(Width, Height, QImage::Format_RGBX64);
  for (int Y = 0; Y < Height; ++Y) {
    auto* Row = reinterpret_cast<QRgba64*>(Written.scanLine(Y));
    for (int X = 0; X < Width; ++X) Row[X] = qRgba64(Sample(X, Y, 0), Sample(X, Y, 1), Sample(X, Y, 2), 0xFFFF);
  }
  PictureName = Driver.FilePath(QStringLiteral("deep.png"));
  QVERIFY(Written.save(PictureName, "PNG"));
  const TPixelBuffer Picture = WidePicture();
  QCOMPARE(PngMismatch(PictureName, Picture), QString());
  TTileTypeList List;
  List.MakeTileTypes(Width, Height);
  const TTileTypeEntry* Smallest = nullptr;
  for (const TTileTypeEntry& Entry : List.All())
    if (!Smallest || static_cast<long long>(Entry.Type.Width) * Entry.Type.Height <
                         static_cast<long long>(Smallest->Type.Width) * Smallest->Type.Height)
      Smallest = &Entry;
  QVERIFY(Smallest);
  Caption = QString::fromStdString(Smallest->AngleCaption);
  RenderTileReference(Smallest->Type, Picture, Tile);
  QVERIFY(Tile.Wide());
}

std::unique_ptr<TMainFm> TMainFmDepthTest::WindowWithTile() {
  auto Window = TDriver::NewWindow();
  if (!Window || !Window->OpenPicture(PictureName)) return nullptr;
  QTreeWidgetItem* Row = TDriver::RowWithCaption(*Window, Caption);
  if (!Row) return nullptr;
  TDriver::ClickRow(*Window, Row);
  return Window;
}

// Every shown pixel is the picture's or the tile's, each channel at the
// nearest 8-bit level; the picture's hint names its depth.
void TMainFmDepthTest::shownAtEightBits() {
  auto Window = WindowWithTile();
  QVERIFY(Window);
  auto* Picture = TDriver::Part<TPixelView>(*Window, "OrgImg");
  QCOMPARE(Picture->Image().convertToFormat(QImage::Format_ARGB32), Narrowed(WidePicture()));
  QVERIFY2(Picture->toolTip().contains(Tr("Depth: 16 bits a channel (shown with 8)")), qPrintable(Picture->toolTip()));
  const QImage Expected = Narrowed(Tile);
  QCOMPARE(TDriver::ShownTile(*Window), Expected);
  QCOMPARE(TDriver::BackgroundMismatch(*Window, Expected), QString());
}

// Save as PNG writes every sample of the reference tile at 16 bits; the
// clipboard's PNG is the same 16-bit tile; neither says a word of depth.
void TMainFmDepthTest::savedAndCopiedWithSixteen() {
  auto Window = WindowWithTile();
  QVERIFY(Window);
  const QString Saved = Driver.FilePath(QStringLiteral("deep-tile.png"));
  QVERIFY(Window->SaveTile(Saved));
  QCOMPARE(PngMismatch(Saved, Tile), QString());
  auto* Status = TDriver::Part<QLabel>(*Window, "StatusLbl");
  QVERIFY2(!Status->text().contains(QStringLiteral("BMP")), qPrintable(Status->text()));
  QVERIFY(Window->CopyTile());
  const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
  QVERIFY(Data && Data->hasFormat(QStringLiteral("image/png")));
  const QString Copied = Driver.FilePath(QStringLiteral("copied.png"));
  QFile Out(Copied);
  QVERIFY(Out.open(QIODevice::WriteOnly));
  QVERIFY(Out.write(Data->data(QStringLiteral("image/png"))) > 0);
  Out.close();
  QCOMPARE(PngMismatch(Copied, Tile), QString());
}

// A 16-bit tile saved as BMP is rounded to 8 bits a channel, and the
// status line says so beside what was saved; an 8-bit picture's BMP says
// nothing of it.
void TMainFmDepthTest::bmpSaysItKeepsEight() {
  const QString Said =
      Tr("%1 holds 8 bits a channel: the tile is written with 8 (PNG and TIFF keep 16)").arg(QStringLiteral("BMP"));
  auto Window = WindowWithTile();
  QVERIFY(Window);
  const QString Saved = Driver.FilePath(QStringLiteral("deep-tile.bmp"));
  QVERIFY(Window->SaveTile(Saved));
  auto* Status = TDriver::Part<QLabel>(*Window, "StatusLbl");
  QVERIFY2(Status->text().contains(Said), qPrintable(Status->text()));
  QVERIFY2(Status->text().contains(QStringLiteral("deep-tile.bmp")), qPrintable(Status->text()));
  QImage Read(Saved, "BMP");
  QCOMPARE(Read.convertToFormat(QImage::Format_ARGB32), Narrowed(Tile));

  auto Plain = Driver.WindowWithTile();
  QVERIFY(Plain);
  QVERIFY(Plain->SaveTile(Driver.FilePath(QStringLiteral("plain-tile.bmp"))));
  const QString PlainStatus = TDriver::Part<QLabel>(*Plain, "StatusLbl")->text();
  QVERIFY2(PlainStatus.contains(QStringLiteral("plain-tile.bmp")) && !PlainStatus.contains(Said),
           qPrintable(PlainStatus));
}

}  // namespace skewpave

QTEST_MAIN(skewpave::TMainFmDepthTest)
#include "MainFmDepthTest.moc"
