#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stop_token>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QRawFont>
#include <QRegion>
#include <QSettings>
#include <QTemporaryDir>
#include <QSet>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include "geometry/PixelBuffer.h"
#include "geometry/RenderTile.h"
#include "geometry/TileTypeList.h"
#include "ui/Glyphs.h"
#include "ui/GridLineDelegate.h"
#include "ui/JapaneseFont.h"
#include "ui/MessageText.h"
#include "ui/RecentPictures.h"
#include "ui/TileView.h"
#include "ui/TiledBackground.h"

using namespace skewpave;

Q_DECLARE_METATYPE(TGlyphs::TGlyph)

namespace {

// An opaque picture whose every pixel differs from its neighbours in
// every channel, so a wrong or misplaced tile pixel shows.
std::shared_ptr<const TPixelBuffer> MakePicture(int Width, int Height) {
  auto Picture = std::make_shared<TPixelBuffer>(Width, Height);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      Picture->SetPixel(X, Y, 0xFF000000u | static_cast<std::uint32_t>((X * 37 + Y * 11) & 0xFF) << 16 |
                                  static_cast<std::uint32_t>((X * 5 + Y * 23) & 0xFF) << 8 |
                                  static_cast<std::uint32_t>((X ^ Y) & 0xFF));
  return Picture;
}

// The tile at 1/Step, pixel (Sx, Sy): the rounded mean of the tile pixels
// of its block, clipped at the tile's edges.
QRgb BlockMean(const TPixelBuffer& Tile, int Step, int Sx, int Sy) {
  std::uint32_t Sum[4] = {0, 0, 0, 0};
  std::uint32_t Count = 0;
  for (int Y = Sy * Step; Y < std::min(Tile.Height(), (Sy + 1) * Step); ++Y)
    for (int X = Sx * Step; X < std::min(Tile.Width(), (Sx + 1) * Step); ++X, ++Count)
      for (int C = 0; C < 4; ++C) Sum[C] += Tile.Pixel(X, Y) >> (24 - 8 * C) & 0xFF;
  QRgb Mean = 0;
  for (int C = 0; C < 4; ++C) Mean |= (Sum[C] + Count / 2) / Count << (24 - 8 * C);
  return Mean;
}

// A picture of 16 bits a channel whose every channel, alpha too, changes
// from pixel to pixel in both of its bytes.
std::shared_ptr<const TPixelBuffer> MakeWidePicture(int Width, int Height) {
  auto Picture = std::make_shared<TPixelBuffer>(Width, Height, true);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      std::uint64_t Pixel = 0;
      for (int C = 0; C < 4; ++C)
        Pixel =
            Pixel << 16 | (static_cast<std::uint64_t>(X * 40503 + Y * 9973 + C * 21011) * 2654435761u >> 8 & 0xFFFF);
      Picture->SetWidePixel(X, Y, Pixel);
    }
  return Picture;
}

constexpr QRgb Untouched = 0xFF123456;

}  // namespace

class TUiPartsTest : public QObject {
  Q_OBJECT

 private slots:
  void backgroundTilesFromOrigin_data();
  void backgroundTilesFromOrigin();
  void backgroundWithoutTileDrawsNothing();
  void recentPicturesKeepTheLastTen();
  void japaneseMessagesBreakBetweenWords_data();
  void japaneseMessagesBreakBetweenWords();
  void coarseViewTakesEachBlocksMiddle_data();
  void coarseViewTakesEachBlocksMiddle();
  void stoppedViewGivesNothing();
  void wideTileShownAtEightBits_data();
  void wideTileShownAtEightBits();
  void glyphStrips_data();
  void glyphStrips();
  void appIcon_data();
  void appIcon();
  void japaneseFontsCoverTheTexts_data();
  void japaneseFontsCoverTheTexts();
  void cutOffCellsShowTheirTextAsTooltip();
};

