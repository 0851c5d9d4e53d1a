#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <semaphore>

#include <zlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

#include "geometry/RenderTile.h"
#include "geometry/Sanitizers.h"
#include "geometry/TileTypeList.h"
#include "picture/ImageView.h"
#include "picture/PictureFile.h"
#include "tests/support/Bytes.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"
#include "tests/ui/MainFmDriver.h"
#include "ui/PictureScaler.h"
#include "ui/PixelView.h"
#include "ui/SkewpaveMainFm.h"
#include "ui/TileView.h"

namespace skewpave {

namespace {

using TDriver = TMainFmDriver;

const QRect FreeArea = TMainFmDriver::FreeArea();
constexpr int Margin = 4;

// The smallest halving at which a Width x Height view fits the free area.
int ExpectedStep(int Width, int Height) {
  int Step = 1;
  while ((Width + Step - 1) / Step > FreeArea.width() - 2 * Margin ||
         (Height + Step - 1) / Step > FreeArea.height() - 2 * Margin)
    Step *= 2;
  return Step;
}

// A picture made of Block x Block squares of one colour each, so that its
// mean over any such square is exact.
QString BlockPicture(const QString& Name, int Width, int Height, int Block) {
  QImage Picture(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) Picture.setPixel(X, Y, qRgb(X / Block * 3 % 256, Y / Block * 5 % 256, 0x40));
  return Picture.save(Name, "BMP") ? Name : QString();
}

TPixelBuffer Reference(const QString& PictureName, const QString& Caption) {
  TPixelBuffer Picture;
  QString Error;
  if (!TPictureFile::Load(PictureName, Picture, Error)) return {};
  TTileTypeList List;
  List.MakeTileTypes(Picture.Width(), Picture.Height());
  TPixelBuffer Tile;
  for (const TTileTypeEntry& Entry : List.All())
    if (QString::fromStdString(Entry.AngleCaption) == Caption) RenderTileReference(Entry.Type, Picture, Tile);
  return Tile;
}

// The list's row with the largest tile: of all (Tall empty), of those at
// least as wide as high (false) or higher than wide (true).
QTreeWidgetItem* LargestRow(const QTreeWidget* Lv, std::optional<bool> Tall = std::nullopt) {
  const auto Area = [](const QTreeWidgetItem* R) { return R->text(1).toLongLong() * R->text(2).toLongLong(); };
  QTreeWidgetItem* Largest = nullptr;
  for (int Row = 0; Row < Lv->topLevelItemCount(); ++Row) {
    QTreeWidgetItem* Item = Lv->topLevelItem(Row);
    if (Tall && (Item->text(2).toInt() > Item->text(1).toInt()) != *Tall) continue;
    if (!Largest || Area(Item) > Area(Largest)) Largest = Item;
  }
  return Largest;
}

// The process's resident memory now and at its peak, in bytes, from the
// kernel's own account; nothing where it does not say.
std::optional<std::uint64_t> StatusBytes(const char* Field) {
  QFile Status(QStringLiteral("/proc/self/status"));
  if (!Status.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& Line : Status.readAll().split('\n'))
    if (Line.startsWith(Field))
      return Line.mid(static_cast<qsizetype>(std::strlen(Field))).trimmed().split(' ')[0].toULongLong() * 1024;
  return std::nullopt;
}

// Starts the peak anew at what is resident now; false where the kernel
// does not allow it.
bool ResetPeakResident() {
  QFile ClearRefs(QStringLiteral("/proc/self/clear_refs"));
  return ClearRefs.open(QIODevice::WriteOnly) && ClearRefs.write("5") == 1;
}

// Ctrl+wheel over the window: Clicks notches away from the user (positive)
// or towards them.
void CtrlWheel(TMainFm& Window, int Clicks) {
  const QPointF Where(300, 300);
  QWheelEvent Event(Where, Window.mapToGlobal(Where), QPoint(), QPoint(0, 120 * Clicks), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&Window, &Event);
}

}  // namespace

class TMainFmViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(Driver.Prepare()); }
  void pictureFitsTheFreeArea_data();
  void pictureFitsTheFreeArea();
  void tileFitsTheFreeArea_data();
  void tileFitsTheFreeArea();
  void backgroundZoomsByHalvings();
  void backgroundZoomsInBySquares_data();
  void backgroundZoomsInBySquares();
  void panelsNeverOverlap_data();
  void panelsNeverOverlap();
  void draggedPanelStaysPut();
  void tileShownWithoutBeingKeptWhole();
  void wideGamutPictureShownTurnedAndInSrgb();
  void tileHintGivesItsSizeOnPaper();
  void largeTilesAreDrawnOffTheWindowsThread();
  void largePictureRescaledOffTheWindowsThread();
  void largestEntryTakesNoSecondPicture();
  void lateFramesLeaveTheCursorWhereTheKeysPutIt();
  void cancelledSaveKeepsTheOldFile_data();
  void cancelledSaveKeepsTheOldFile();
  void closingDuringASaveAsks_data();
  void closingDuringASaveAsks();

 private:
  // A window with a 1200 x 900 picture of blocks open (File in the test
  // folder) and its largest wide and tall rows; nullptr if it cannot be.
  std::unique_ptr<TMainFm> WindowWithGiants(const QString& File, QTreeWidgetItem*& Wide, QTreeWidgetItem*& Tall) const;

  TMainFmDriver Driver;
};

