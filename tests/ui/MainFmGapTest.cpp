#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "geometry/Gap.h"
#include "geometry/RenderTile.h"
#include "geometry/TileTypeList.h"
#include "picture/ImageView.h"
#include "tests/support/ReferenceTool.h"
#include "tests/ui/MainFmDriver.h"
#include "ui/Glyphs.h"
#include "ui/SkewpaveMainFm.h"

namespace skewpave {

namespace {

using TDriver = TMainFmDriver;

// Types Text into the emptied gap field and presses Enter there.
void TypeGap(const TMainFm& Window, const QString& Text) {
  auto* Field = TDriver::Part<QLineEdit>(Window, "GapEdt");
  Field->setFocus();
  Field->clear();
  QTest::keyClicks(Field, Text);
  QTest::keyClick(Field, Qt::Key_Return);
}

// The picture padded by hand: Right columns and Below rows of Colour
// (0xAARRGGBB) after its own pixels.
TPixelBuffer Padded(const TPixelBuffer& Picture, int Right, int Below, std::uint32_t Colour) {
  TPixelBuffer Out(Picture.Width() + Right, Picture.Height() + Below);
  for (int Y = 0; Y < Out.Height(); ++Y)
    for (int X = 0; X < Out.Width(); ++X)
      Out.SetPixel(X, Y, X < Picture.Width() && Y < Picture.Height() ? Picture.Pixel(X, Y) : Colour);
  return Out;
}

// The entry of Mag 2, Lap 1, variant 1 (the 18.4° one at no gap) of a
// Width x Height picture.
TTileType TwoCopies(int Width, int Height) {
  TTileTypeList List;
  List.MakeTileTypes(Width, Height);
  for (const TTileTypeEntry& Entry : List.All())
    if (Entry.Type.Mag == 2 && Entry.Type.Lap == 1 && Entry.Type.TypeNo == 1) return Entry.Type;
  return {};
}

// Every column of the list's rows, in the order shown.
QList<QStringList> Rows(const TMainFm& Window) {
  QList<QStringList> All;
  for (int Column = 0; Column < 5; ++Column) All << TDriver::ColumnTexts(TDriver::List(Window), Column);
  return All;
}

}  // namespace

// The gap field and its colour: the list becomes that of the picture
// padded by the gap, in the order the user chose; the tile panel, the
// background, Save and Copy show and write the gap in its colour. The
// references are a picture padded pixel by pixel here, opened in a window
// of its own, and the literal renderer on it.
class TMainFmGapTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(Driver.Prepare()); }
  void typedGapListsThePaddedPictureInItsOrder();
  void badGapsAreRefusedAndTheFieldGoesBack_data();
  void badGapsAreRefusedAndTheFieldGoesBack();
  void tileShowsSavesAndCopiesTheGap_data();
  void tileShowsSavesAndCopiesTheGap();
  void colourDialogGivesTheGapItsColour();
  void pictureOpenedWithAGapIsListedPadded();

 private:
  TMainFmDriver Driver;
};