// A five-digit width in a column of 44 pixels does not fit: hovering shows
// it whole. A short one fits and shows nothing. An item's own tooltip
// shows either way, below the cut-off text.
void TUiPartsTest::cutOffCellsShowTheirTextAsTooltip() {
  QTreeWidget List;
  List.setColumnCount(2);
  List.setColumnWidth(0, 44);
  List.setColumnWidth(1, 44);
  List.setItemDelegate(new TGridLineDelegate(&List));
  const QString Own = QStringLiteral("継ぎ目のずれ: 0.42 ピクセル");
  auto* WithTip = new QTreeWidgetItem(QStringList{QStringLiteral("35874"), QStringLiteral("63")});
  WithTip->setToolTip(0, Own);
  WithTip->setToolTip(1, Own);
  List.addTopLevelItems({new QTreeWidgetItem(QStringList{QStringLiteral("35874"), QStringLiteral("63")}), WithTip});
  List.resize(200, 100);
  List.show();
  QVERIFY(QTest::qWaitForWindowExposed(&List));
  const auto TipAt = [&](int Row, int Column) {
    const QRect Cell = List.visualItemRect(List.topLevelItem(Row));
    const QPoint At(List.header()->sectionPosition(Column) + 5, Cell.center().y());
    QHelpEvent Event(QEvent::ToolTip, At, List.viewport()->mapToGlobal(At));
    QApplication::sendEvent(List.viewport(), &Event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  QCOMPARE(TipAt(0, 1), QString());
  QCOMPARE(TipAt(0, 0), QStringLiteral("35874"));
  QCOMPARE(TipAt(1, 1), Own);
  QCOMPARE(TipAt(1, 0), QStringLiteral("35874\n") + Own);
}

void TUiPartsTest::backgroundTilesFromOrigin_data() {
  QTest::addColumn<int>("PictureWidth");
  QTest::addColumn<int>("PictureHeight");
  QTest::addColumn<int>("Id");  // -1: the last entry
  QTest::addColumn<int>("Step");
  QTest::addColumn<int>("Budget");  // bytes the view may keep; 0 draws every part anew
  QTest::addColumn<QRegion>("Region");
  const QRegion Whole(0, 0, 640, 300);
  QRegion Patches(3, 7, 101, 55);
  Patches += QRect(250, 120, 389, 179);
  Patches += QRect(0, 299, 640, 1);
  const int Kept = 64 << 20;
  QTest::newRow("tiny tile, kept") << 1 << 1 << 0 << 1 << Kept << Whole;
  QTest::newRow("tiny tile, in parts") << 1 << 1 << 3 << 1 << 0 << Patches;
  QTest::newRow("190 x 63, kept") << 100 << 60 << 0 << 1 << Kept << Patches;
  QTest::newRow("190 x 63, in parts") << 100 << 60 << 0 << 1 << 0 << Whole;
  QTest::newRow("tall tile, in parts") << 100 << 60 << 2 << 1 << 0 << Patches;
  QTest::newRow("wider than the area, in parts") << 640 << 480 << -1 << 1 << 0 << Patches;
  QTest::newRow("1/2, kept") << 100 << 60 << 0 << 2 << Kept << Whole;
  QTest::newRow("1/2, in parts") << 100 << 60 << 5 << 2 << 0 << Patches;
  QTest::newRow("1/4, in parts") << 640 << 480 << -1 << 4 << 0 << Patches;
}

// Every pixel of the region shows the tile at 1/Step, repeated from the
// origin: at 1:1 reference pixel (x mod width, y mod height), scaled down
// the mean of the block it stands for; nothing outside the region is
// touched, whether the view keeps the tile whole or draws it in parts.
void TUiPartsTest::backgroundTilesFromOrigin() {
  QFETCH(int, PictureWidth);
  QFETCH(int, PictureHeight);
  QFETCH(int, Id);
  QFETCH(int, Step);
  QFETCH(int, Budget);
  QFETCH(QRegion, Region);
  const auto Picture = MakePicture(PictureWidth, PictureHeight);
  TTileTypeList List;
  List.MakeTileTypes(PictureWidth, PictureHeight);
  const TTileType& Type = List[Id < 0 ? List.Count() - 1 : Id].Type;
  TPixelBuffer Reference;
  RenderTileReference(Type, *Picture, Reference);
  const TTileView View(Type, Picture, static_cast<std::size_t>(Budget));
  QCOMPARE(View.Whole(Step).isNull(), Budget == 0);
  QImage Target(640, 300, QImage::Format_ARGB32_Premultiplied);
  TTiledBackground Background;
  Background.Set(TTiledBackground::Make(View, Step, Target.size()));
  QCOMPARE(Background.Step(), Step);

  Target.fill(Untouched);
  {
    QPainter Painter(&Target);
    Background.Paint(Painter, Region);
  }
  const QSize Period = View.ScaledSize(Step);
  for (int Y = 0; Y < Target.height(); ++Y)
    for (int X = 0; X < Target.width(); ++X) {
      const int Sx = X % Period.width(), Sy = Y % Period.height();
      const QRgb Tile = Step == 1 ? Reference.Pixel(Sx, Sy) : BlockMean(Reference, Step, Sx, Sy);
      const QRgb Expected = Region.contains(QPoint(X, Y)) ? Tile : Untouched;
      if (Target.pixel(X, Y) != Expected)
        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")
                             .arg(X)
                             .arg(Y)
                             .arg(Target.pixel(X, Y), 8, 16)
                             .arg(Expected, 8, 16)));
    }
}