void TMainFmViewTest::pictureFitsTheFreeArea_data() {
  QTest::addColumn<int>("Width");
  QTest::addColumn<int>("Height");
  QTest::addColumn<int>("Step");
  QTest::newRow("fits at 1:1") << 100 << 60 << 1;
  QTest::newRow("wide, at 1/8") << 3000 << 96 << 8;
  QTest::newRow("large, at 1/2") << 1000 << 700 << 2;
  QTest::newRow("tall, at 1/4") << 200 << 1800 << 4;
}

// A picture that fits is shown as it is; a larger one halved until it
// fits, each shown pixel the mean of the square it stands for, the scale
// in the panel's corner; the panel stays in the free area, and the tile
// panel clear of it.
void TMainFmViewTest::pictureFitsTheFreeArea() {
  QFETCH(int, Width);
  QFETCH(int, Height);
  QFETCH(int, Step);
  QCOMPARE(ExpectedStep(Width, Height), Step);
  const QString Name =
      BlockPicture(Driver.FilePath(QStringLiteral("blocks-%1x%2.bmp").arg(Width).arg(Height)), Width, Height, Step);
  QVERIFY(!Name.isEmpty());
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Name));
  const QSize Shown((Width + Step - 1) / Step, (Height + Step - 1) / Step);
  auto* View = TDriver::Part<TPixelView>(*Window, "OrgImg");
  QWidget* Panel = TDriver::Part(*Window, "OrgImgPnl");
  auto* Scale = TDriver::Part<QLabel>(*Window, "OrgScaleLbl");
  QCOMPARE(View->size(), Shown);
  QCOMPARE(View->Image().size(), Shown);
  QCOMPARE(Panel->size(), Shown + QSize(2 * Margin, 2 * Margin));
  QVERIFY(FreeArea.contains(Panel->geometry()));
  // The empty tile panel lies clear of the picture's, in the free area.
  const QRect TilePanel = TDriver::Part(*Window, "TilePnl")->geometry();
  QVERIFY(!TilePanel.intersects(Panel->geometry()));
  QVERIFY(FreeArea.contains(TilePanel));
  QCOMPARE(Scale->isVisible(), Step > 1);
  if (Step > 1) QCOMPARE(Scale->text(), QStringLiteral("1/%1").arg(Step));
  for (const QPoint& At : {QPoint(0, 0), QPoint(Shown.width() - 1, Shown.height() - 1), QPoint(Shown.width() / 2, 3)})
    QCOMPARE(View->Image().pixel(At) | 0xFF000000u,
             qRgb(At.x() * 3 % 256, At.y() * 5 % 256, 0x40));
}

void TMainFmViewTest::tileFitsTheFreeArea_data() {
  QTest::addColumn<QString>("Caption");
  QTest::addColumn<QSize>("Size");
  QTest::newRow("190 x 63 at 1:1") << QStringLiteral(" 18.4") << QSize(190, 63);
  QTest::newRow("798 x 60, halved") << QStringLiteral("355.7") << QSize(798, 60);
  QTest::newRow("60 x 798, halved") << QStringLiteral("274.3") << QSize(60, 798);
}

// The tile panel: at 1:1 the very reference render; halved, each shown
// pixel the mean of its 2 x 2 square of the reference render.
void TMainFmViewTest::tileFitsTheFreeArea() {
  QFETCH(QString, Caption);
  QFETCH(QSize, Size);
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, Caption));
  const TPixelBuffer Tile = Reference(Driver.PictureName(), Caption);
  QCOMPARE(QSize(Tile.Width(), Tile.Height()), Size);
  const int Step = ExpectedStep(Size.width(), Size.height());
  QCOMPARE(Step, Size.width() > FreeArea.width() - 2 * Margin || Size.height() > FreeArea.height() - 2 * Margin ? 2 : 1);
  const QImage Shown = TDriver::Part<TPixelView>(*Window, "TilePbx")->Image();
  QCOMPARE(Shown.size(), QSize((Size.width() + Step - 1) / Step, (Size.height() + Step - 1) / Step));
  QVERIFY(FreeArea.contains(TDriver::Part(*Window, "TilePnl")->geometry()));
  QCOMPARE(TDriver::Part<QLabel>(*Window, "TileScaleLbl")->isVisible(), Step > 1);
  for (int Y = 0; Y < Shown.height(); ++Y)
    for (int X = 0; X < Shown.width(); ++X) {
      int Sum[3] = {0, 0, 0}, Count = 0;
      for (int V = Y * Step; V < std::min(Tile.Height(), (Y + 1) * Step); ++V)
        for (int U = X * Step; U < std::min(Tile.Width(), (X + 1) * Step); ++U, ++Count) {
          Sum[0] += qRed(Tile.Pixel(U, V));
          Sum[1] += qGreen(Tile.Pixel(U, V));
          Sum[2] += qBlue(Tile.Pixel(U, V));
        }
      const QRgb Expected = qRgb((Sum[0] + Count / 2) / Count, (Sum[1] + Count / 2) / Count, (Sum[2] + Count / 2) / Count);
      if (Shown.pixel(X, Y) != Expected)
        QFAIL(qPrintable(QStringLiteral("shown pixel %1,%2 is %3, not %4").arg(X).arg(Y).arg(Shown.pixel(X, Y), 8, 16).arg(Expected, 8, 16)));
    }
}