// Sorted by width, widest first, with the 18.4° row chosen: typing 10x5
// gives the rows a 110 x 65 picture has in that order, the same entry
// (two copies, Lap 1, variant 1) stays the current row and its tile is
// shown anew at its new size and marked; one number is both sides, and
// an empty field is no gap again.
void TMainFmGapTest::typedGapListsThePaddedPictureInItsOrder() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  TDriver::ClickHeader(*Window, 1);
  TDriver::ClickHeader(*Window, 1);
  const QList<QStringList> Plain = Rows(*Window);

  const QString PaddedName = Driver.FilePath(QStringLiteral("padded-110x65.bmp"));
  QVERIFY(ImageView(Padded(Driver.PictureBuffer(), 10, 5, 0xFF000000u)).save(PaddedName, "BMP"));
  // Sorted before they open, so that rows of one width come as a new list
  // brings them, in ID order.
  const auto Sorted = [](const QString& Name) {
    auto Made = TDriver::NewWindow();
    if (!Made) return Made;
    TDriver::ClickHeader(*Made, 1);
    TDriver::ClickHeader(*Made, 1);
    if (!Made->OpenPicture(Name)) Made.reset();
    return Made;
  };
  auto Reference = Sorted(PaddedName);
  QVERIFY(Reference);

  TypeGap(*Window, QStringLiteral("10x5"));
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  QCOMPARE(Window->Gap().Right, 10);
  QCOMPARE(Window->Gap().Below, 5);
  QVERIFY(Rows(*Window) != Plain);
  QCOMPARE(Rows(*Window), Rows(*Reference));
  const TTileType Two = TwoCopies(110, 65);
  QTreeWidget* Lv = TDriver::List(*Window);
  TTileTypeList PaddedList;
  PaddedList.MakeTileTypes(110, 65);
  int TwoId = -1;
  for (int Id = 0; Id < PaddedList.Count(); ++Id)
    if (PaddedList[Id].Type.Mag == 2 && PaddedList[Id].Type.Lap == 1 && PaddedList[Id].Type.TypeNo == 1) TwoId = Id;
  QCOMPARE(Lv->currentItem()->text(4).toInt(), TwoId);
  QCOMPARE(Lv->currentItem()->text(1).toInt(), Two.Width);
  QCOMPARE(Lv->currentItem()->text(2).toInt(), Two.Height);
  QCOMPARE(TDriver::MarkedRows(Lv), QList<QTreeWidgetItem*>{Lv->currentItem()});
  QVERIFY2(Window->windowTitle().contains(QStringLiteral("幅：%1  高さ：%2").arg(Two.Width).arg(Two.Height)),
           qPrintable(Window->windowTitle()));
  QCOMPARE(TDriver::ShownTile(*Window).size(), QSize(Two.Width, Two.Height));

  // The found angles are the padded picture's too.
  TDriver::Find(*Window, QStringLiteral("30"));
  TDriver::Find(*Reference, QStringLiteral("30"));
  QCOMPARE(TDriver::ColumnTexts(TDriver::FoundList(*Window), 0), TDriver::ColumnTexts(TDriver::FoundList(*Reference), 0));
  QCOMPARE(TDriver::ColumnTexts(TDriver::FoundList(*Window), 1), TDriver::ColumnTexts(TDriver::FoundList(*Reference), 1));

  TypeGap(*Window, QStringLiteral("7"));
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  QCOMPARE(Window->Gap().Right, 7);
  QCOMPARE(Window->Gap().Below, 7);
  TTileTypeList Seven;
  Seven.MakeTileTypes(107, 67);
  QCOMPARE(Lv->topLevelItemCount(), Seven.Count());
  QCOMPARE(Lv->currentItem()->text(1).toInt(), TwoCopies(107, 67).Width);

  TypeGap(*Window, QString());
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  QVERIFY(Window->Gap().IsEmpty());
  auto PlainReference = Sorted(Driver.PictureName());
  QVERIFY(PlainReference);
  QCOMPARE(Rows(*Window), Rows(*PlainReference));
  QCOMPARE(Window->windowTitle(), TDriver::Title184());
}

void TMainFmGapTest::badGapsAreRefusedAndTheFieldGoesBack_data() {
  QTest::addColumn<QString>("Typed");
  QTest::addColumn<QString>("Reason");
  const QString NotAGap = QStringLiteral("The gap takes N or NxM, whole numbers of pixels from 0 to 65535");
  QTest::newRow("negative") << QStringLiteral("-1") << NotAGap;
  QTest::newRow("half a pair") << QStringLiteral("3x") << NotAGap;
  QTest::newRow("three sides") << QStringLiteral("1x2x3") << NotAGap;
  QTest::newRow("beyond a side") << QStringLiteral("70000") << NotAGap;
  QTest::newRow("words") << QStringLiteral("wide") << NotAGap;
  QTest::newRow("a unit") << QStringLiteral("4px") << NotAGap;
  QTest::newRow("past the picture limits")
      << QStringLiteral("65500x0")
      << QStringLiteral("A gap of 65500 × 0 makes the 100 × 60 picture 65600 × 60 pixels: more than a picture may have");
}