void TUiPartsTest::backgroundWithoutTileDrawsNothing() {
  TTiledBackground Background;
  QImage Target(50, 40, QImage::Format_ARGB32_Premultiplied);
  Target.fill(Untouched);
  {
    QPainter Painter(&Target);
    Background.Paint(Painter, QRegion(Target.rect()));
  }
  QImage Expected(50, 40, QImage::Format_ARGB32_Premultiplied);
  Expected.fill(Untouched);
  QCOMPARE(Target, Expected);
}

void TUiPartsTest::coarseViewTakesEachBlocksMiddle_data() {
  QTest::addColumn<int>("Id");
  QTest::addColumn<int>("Step");
  QTest::newRow("shallow, 1/8") << 0 << 8;
  QTest::newRow("steep, 1/4") << -1 << 4;
  QTest::newRow("steep, 1/16") << -1 << 16;
}

// A coarse pixel is the tile pixel in the middle of its block (of the
// part of it inside the tile at the edges), for shallow entries and for
// steep ones, whose sample rows are walked along rows.
void TUiPartsTest::coarseViewTakesEachBlocksMiddle() {
  QFETCH(int, Id);
  QFETCH(int, Step);
  const auto Picture = MakePicture(120, 90);
  TTileTypeList List;
  List.MakeTileTypes(Picture->Width(), Picture->Height());
  const TTileType& Type = List[Id < 0 ? List.Count() - 1 : Id].Type;
  TPixelBuffer Reference;
  RenderTileReference(Type, *Picture, Reference);
  const TTileView View(Type, Picture, 0);
  const QSize Size = View.ScaledSize(Step);
  const QImage Coarse = View.Part(Step, QRect(QPoint(0, 0), Size), {}, 1);
  QCOMPARE(Coarse.size(), Size);
  for (int Y = 0; Y < Size.height(); ++Y)
    for (int X = 0; X < Size.width(); ++X) {
      const int BlockW = std::min(Step, Reference.Width() - X * Step);
      const int BlockH = std::min(Step, Reference.Height() - Y * Step);
      const QRgb Expected = Reference.Pixel(X * Step + BlockW / 2, Y * Step + BlockH / 2);
      if (Coarse.pixel(X, Y) != Expected)
        QFAIL(qPrintable(QStringLiteral("coarse pixel %1,%2 is %3, not %4")
                             .arg(X)
                             .arg(Y)
                             .arg(Coarse.pixel(X, Y), 8, 16)
                             .arg(Expected, 8, 16)));
    }
}

void TUiPartsTest::wideTileShownAtEightBits_data() {
  QTest::addColumn<int>("Id");
  QTest::addColumn<int>("Step");
  QTest::addColumn<bool>("Inside");
  QTest::newRow("shallow, 1:1") << 0 << 1 << false;
  QTest::newRow("shallow, 1:1, a part inside") << 0 << 1 << true;
  QTest::newRow("steep, 1:1") << -1 << 1 << false;
  QTest::newRow("shallow, 1/2") << 0 << 2 << false;
  QTest::newRow("steep, 1/4, a part inside") << -1 << 4 << true;
}