// Halvings from 1:1 to the first scale at which three copies fit across
// the window: for the 798-pixel tile in the 775-pixel window, 1/4.
void TMainFmViewTest::backgroundZoomsByHalvings() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  auto* Scale = TDriver::Part<QLabel>(*Window, "BgScaleLbl");
  QVERIFY(!Scale->isVisible());
  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, QStringLiteral("355.7")));
  QCOMPARE(Window->BackgroundStep(), 1);
  QCOMPARE(Window->MaxBackgroundStep(), 4);
  QVERIFY(Scale->isVisible());
  QCOMPARE(Scale->text(), QStringLiteral("Background 1:1"));

  QWidget* Focus = TDriver::List(*Window);
  const int Out[] = {2, 4, 4};
  for (int Step : Out) {
    QTest::keyClick(Focus, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(Window->BackgroundStep(), Step);
  }
  QCOMPARE(Scale->text(), QStringLiteral("Background 1/4"));
  QTest::keyClick(Focus, Qt::Key_Plus, Qt::ControlModifier);
  QCOMPARE(Window->BackgroundStep(), 2);
  QTest::keyClick(Focus, Qt::Key_0, Qt::ControlModifier);
  QCOMPARE(Window->BackgroundStep(), 1);
  CtrlWheel(*Window, -1);
  QCOMPARE(Window->BackgroundStep(), 2);
  CtrlWheel(*Window, -1);
  QCOMPARE(Window->BackgroundStep(), 4);
  CtrlWheel(*Window, 1);
  QCOMPARE(Window->BackgroundStep(), 2);
  QTest::keyClick(Focus, Qt::Key_Equal, Qt::ControlModifier);
  QCOMPARE(Window->BackgroundStep(), 1);

  // Zoomed out, the background shows the tile at that scale: each copy's
  // top-left pixel is the mean of the tile's top-left 4 x 4 square.
  Window->ZoomBackground(4);
  for (const char* Panel : {"OrgBmpDspCbx", "TileBmpDspCbx"}) TDriver::Part<QAbstractButton>(*Window, Panel)->click();
  const TPixelBuffer Tile = Reference(Driver.PictureName(), QStringLiteral("355.7"));
  int Sum[3] = {0, 0, 0};
  for (int V = 0; V < 4; ++V)
    for (int U = 0; U < 4; ++U) {
      Sum[0] += qRed(Tile.Pixel(U, V));
      Sum[1] += qGreen(Tile.Pixel(U, V));
      Sum[2] += qBlue(Tile.Pixel(U, V));
    }
  // Copies of the 200 x 15 scaled tile repeat from the origin: (0, 60)
  // starts the fifth row of them, below the toolbar.
  const QImage Shown = Window->grab(QRect(0, 60, 1, 1)).toImage();
  QCOMPARE(Shown.pixel(0, 0) | 0xFF000000u, qRgb((Sum[0] + 8) / 16, (Sum[1] + 8) / 16, (Sum[2] + 8) / 16));
}

void TMainFmViewTest::backgroundZoomsInBySquares_data() {
  QTest::addColumn<bool>("KeptWhole");
  QTest::newRow("tile kept whole") << true;
  QTest::newRow("drawn in parts") << false;
}

// Past 1:1 each tile pixel becomes a square of 2 to 16 screen pixels, its
// very colour, never smoothed; the label says the scale.
void TMainFmViewTest::backgroundZoomsInBySquares() {
  QFETCH(bool, KeptWhole);
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  if (!KeptWhole) Window->SetMemoryBudget(0);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, TDriver::Caption184()));
  auto* Scale = TDriver::Part<QLabel>(*Window, "BgScaleLbl");
  QWidget* Focus = TDriver::List(*Window);
  for (const int Magnify : {2, 4, 8, 16, 16}) {
    QTest::keyClick(Focus, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(Window->BackgroundMagnify(), Magnify);
    QCOMPARE(Window->BackgroundStep(), 1);
    QCOMPARE(Scale->text(), QStringLiteral("Background %1:1").arg(Magnify));
  }
  QTest::keyClick(Focus, Qt::Key_Minus, Qt::ControlModifier);
  QTest::keyClick(Focus, Qt::Key_Minus, Qt::ControlModifier);
  QCOMPARE(Window->BackgroundMagnify(), 4);
  CtrlWheel(*Window, 1);
  QCOMPARE(Window->BackgroundMagnify(), 8);
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  for (const char* Panel : {"OrgBmpDspCbx", "TileBmpDspCbx"}) TDriver::Part<QAbstractButton>(*Window, Panel)->click();
  const QString Mismatch =
      TDriver::BackgroundMismatch(*Window, ImageView(Reference(Driver.PictureName(), TDriver::Caption184())), 8);
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));
  QTest::keyClick(Focus, Qt::Key_0, Qt::ControlModifier);
  QCOMPARE(Window->BackgroundMagnify(), 1);
  QCOMPARE(Scale->text(), QStringLiteral("Background 1:1"));
}

void TMainFmViewTest::panelsNeverOverlap_data() {
  QTest::addColumn<QSize>("WindowSize");
  QTest::addColumn<bool>("WithFound");
  QTest::newRow("form's size") << QSize(775, 532) << true;
  QTest::newRow("large") << QSize(1200, 900) << true;
  QTest::newRow("smallest") << QSize(400, 300) << false;
}