// One message that says why; the field shows the gap in use again, and
// the list and the tile stay as they were.
void TMainFmGapTest::badGapsAreRefusedAndTheFieldGoesBack() {
  QFETCH(QString, Typed);
  QFETCH(QString, Reason);
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  TypeGap(*Window, QStringLiteral("4x2"));
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  const QList<QStringList> Before = Rows(*Window);
  const QString Title = Window->windowTitle();
  const TDriver::TShown Shown = TDriver::AnsweringMessages([&] { TypeGap(*Window, Typed); });
  const QString Told = TDriver::WarningMismatch(Shown, Reason);
  QVERIFY2(Told.isEmpty(), qPrintable(Told));
  QCOMPARE(TDriver::Part<QLineEdit>(*Window, "GapEdt")->text(), QStringLiteral("4x2"));
  QCOMPARE(Window->Gap().Right, 4);
  QCOMPARE(Window->Gap().Below, 2);
  QCOMPARE(Rows(*Window), Before);
  QCOMPARE(Window->windowTitle(), Title);
}

void TMainFmGapTest::tileShowsSavesAndCopiesTheGap_data() {
  QTest::addColumn<bool>("SetColour");
  QTest::addColumn<QColor>("Colour");
  QTest::addColumn<uint>("Pixel");  // the gap's pixels, 0xAARRGGBB, worked out by hand
  QTest::newRow("transparent, as it starts") << false << QColor() << 0x00000000u;
  QTest::newRow("opaque") << true << QColor(0x20, 0xC0, 0x60) << 0xFF20C060u;
  QTest::newRow("translucent") << true << QColor(0x40, 0xA0, 0xE0, 0x80) << 0x8040A0E0u;
}

// The tile panel shows the padded picture's tile at 1:1 pixel for pixel,
// the gap in its colour; Save writes it as netpbm reads the PNG back and
// Copy puts it on the clipboard; an opaque gap shows in the background.
// The colour set after the gap redraws the tile shown.
void TMainFmGapTest::tileShowsSavesAndCopiesTheGap() {
  QFETCH(bool, SetColour);
  QFETCH(QColor, Colour);
  QFETCH(uint, Pixel);
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  TypeGap(*Window, QStringLiteral("10x5"));
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  if (SetColour) Window->SetGapColour(Colour);
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  QCOMPARE(Window->Gap().Colour, TGap::WideColour(Pixel));

  TPixelBuffer Tile;
  RenderTileReference(TwoCopies(110, 65), Padded(Driver.PictureBuffer(), 10, 5, Pixel), Tile);
  const QImage Expected = ImageView(Tile).copy();
  int InGap = 0;
  for (int Y = 0; Y < Tile.Height(); ++Y)
    for (int X = 0; X < Tile.Width(); ++X) InGap += Tile.Pixel(X, Y) == Pixel;
  QVERIFY(InGap > 0);
  QCOMPARE(TDriver::ShownTile(*Window), Expected);
  // Chosen again after the colour, from another row, the tile comes with
  // it as well.
  QTreeWidget* Lv = TDriver::List(*Window);
  QTreeWidgetItem* Chosen = Lv->currentItem();
  TDriver::ClickRow(*Window, Lv->topLevelItem(Lv->indexOfTopLevelItem(Chosen) == 0 ? 1 : 0));
  TDriver::ClickRow(*Window, Chosen);
  QCOMPARE(TDriver::ShownTile(*Window), Expected);
  QCOMPARE(TDriver::CopiedTile(*Window), Expected);
  if (qAlpha(Pixel) == 0xFF) {
    const QString Mismatch = TDriver::BackgroundMismatch(*Window, Expected);
    QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));
  }

  const QString Saved = Driver.FilePath(QStringLiteral("gap-tile.png"));
  QFile::remove(Saved);
  QCOMPARE(TDriver::AnsweringMessages([&] { QVERIFY(Window->SaveTile(Saved)); }).Count, 0);
  const std::optional<TReferencePicture> Read = ReadWithNetpbm(QFile::encodeName(Saved).toStdString(), true);
  QVERIFY(Read);
  QCOMPARE(Read->Width, Tile.Width());
  QCOMPARE(Read->Height, Tile.Height());
  int Wrong = 0;
  for (int Y = 0; Y < Tile.Height(); ++Y)
    for (int X = 0; X < Tile.Width(); ++X) Wrong += Read->Argb(X, Y) != Tile.Pixel(X, Y);
  QCOMPARE(Wrong, 0);
}