// A tile of a 16-bit picture is shown at 8 bits: at 1:1 each pixel of the
// reference render taken to the nearest 8-bit level in every channel
// (level / 257), scaled down the mean of its block's 16-bit pixels
// (every one of them up to 1/4), rounded, then taken to 8 bits; the whole
// tile or a part inside it, clear of its edges.
void TUiPartsTest::wideTileShownAtEightBits() {
  QFETCH(int, Id);
  QFETCH(int, Step);
  QFETCH(bool, Inside);
  const auto Picture = MakeWidePicture(120, 90);
  TTileTypeList List;
  List.MakeTileTypes(Picture->Width(), Picture->Height());
  const TTileType& Type = List[Id < 0 ? List.Count() - 1 : Id].Type;
  TPixelBuffer Reference;
  RenderTileReference(Type, *Picture, Reference);
  QVERIFY(Reference.Wide());
  const TTileView View(Type, Picture, 0);
  QRect Part(QPoint(0, 0), View.ScaledSize(Step));
  if (Inside) Part.adjust(3, 2, -1, -4);
  QVERIFY(!Part.isEmpty());
  const QImage Shown = View.Part(Step, Part);
  QCOMPARE(Shown.size(), Part.size());
  const auto Level = [](double Wide) { return static_cast<int>(std::lround(std::round(Wide) / 257.0)); };
  for (int Y = 0; Y < Part.height(); ++Y)
    for (int X = 0; X < Part.width(); ++X) {
      const int Left = (Part.left() + X) * Step, Top = (Part.top() + Y) * Step;
      double Sum[4] = {0, 0, 0, 0};
      int Count = 0;
      for (int V = Top; V < std::min(Reference.Height(), Top + Step); ++V)
        for (int U = Left; U < std::min(Reference.Width(), Left + Step); ++U, ++Count)
          for (int C = 0; C < 4; ++C)
            Sum[C] += static_cast<double>(Reference.WidePixel(U, V) >> (48 - 16 * C) & 0xFFFF);
      const QRgb Expected =
          qRgba(Level(Sum[1] / Count), Level(Sum[2] / Count), Level(Sum[3] / Count), Level(Sum[0] / Count));
      const QRgb Got = reinterpret_cast<const QRgb*>(Shown.constScanLine(Y))[X];
      if (Got != Expected)
        QFAIL(
            qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4").arg(X).arg(Y).arg(Got, 8, 16).arg(Expected, 8, 16)));
    }
}

// A stop requested before or while a part is made gives a null image, and
// the view keeps nothing of it.
void TUiPartsTest::stoppedViewGivesNothing() {
  const auto Picture = MakePicture(100, 60);
  TTileTypeList List;
  List.MakeTileTypes(Picture->Width(), Picture->Height());
  const TTileView View(List[0].Type, Picture, std::size_t{64} << 20);
  std::stop_source Stop;
  Stop.request_stop();
  QVERIFY(View.Part(1, QRect(0, 0, 20, 10), Stop.get_token()).isNull());
  QVERIFY(View.Whole(2, Stop.get_token()).isNull());
  QVERIFY(TTiledBackground::Make(View, 1, QSize(300, 200), Stop.get_token()).Pixels.isNull());
  // Asked again without a stop, the whole tile is made and kept.
  const QImage Whole = View.Whole(2);
  QCOMPARE(Whole.size(), View.ScaledSize(2));
  QCOMPARE(View.Whole(2).constBits(), Whole.constBits());
}

void TUiPartsTest::glyphStrips_data() {
  QTest::addColumn<TGlyphs::TGlyph>("Glyph");
  QTest::newRow("exit") << TGlyphs::TGlyph::Exit;
  QTest::newRow("open") << TGlyphs::TGlyph::Open;
  QTest::newRow("save") << TGlyphs::TGlyph::Save;
  QTest::newRow("help") << TGlyphs::TGlyph::Help;
}

void TUiPartsTest::glyphStrips() {
  QFETCH(TGlyphs::TGlyph, Glyph);
  const QImage Strip = TGlyphs::Strip(Glyph);
  QCOMPARE(Strip.size(), QSize(32, 16));
  QVERIFY(Strip.colorCount() <= 16);
  const QRgb Transparent = Strip.pixel(0, 15);

  const QIcon Icon = TGlyphs::Icon(Glyph);
  const QImage Normal = Icon.pixmap(QSize(16, 16), QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage Disabled = Icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(Normal.size(), QSize(16, 16));
  QCOMPARE(Disabled.size(), QSize(16, 16));
  int NormalOpaque = 0;
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 16; ++X) {
      // Transparent exactly where the strip holds the transparent colour.
      QCOMPARE(qAlpha(Normal.pixel(X, Y)) == 0, Strip.pixel(X, Y) == Transparent);
      QCOMPARE(qAlpha(Disabled.pixel(X, Y)) == 0, Strip.pixel(16 + X, Y) == Transparent);
      NormalOpaque += qAlpha(Normal.pixel(X, Y)) == 255;
      // The disabled image is drawn in grey and white only.
      if (qAlpha(Disabled.pixel(X, Y)) != 0) {
        const QRgb P = Disabled.pixel(X, Y);
        QVERIFY(qRed(P) == qGreen(P) && qGreen(P) == qBlue(P));
      }
    }
  QVERIFY(NormalOpaque > 40);
  QVERIFY(Normal != Disabled);
}

void TUiPartsTest::appIcon_data() {
  QTest::addColumn<int>("Size");
  QTest::newRow("32") << 32;
  QTest::newRow("16") << 16;
  // The desktop's icon theme sizes.
  for (const int Size : {48, 64, 128, 256}) QTest::newRow(qPrintable(QString::number(Size))) << Size;
}

// Red bricks on black: only black, red and dark red, with the mortar
// lines (black) neither horizontal nor vertical.
void TUiPartsTest::appIcon() {
  QFETCH(int, Size);
  const QImage Image = TGlyphs::AppIconImage(Size);
  QCOMPARE(Image.size(), QSize(Size, Size));
  QVERIFY(Image.colorCount() <= 16);
  int Black = 0, Red = 0;
  for (int Y = 0; Y < Size; ++Y)
    for (int X = 0; X < Size; ++X) {
      const QRgb P = Image.pixel(X, Y);
      QVERIFY(qGreen(P) == 0 && qBlue(P) == 0);
      (qRed(P) == 0 ? Black : Red) += 1;
    }
  QVERIFY(Black > Size && Red > Black);
  for (int Y = 0; Y < Size; ++Y) {
    bool AllBlack = true;
    for (int X = 0; X < Size; ++X) AllBlack = AllBlack && qRed(Image.pixel(X, Y)) == 0;
    QVERIFY2(!AllBlack, "a straight horizontal mortar line");
  }
  QVERIFY(!TGlyphs::AppIcon().availableSizes().isEmpty());
}

void TUiPartsTest::japaneseFontsCoverTheTexts_data() {
  QTest::addColumn<QString>("Family");
  QTest::addColumn<QString>("Text");
  QTest::newRow("gothic") << QStringLiteral("ＭＳ ゴシック")
                          << QStringLiteral("角度：幅高さ面積×Size");
  QTest::newRow("proportional gothic") << QStringLiteral("ＭＳ Ｐゴシック")
                                       << QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)...");
  QTest::newRow("mincho") << QStringLiteral("ＭＳ 明朝")
                          << QStringLiteral("Ｓｋｅｗｐａｖｅ は画像を斜めに貼り付ける");
}