// However the tiles chosen one after the other are shaped, and whatever
// the window's size, the panels lie in the free area and clear of each
// other, the found angles' too.
void TMainFmViewTest::panelsNeverOverlap() {
  QFETCH(QSize, WindowSize);
  QFETCH(bool, WithFound);
  QTreeWidgetItem *Wide = nullptr, *Tall = nullptr;
  auto Window = WindowWithGiants(QStringLiteral("overlap.bmp"), Wide, Tall);
  QVERIFY(Window);
  Window->resize(WindowSize);
  QVERIFY(QTest::qWaitFor([&] { return Window->size() == WindowSize; }));
  const auto Check = [&](const QString& When) {
    QVERIFY(TDriver::WaitUntilDrawn(*Window));
    const QRect Free = TDriver::FreeArea(*Window);
    QList<QWidget*> Shown;
    for (const char* Name : {"OrgImgPnl", "TilePnl", "FindPnl"})
      if (QWidget* Panel = TDriver::Part(*Window, Name); Panel->isVisible()) Shown << Panel;
    for (int I = 0; I < Shown.size(); ++I) {
      QVERIFY2(Free.contains(Shown[I]->geometry()), qPrintable(When + QLatin1Char(' ') + Shown[I]->objectName()));
      for (int J = I + 1; J < Shown.size(); ++J)
        QVERIFY2(!Shown[I]->geometry().intersects(Shown[J]->geometry()),
                 qPrintable(When + QStringLiteral(": ") + Shown[I]->objectName() + QStringLiteral(" over ") +
                            Shown[J]->objectName()));
    }
  };
  const QList<QTreeWidgetItem*> Rows{Tall, Wide, Tall, TDriver::List(*Window)->topLevelItem(0), Wide};
  for (QTreeWidgetItem* Row : Rows) {
    TDriver::ClickRow(*Window, Row);
    Check(Row->text(0));
  }
  if (WithFound) {
    TDriver::Find(*Window, QStringLiteral("45"));
    Check(QStringLiteral("found"));
    TDriver::ClickRow(*Window, Tall);
    Check(QStringLiteral("found, then tall"));
  }
  Window->resize(WindowSize + QSize(150, 100));
  QVERIFY(QTest::qWaitFor([&] { return Window->size() == WindowSize + QSize(150, 100); }));
  Check(QStringLiteral("resized"));
}

// A panel the user has put somewhere stays there for every later tile;
// the others make way for it.
void TMainFmViewTest::draggedPanelStaysPut() {
  QTreeWidgetItem *Wide = nullptr, *Tall = nullptr;
  auto Window = WindowWithGiants(QStringLiteral("dragged.bmp"), Wide, Tall);
  QVERIFY(Window);
  TDriver::ClickRow(*Window, Wide);
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  QWidget* Picture = TDriver::Part(*Window, "OrgImgPnl");
  QWidget* View = TDriver::Part(*Window, "OrgImg");
  // Down to the free area's foot, onto where the tile panel was.
  const QPoint Press(5, 5);
  const QPoint ScreenEnd = View->mapToGlobal(Press) + QPoint(30, 200);
  QTest::mousePress(View, Qt::LeftButton, {}, Press);
  QTest::mouseMove(View, View->mapFromGlobal(ScreenEnd));
  QTest::mouseRelease(View, Qt::LeftButton, {}, View->mapFromGlobal(ScreenEnd));
  const QPoint Put = Picture->pos();
  QVERIFY(Put != QPoint(8, 40));
  QWidget* Tile = TDriver::Part(*Window, "TilePnl");
  QVERIFY(!Tile->geometry().intersects(Picture->geometry()));
  for (QTreeWidgetItem* Row : {Tall, Wide}) {
    TDriver::ClickRow(*Window, Row);
    QVERIFY(TDriver::WaitUntilDrawn(*Window));
    QCOMPARE(Picture->pos(), Put);
    QVERIFY(!Tile->geometry().intersects(Picture->geometry()));
  }
}

// With no memory to keep any tile whole, the tile is still shown exactly:
// the panel and the background hold the reference render's pixels.
void TMainFmViewTest::tileShownWithoutBeingKeptWhole() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  Window->SetMemoryBudget(0);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, TDriver::Caption184()));
  const TPixelBuffer Tile = Reference(Driver.PictureName(), TDriver::Caption184());
  QCOMPARE(TDriver::Part<TPixelView>(*Window, "TilePbx")->Image(), ImageView(Tile));
  const QString Mismatch = TDriver::Tile184Mismatch(*Window);
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));
}

namespace {

std::string Deflated(const std::string& Bytes) {
  uLongf Size = compressBound(static_cast<uLong>(Bytes.size()));
  std::string Out(Size, '\0');
  compress(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Bytes.data()),
           static_cast<uLong>(Bytes.size()));
  Out.resize(Size);
  return Out;
}

}  // namespace