// The swatch button opens the colour dialog, alpha and all; the colour
// accepted is the gap's, and the swatch shows it over its chequer: at
// its middle, alpha 0x80 over white, (v * 128 + 255 * 127) / 255 a
// channel.
void TMainFmGapTest::colourDialogGivesTheGapItsColour() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  auto* Button = TDriver::Part<QAbstractButton>(*Window, "GapColourBtn");
  QCOMPARE(Button->icon().pixmap(16, 16).toImage().pixel(8, 8), qRgb(0xFF, 0xFF, 0xFF));
  bool Alpha = false;
  QTimer::singleShot(0, [&] {
    auto* Dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!Dialog) return;
    Alpha = Dialog->testOption(QColorDialog::ShowAlphaChannel);
    Dialog->setCurrentColor(QColor(0x11, 0x22, 0x33, 0x80));
    Dialog->accept();
  });
  Button->click();
  QVERIFY(Alpha);
  QCOMPARE(Window->Gap().Colour, 0x8080111122223333ull);
  QCOMPARE(Button->icon().pixmap(16, 16).toImage().pixel(8, 8), qRgb(0x88, 0x90, 0x99));
  QCOMPARE(TGlyphs::SwatchImage(0xFF336699u).pixel(8, 8), 0xFF336699u);
  QCOMPARE(TGlyphs::SwatchImage(0xFF336699u).pixel(0, 8), qRgb(0x40, 0x40, 0x40));
}

// A gap set before a picture opens lists the picture padded by it; one
// that would take the picture past the limits is set aside with a word,
// and the picture is listed as it is.
void TMainFmGapTest::pictureOpenedWithAGapIsListedPadded() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  TypeGap(*Window, QStringLiteral("10x5"));
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  const QString PaddedName = Driver.FilePath(QStringLiteral("opened-110x65.bmp"));
  QVERIFY(ImageView(Padded(Driver.PictureBuffer(), 10, 5, 0xFF000000u)).save(PaddedName, "BMP"));
  auto Reference = TDriver::NewWindow();
  QVERIFY(Reference && Reference->OpenPicture(PaddedName));
  QCOMPARE(Rows(*Window), Rows(*Reference));

  const QString Long = Driver.FilePath(QStringLiteral("long.bmp"));
  QImage Strip(65000, 2, QImage::Format_RGB32);
  Strip.fill(Qt::darkCyan);
  QVERIFY(Strip.save(Long, "BMP"));
  TypeGap(*Window, QStringLiteral("600x0"));
  bool Opened = false;
  const TDriver::TShown Shown = TDriver::AnsweringMessages([&] { Opened = Window->OpenPicture(Long); });
  QVERIFY(Opened);
  const QString Told = TDriver::WarningMismatch(Shown, QStringLiteral("The picture is listed without a gap."));
  QVERIFY2(Told.isEmpty(), qPrintable(Told));
  QVERIFY(Window->Gap().IsEmpty());
  QCOMPARE(TDriver::Part<QLineEdit>(*Window, "GapEdt")->text(), QString());
  TTileTypeList Plain;
  Plain.MakeTileTypes(65000, 2);
  QCOMPARE(TDriver::List(*Window)->topLevelItemCount(), Plain.Count());
}

}  // namespace skewpave

QTEST_MAIN(skewpave::TMainFmGapTest)
#include "MainFmGapTest.moc"