// The first installed family of the chain draws every character itself,
// without relying on the system's per-glyph fallback.
void TUiPartsTest::japaneseFontsCoverTheTexts() {
  QFETCH(QString, Family);
  QFETCH(QString, Text);
  if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) QSKIP("no Japanese font installed");
  const QFont Font = TJapaneseFont::Make(Family, 16);
  QCOMPARE(Font.pixelSize(), 16);
  QCOMPARE(Font.families().first(), Family);
  const QString Resolved = QFontInfo(Font).family();
  QVERIFY2(QFontDatabase::writingSystems(Resolved).contains(QFontDatabase::Japanese), qPrintable(Resolved));
  QFont Primary(Resolved);
  Primary.setPixelSize(16);
  const QRawFont Raw = QRawFont::fromFont(Primary, QFontDatabase::Japanese);
  QVERIFY(Raw.isValid());
  for (const QChar Character : Text)
    QVERIFY2(Raw.supportsCharacter(Character), qPrintable(Resolved + QStringLiteral(" lacks ") + Character));
  if (Family.contains(QStringLiteral("明朝")) && QFontDatabase::hasFamily(QStringLiteral("IPAMincho")))
    QVERIFY2(Resolved.contains(QStringLiteral("Mincho")) || Resolved.contains(QStringLiteral("明朝")),
             qPrintable(Resolved));
}