// A 40 x 30 picture in Adobe RGB, its top half grey (128) and its bottom
// half green (40, 200, 40), turned a quarter clockwise by its EXIF
// orientation: the panel shows it 30 x 40, the green on the left, in the
// screen's sRGB. Converted by the published Adobe RGB (1998) and sRGB
// matrices, that green is (0, 201, 0) and the grey 129; the hint says so.
void TMainFmViewTest::wideGamutPictureShownTurnedAndInSrgb() {
  std::string Raw;
  for (int Y = 0; Y < 30; ++Y) {
    Raw += '\0';
    for (int X = 0; X < 40; ++X) Raw += Y < 15 ? std::string("\x80\x80\x80") : std::string("\x28\xC8\x28");
  }
  std::string Header;
  Be32(Header, 40), Be32(Header, 30);
  Header += std::string("\x08\x02\0\0\0", 5);
  const QByteArray Icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
  std::string Exif("MM\0\x2A", 4);
  Be32(Exif, 8);
  Exif += std::string("\0\x01\x01\x12\0\x03", 6);
  Be32(Exif, 1);
  Exif += std::string("\0\x06\0\0", 4);
  Be32(Exif, 0);
  const std::string Png = std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", Header) +
                          PngChunk("iCCP", std::string("Adobe RGB\0\0", 11) + Deflated(Icc.toStdString())) +
                          PngChunk("eXIf", Exif) + PngChunk("IDAT", Deflated(Raw)) + PngChunk("IEND", "");
  const QString Name = Driver.FilePath(QStringLiteral("wide.png"));
  WriteFile(Name.toStdString(), Png);
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Name));
  auto* Panel = TDriver::Part<TPixelView>(*Window, "OrgImg");
  const QImage Shown = Panel->Image().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(Shown.size(), QSize(30, 40));
  const QColor Green = Shown.pixelColor(2, 20), Grey = Shown.pixelColor(27, 20);
  QVERIFY2(Green.red() <= 3 && std::abs(Green.green() - 201) <= 3 && Green.blue() <= 3,
           qPrintable(Green.name()));
  QVERIFY2(std::abs(Grey.red() - 129) <= 2 && Grey.red() == Grey.green() && Grey.green() == Grey.blue(),
           qPrintable(Grey.name()));
  const QString Hint = Panel->toolTip();
  // In the window's language, English or Japanese.
  QVERIFY2(Hint.contains(QStringLiteral("Adobe RGB")) && (Hint.contains(QStringLiteral("turned a quarter clockwise")) ||
                                                          Hint.contains(QStringLiteral("時計回りに 90° 回転"))),
           qPrintable(Hint));
}

// The tile panel's hint gives the tile's pixels and, for a picture with
// a resolution (about 150 dpi across and 300 down), its size on paper: in
// inches where the locale measures in imperial units, in centimetres
// elsewhere; a picture without one gives the pixels alone.
void TMainFmViewTest::tileHintGivesItsSizeOnPaper() {
  TBmpLayout Printed;
  Printed.XPixelsPerMetre = 5906;
  Printed.YPixelsPerMetre = 11811;
  const QString Name = Driver.FilePath(QStringLiteral("printed.bmp"));
  TTestBmp(100, 60, Printed).WriteTo(Name.toStdString());
  const QString Plain = Driver.FilePath(QStringLiteral("plain.bmp"));
  TTestBmp(100, 60, NoResolutionLayout()).WriteTo(Plain.toStdString());
  const double Across = 5906 * 0.0254, Down = 11811 * 0.0254;
  const QLocale Before;
  const struct {
    QLocale Locale;
    const char* Row;
    int Width, Height;
    bool Centimetres;
  } Cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), " 18.4", 190, 63, false},
               {QLocale(QLocale::English, QLocale::UnitedKingdom), " 71.6", 63, 190, false},
               {QLocale(QLocale::Japanese, QLocale::Japan), " 18.4", 190, 63, true},
               {QLocale(QLocale::English, QLocale::Australia), " 71.6", 63, 190, true}};
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Name));
  auto* Panel = TDriver::Part<TPixelView>(*Window, "TilePbx");
  for (const auto& C : Cases) {
    QLocale::setDefault(C.Locale);
    QTreeWidgetItem* Row = TDriver::RowWithCaption(*Window, QString::fromLatin1(C.Row));
    QVERIFY(Row);
    TDriver::ClickRow(*Window, Row);
    const double PerInch = C.Centimetres ? 2.54 : 1;
    const QString Pixels = QStringLiteral("%1 × %2").arg(C.Width).arg(C.Height);
    const QString OnPaper = QStringLiteral("%1 × %2").arg(QString::number(C.Width / Across * PerInch, 'f', 2),
                                                          QString::number(C.Height / Down * PerInch, 'f', 2));
    const QString Hint = Panel->toolTip();
    // In the window's language, English or Japanese.
    const bool Unit = C.Centimetres ? Hint.endsWith(OnPaper + QStringLiteral(" cm"))
                                    : Hint.endsWith(OnPaper + QStringLiteral(" in")) ||
                                          Hint.endsWith(OnPaper + QStringLiteral(" インチ"));
    QVERIFY2(Hint.contains(Pixels) && Unit, qPrintable(C.Locale.name() + QStringLiteral(": ") + Hint));
  }
  QVERIFY(Window->OpenPicture(Plain));
  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, TDriver::Caption184()));
  const QString Hint = Panel->toolTip();
  QVERIFY2(Hint.endsWith(QStringLiteral("190 × 63 pixels")) || Hint.endsWith(QStringLiteral("190 × 63 ピクセル")),
           qPrintable(Hint));
  QLocale::setDefault(Before);
}

std::unique_ptr<TMainFm> TMainFmViewTest::WindowWithGiants(const QString& File, QTreeWidgetItem*& Wide,
                                                           QTreeWidgetItem*& Tall) const {
  const QString Name = BlockPicture(Driver.FilePath(File), 1200, 900, 5);
  if (Name.isEmpty()) return nullptr;
  auto Window = TDriver::NewWindow();
  if (!Window || !Window->OpenPicture(Name)) return nullptr;
  Wide = LargestRow(TDriver::List(*Window), false);
  Tall = LargestRow(TDriver::List(*Window), true);
  if (!Wide || !Tall) return nullptr;
  return Window;
}