// Most recent first, each once, ten at most, absolute, byte for byte;
// kept for the next run; what does not make sense in the file is passed
// over.
void TUiPartsTest::recentPicturesKeepTheLastTen() {
  QTemporaryDir Dir;
  QVERIFY(Dir.isValid());
  const QString Store = Dir.filePath(QStringLiteral("settings.ini"));
  const QByteArray Folder = QFile::encodeName(Dir.path());
  {
    QSettings Settings(Store, QSettings::IniFormat);
    TRecentPictures Recent(&Settings);
    QVERIFY(Recent.Files().isEmpty());
    QVERIFY(Recent.LastFolder().isEmpty());
    for (int I = 0; I < 12; ++I) Recent.Opened(Folder + "/p" + QByteArray::number(I) + ".png");
    // A name that is not UTF-8, and one opened again.
    Recent.Opened(Folder + "/caf\xe9.bmp");
    Recent.Opened(Folder + "/p5.png");
  }
  QSettings Settings(Store, QSettings::IniFormat);
  TRecentPictures Recent(&Settings);
  const QList<QByteArray> Expected{Folder + "/p5.png",  Folder + "/caf\xe9.bmp", Folder + "/p11.png",
                                   Folder + "/p10.png", Folder + "/p9.png",      Folder + "/p8.png",
                                   Folder + "/p7.png",  Folder + "/p6.png",      Folder + "/p4.png",
                                   Folder + "/p3.png"};
  QCOMPARE(Recent.Files(), Expected);
  QCOMPARE(Recent.LastFolder(), Dir.path());
  Recent.Forget(Folder + "/p9.png");
  QCOMPARE(Recent.Files().size(), 9);
  QVERIFY(!Recent.Files().contains(Folder + "/p9.png"));

  // A relative name is kept as the file it names.
  const QString Here = QDir::currentPath();
  QVERIFY(QDir::setCurrent(Dir.path()));
  Recent.Opened("relative.bmp");
  QVERIFY(QDir::setCurrent(Here));
  QCOMPARE(Recent.Files().first(), Folder + "/relative.bmp");

  // Written by hand or by something else: no relative names, no twins.
  Settings.setValue(QStringLiteral("Recent/Pictures"),
                    QVariantList{QByteArray("x.png"), QByteArray("/a.png"), QByteArray("/a.png"), QByteArray()});
  QCOMPARE(Recent.Files(), QList<QByteArray>{"/a.png"});
}

void TUiPartsTest::japaneseMessagesBreakBetweenWords_data() {
  QTest::addColumn<QString>("Text");
  QTest::addColumn<QString>("Lines");
  const QString English = QStringLiteral("There is no tile to save yet: choose an angle in the list first.");
  QTest::newRow("English, left to the box") << English << English;
  QTest::newRow("two sentences")
      << QStringLiteral("「45,5」は角度ではありません。度を単位とする数で入力して下さい（例: 18.4）。")
      << QStringLiteral("「45,5」は角度ではありません。\n度を単位とする数で入力して下さい（例: 18.4）。");
  QTest::newRow("a name, then a long reason")
      << QStringLiteral("/tmp/pictures/photo.bmp: 大きすぎます: 20000 × 20000 ピクセルは上限の 268435456 ピクセルを超えています")
      << QStringLiteral("/tmp/pictures/photo.bmp:\n大きすぎます: 20000 × 20000\nピクセルは上限の 268435456\nピクセルを超えています");
  QTest::newRow("short, one line") << QStringLiteral("最近開いた画像はありません") << QStringLiteral("最近開いた画像はありません");
  QTest::newRow("a comma in a long sentence")
      << QStringLiteral("タイルはまだコピー中です。コピーをやめて、ウィンドウを閉じますか？")
      << QStringLiteral("タイルはまだコピー中です。\nコピーをやめて、ウィンドウを閉じますか？");
}

// Lines end between words: after a sentence, a space or a comma, never
// inside a word; no line but one with no place to break is longer than
// the limit.
void TUiPartsTest::japaneseMessagesBreakBetweenWords() {
  QFETCH(QString, Text);
  QFETCH(QString, Lines);
  QCOMPARE(TMessageText::Lines(Text), Lines);
}

QTEST_MAIN(TUiPartsTest)
#include "UiPartsTest.moc"