// A tile too large to draw at once is drawn on another thread: the window
// answers meanwhile and keeps the tile it showed. A choice made before the
// last one is abandoned: once drawn, caption, panel and background are
// all the last tile's, the panel averaged exactly as for small tiles, and
// the new panel lies above the picture's.
void TMainFmViewTest::largeTilesAreDrawnOffTheWindowsThread() {
  QTreeWidgetItem* Wide = nullptr;
  QTreeWidgetItem* Tall = nullptr;
  auto Window = WindowWithGiants(QStringLiteral("wide.bmp"), Wide, Tall);
  QVERIFY(Window);
  QTreeWidget* Lv = TDriver::List(*Window);
  const QString Name = Driver.FilePath(QStringLiteral("wide.bmp"));
  const QString Title = Window->windowTitle();
  Lv->setFocus();
  Lv->setCurrentItem(Wide);
  QTest::keyClick(Lv, Qt::Key_Return);
  QVERIFY(Window->Drawing());
  QCOMPARE(Window->windowTitle(), Title);
  Lv->setCurrentItem(Tall);
  QTest::keyClick(Lv, Qt::Key_Return);
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  QVERIFY(Window->windowTitle().contains(QStringLiteral("幅：%1  高さ：%2").arg(Tall->text(1), Tall->text(2))));
  QCOMPARE(Lv->currentItem(), Tall);
  QVERIFY(QApplication::overrideCursor() == nullptr);

  // The panel: each pixel the mean of a 4 x 4 grid over its block, as the
  // view makes it on the window's thread.
  const int Step = ExpectedStep(Tall->text(1).toInt(), Tall->text(2).toInt());
  TPixelBuffer Picture;
  QString Error;
  QVERIFY(TPictureFile::Load(Name, Picture, Error));
  TTileTypeList List;
  List.MakeTileTypes(Picture.Width(), Picture.Height());
  const TTileType& Type = List[Tall->text(4).toInt()].Type;
  const TTileView View(Type, std::make_shared<const TPixelBuffer>(std::move(Picture)), 0);
  QCOMPARE(TDriver::Part<TPixelView>(*Window, "TilePbx")->Image(),
           View.Part(Step, QRect(QPoint(0, 0), View.ScaledSize(Step))));
  // The background at 1:1, where nothing covers it.
  const int Clear = std::max(TDriver::Part(*Window, "TilePnl")->geometry().right(),
                             TDriver::Part(*Window, "OrgImgPnl")->geometry().right()) + 1;
  const QRect Corner(Clear, 40, 4, 4);
  QVERIFY(Corner.right() < Lv->x());
  QCOMPARE(Window->grab(Corner).toImage().convertToFormat(QImage::Format_ARGB32), View.Part(1, Corner));
  // The new tile's panel is above the picture's.
  const QObjectList Children = Window->children();
  QVERIFY(Children.indexOf(TDriver::Part(*Window, "TilePnl")) > Children.indexOf(TDriver::Part(*Window, "OrgImgPnl")));
}

// The frames of a chosen giant arrive after the user has moved on with the
// arrow keys: the cursor and the selection stay where the keys put them,
// and the shown row is marked in bold instead. A choice made with Return
// after that is the one that ends up shown.
// A picture too large to scale on the window's thread is scaled off it
// when a new window size gives its panel another step: the panel takes
// its new size at once, and then shows each block's mean, as at the open.
void TMainFmViewTest::largePictureRescaledOffTheWindowsThread() {
  const int Width = 2400, Height = 1800, Block = 16;
  QVERIFY(static_cast<long long>(Width) * Height > TPictureScaler::AtOnce);
  const QString Name = BlockPicture(Driver.FilePath(QStringLiteral("large-blocks.bmp")), Width, Height, Block);
  QVERIFY(!Name.isEmpty());
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Name));
  auto* View = TDriver::Part<TPixelView>(*Window, "OrgImg");
  auto* Scale = TDriver::Part<QLabel>(*Window, "OrgScaleLbl");
  QCOMPARE(ExpectedStep(Width, Height), 8);
  QCOMPARE(Scale->text(), QStringLiteral("1/8"));
  Window->resize(1400, 1000);
  QTRY_VERIFY_WITH_TIMEOUT(Scale->text() != QStringLiteral("1/8"), 10000);
  const int Step = Scale->text().mid(2).toInt();
  QVERIFY2(Step == 2 || Step == 4, qPrintable(Scale->text()));
  const QSize Size(Width / Step, Height / Step);
  QCOMPARE(View->size(), Size);
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  const QImage Shown = View->Image().convertToFormat(QImage::Format_RGB32);
  QCOMPARE(Shown.size(), Size);
  int Wrong = 0;
  // Each shown pixel lies in one block: its mean is the block's colour.
  for (int Y = 0; Y < Size.height(); ++Y)
    for (int X = 0; X < Size.width(); ++X)
      if (Shown.pixel(X, Y) != qRgb(X * Step / Block * 3 % 256, Y * Step / Block * 5 % 256, 0x40) && ++Wrong <= 5)
        qWarning("pixel %d,%d is %08x", X, Y, static_cast<unsigned>(Shown.pixel(X, Y)));
  QCOMPARE(Wrong, 0);
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

// Opening a photo, choosing its largest entry and a new window size that
// scales the picture anew keep no second picture in memory: the window's
// peak stays within the picture's own bytes and half of them for all the
// rest (the list, the frames, what the decoder hands over), where a copy
// of the picture would take them twice.
void TMainFmViewTest::largestEntryTakesNoSecondPicture() {
  if (SKEWPAVE_SANITIZED) QSKIP("resident memory under the sanitizers holds their shadow and quarantine");
  const int Width = 6000, Height = 4000;
  const QString Name = Driver.FilePath(QStringLiteral("photo-6000.jpg"));
  {
    QImage Photo(Width, Height, QImage::Format_RGB32);
    for (int Y = 0; Y < Height; ++Y) {
      auto* Row = reinterpret_cast<QRgb*>(Photo.scanLine(Y));
      for (int X = 0; X < Width; ++X) Row[X] = qRgb(X * 7 % 256, Y * 5 % 256, (X ^ Y) % 256);
    }
    QVERIFY(Photo.save(Name, "JPG", 90));
  }
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  if (!ResetPeakResident()) QSKIP("the kernel does not reset the peak of resident memory");
  const std::optional<std::uint64_t> Before = StatusBytes("VmRSS:");
  QVERIFY(Before);
  QVERIFY(Window->OpenPicture(Name));
  QTreeWidgetItem* Largest = LargestRow(TDriver::List(*Window));
  QVERIFY(Largest);
  TDriver::ClickRow(*Window, Largest);
  QVERIFY(Window->windowTitle().contains(QStringLiteral("幅：") + Largest->text(1)));
  Window->resize(1400, 1000);
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  const std::optional<std::uint64_t> Peak = StatusBytes("VmHWM:");
  QVERIFY(Peak);
  const std::uint64_t PictureBytes = std::uint64_t{4} * Width * Height;
  const std::uint64_t Took = *Peak - std::min(*Peak, *Before);
  QVERIFY2(Took < PictureBytes + PictureBytes / 2,
           qPrintable(
               QStringLiteral("the window took %1 MB for a picture of %2 MB").arg(Took >> 20).arg(PictureBytes >> 20)));
}

void TMainFmViewTest::lateFramesLeaveTheCursorWhereTheKeysPutIt() {
  QTreeWidgetItem* Wide = nullptr;
  QTreeWidgetItem* Tall = nullptr;
  auto Window = WindowWithGiants(QStringLiteral("keys.bmp"), Wide, Tall);
  QVERIFY(Window);
  QTreeWidget* Lv = TDriver::List(*Window);
  Lv->setFocus();
  Lv->setCurrentItem(Wide);
  QTest::keyClick(Lv, Qt::Key_Return);
  QVERIFY(Window->Drawing());
  QTest::keyClick(Lv, Qt::Key_Down);
  QTest::keyClick(Lv, Qt::Key_Down);
  QTreeWidgetItem* Moved = Lv->currentItem();
  QVERIFY(Moved != Wide);
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  QVERIFY(Window->windowTitle().contains(QStringLiteral("幅：%1  高さ：%2").arg(Wide->text(1), Wide->text(2))));
  QCOMPARE(Lv->currentItem(), Moved);
  QCOMPARE(Lv->selectedItems(), QList<QTreeWidgetItem*>{Moved});
  QCOMPARE(TDriver::MarkedRows(Lv), QList<QTreeWidgetItem*>{Wide});

  // Quick choices alternating between the giants, the last by Return on
  // the tall one: it is shown, marked and still under the cursor.
  for (QTreeWidgetItem* Row : {Tall, Wide, Tall, Wide, Tall}) {
    Lv->setCurrentItem(Row);
    QTest::keyClick(Lv, Qt::Key_Return);
  }
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  QVERIFY(Window->windowTitle().contains(QStringLiteral("幅：%1  高さ：%2").arg(Tall->text(1), Tall->text(2))));
  QCOMPARE(Lv->currentItem(), Tall);
  QCOMPARE(TDriver::MarkedRows(Lv), QList<QTreeWidgetItem*>{Tall});
}

void TMainFmViewTest::closingDuringASaveAsks_data() {
  QTest::addColumn<bool>("Stop");
  QTest::newRow("stop and close") << true;
  QTest::newRow("go on saving") << false;
}

// The window manager's close reaches the window during a save, which
// asks: stopping leaves the old file and then closes the window; going on
// saves the tile and keeps the window. Meanwhile the window takes no
// input of its own.
void TMainFmViewTest::closingDuringASaveAsks() {
  QFETCH(bool, Stop);
  const QString Name = BlockPicture(Driver.FilePath(QStringLiteral("closing.bmp")), 2400, 1800, 7);
  QVERIFY(!Name.isEmpty());
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Name));
  QTreeWidget* Lv = TDriver::List(*Window);
  TDriver::ClickRow(*Window, LargestRow(Lv));
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  QTemporaryDir Folder;
  const QString FileName = Folder.filePath(QStringLiteral("tile.png"));
  {
    QFile Old(FileName);
    QVERIFY(Old.open(QIODevice::WriteOnly));
    Old.write("the old tile");
  }
  std::binary_semaphore Answered{0};
  std::atomic<int> Reports{0};
  std::atomic<bool> Held{false};
  Window->SetProgressHook([&](int) {
    if (Reports++ == 0) Held = Answered.try_acquire_for(std::chrono::seconds(60));
  });
  QString Question;
  QTreeWidgetItem* Current = Lv->currentItem();
  bool Closed = false, InputHeld = false;
  QTimer Act;
  Act.setInterval(10);
  connect(&Act, &QTimer::timeout, [&] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Question = Box->text();
      Box->button(Stop ? QMessageBox::Yes : QMessageBox::No)->click();
      Answered.release();
      return;
    }
    if (Closed || Reports == 0) return;
    Closed = true;
    // Keys and clicks of the window's own do nothing now.
    QTest::keyClick(Lv, Qt::Key_Down);
    QTest::keyClick(Lv, Qt::Key_Q, Qt::ControlModifier);
    InputHeld = Lv->currentItem() == Current && Window->isVisible();
    // As the window manager's would: from the event loop.
    QCoreApplication::postEvent(Window->windowHandle(), new QCloseEvent);
  });
  Act.start();
  const bool Saved = Window->SaveTile(FileName);
  Act.stop();
  Window->SetProgressHook({});
  QVERIFY(Held);
  QVERIFY(InputHeld);
  QVERIFY2(Question.contains(QStringLiteral("tile.png is still being saved")), qPrintable(Question));
  QCOMPARE(Saved, !Stop);
  QFile Written(FileName);
  QVERIFY(Written.open(QIODevice::ReadOnly));
  if (Stop)
    QCOMPARE(Written.readAll(), QByteArray("the old tile"));
  else
    QVERIFY(Written.read(8).startsWith("\x89PNG"));
  if (Stop)
    QVERIFY(QTest::qWaitFor([&] { return !Window->isVisible(); }, 60000));
  else
    QVERIFY(Window->isVisible());
}

void TMainFmViewTest::cancelledSaveKeepsTheOldFile_data() {
  QTest::addColumn<int>("Key");  // 0: a click on Cancel
  QTest::addColumn<bool>("Stops");
  QTest::newRow("Cancel clicked") << 0 << true;
  QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
  // Return, the key that confirms everywhere else, must not throw the
  // save away for a user who meant to go on.
  QTest::newRow("Return goes on") << int(Qt::Key_Return) << false;
  QTest::newRow("Enter goes on") << int(Qt::Key_Enter) << false;
}

// A long save runs on its own thread and can be cancelled: that leaves no
// file and the old one as it was; nothing is said, the user asked for it.
// The save is held at its first report of rows done, with its new file
// open in the folder, until its progress dialog shows and the user has acted
// there, however fast the machine.
void TMainFmViewTest::cancelledSaveKeepsTheOldFile() {
  QFETCH(int, Key);
  QFETCH(bool, Stops);
  const QString Name = BlockPicture(Driver.FilePath(QStringLiteral("large.bmp")), 2400, 1800, 7);
  QVERIFY(!Name.isEmpty());
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Name));
  QTreeWidget* Lv = TDriver::List(*Window);
  QTreeWidgetItem* Largest = LargestRow(Lv);
  TDriver::ClickRow(*Window, Largest);
  QVERIFY(Largest->text(1).toLongLong() * Largest->text(2).toLongLong() > 20000000);

  QTemporaryDir Folder;
  const QString FileName = Folder.filePath(QStringLiteral("tile.png"));
  {
    QFile Old(FileName);
    QVERIFY(Old.open(QIODevice::WriteOnly));
    Old.write("the old tile");
  }
  std::binary_semaphore Acted{0};
  std::atomic<int> Reports{0};
  std::atomic<bool> WasWriting{false};
  std::atomic<bool> Held{false};
  Window->SetProgressHook([&](int) {
    if (Reports++ != 0) return;
    WasWriting = HoldsFileIn("self", Folder.path().toStdString());
    Held = Acted.try_acquire_for(std::chrono::seconds(60));
  });
  int Actions = 0;
  QTimer Act;
  Act.setInterval(10);
  connect(&Act, &QTimer::timeout, [&] {
    auto* Progress = Window->findChild<QProgressDialog*>();
    if (Actions || !Progress || !Progress->isVisible() || Reports == 0) return;
    auto* Button = Progress->findChild<QPushButton*>();
    if (!Button) return;
    ++Actions;
    if (Key == 0) {
      Button->click();
    } else {
      // Where the dialog puts the focus, as the user's key finds it.
      QWidget* Focused = Progress->focusWidget() ? Progress->focusWidget() : Progress;
      QTest::keyClick(Focused, Qt::Key(Key));
    }
    Acted.release();
  });
  Act.start();
  bool Saved = !Stops;
  QCOMPARE(TDriver::AnsweringMessages([&] { Saved = Window->SaveTile(FileName); }).Count, 0);
  Act.stop();
  Window->SetProgressHook({});
  QCOMPARE(Actions, 1);
  QVERIFY(Held);
  QVERIFY(WasWriting);
  QCOMPARE(Saved, !Stops);
  // The status line says which it came to.
  const QString Status = TDriver::Part<QLabel>(*Window, "StatusLbl")->text();
  QVERIFY2(Status.startsWith(Stops ? QStringLiteral("Saving tile.png was cancelled") : QStringLiteral("Saved tile.png (")),
           qPrintable(Status));
  QFile Written(FileName);
  QVERIFY(Written.open(QIODevice::ReadOnly));
  if (Stops)
    QCOMPARE(Written.readAll(), QByteArray("the old tile"));
  else
    QCOMPARE(QImageReader(FileName, "PNG").size(), QSize(Largest->text(1).toInt(), Largest->text(2).toInt()));
  QCOMPARE(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tile.png")});
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

}  // namespace skewpave

QTEST_MAIN(skewpave::TMainFmViewTest)
#include "MainFmViewTest.moc"
