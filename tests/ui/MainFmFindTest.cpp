#include <cmath>
#include <limits>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "geometry/TileFinder.h"
#include "geometry/TileSeam.h"
#include "tests/ui/MainFmDriver.h"
#include "ui/FindPanel.h"
#include "ui/SkewpaveMainFm.h"

namespace skewpave {

namespace {

using TDriver = TMainFmDriver;

const QRect FreeArea = TMainFmDriver::FreeArea();

QString RowText(const QTreeWidgetItem* Row) {
  QStringList Cells;
  for (int Column = 0; Column < Row->columnCount(); ++Column) Cells << Row->text(Column);
  return Cells.join(QLatin1Char('|'));
}

QStringList RowTexts(const QTreeWidget* List) {
  QStringList Rows;
  for (int Row = 0; Row < List->topLevelItemCount(); ++Row) Rows << RowText(List->topLevelItem(Row));
  return Rows;
}

// The picture's eight nearest tiles to Degrees as the panel should list
// them.
QStringList ExpectedRows(long double Degrees) {
  QStringList Rows;
  for (const TTileMatch& Match : TTileFinder(100, 60).Find(Degrees, 16384, 8)) {
    const TTileType& T = Match.Type;
    Rows << QStringLiteral("%1|%2 × %3|×%4|%5")
                .arg(static_cast<double>(Match.Degrees), 0, 'f', 2)
                .arg(T.Width)
                .arg(T.Height)
                .arg(T.Mag)
                .arg(static_cast<double>(TTileSeam(T, 100, 60).Drift()), 0, 'f', 2);
  }
  return Rows;
}

TTileType FoundType(long double Degrees, int Row) {
  return TTileFinder(100, 60).Find(Degrees, 16384, 8).at(static_cast<std::size_t>(Row)).Type;
}

}  // namespace

// The angle field and the panel of the tiles found for it.
class TMainFmFindTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(Driver.Prepare()); }
  void findListsTheNearestTiles_data();
  void findListsTheNearestTiles();
  void choosingARowShowsItsTile_data();
  void choosingARowShowsItsTile();
  void keyboardAlone();
  void badAngleIsRefused_data();
  void badAngleIsRefused();
  void userDecimalSeparatorIsTaken_data();
  void userDecimalSeparatorIsTaken();
  void noSearchWithoutPicture();
  void newPictureClosesThePanel();
  void panelDragsByItsCaption();

 private:
  TMainFmDriver Driver;
};

void TMainFmFindTest::findListsTheNearestTiles_data() {
  QTest::addColumn<QString>("Typed");
  QTest::addColumn<double>("Degrees");
  QTest::newRow("plain") << QStringLiteral("18.4") << 18.4;
  QTest::newRow("spaces and a degree sign") << QStringLiteral("  18.4° ") << 18.4;
  QTest::newRow("unit in Japanese") << QStringLiteral("18.4度") << 18.4;
  QTest::newRow("full-width digits") << QStringLiteral("１８．４") << 18.4;
  QTest::newRow("a turn less") << QStringLiteral("-341.6") << -341.6;
  QTest::newRow("a turn more") << QStringLiteral("378.4") << 378.4;
  QTest::newRow("exponent") << QStringLiteral("2e2") << 200.0;
}

// Eight rows, nearest first: angle to two decimals, size, copies and the
// literal seam; the panel lies in the free area, its caption names the
// angle. Near 18.4° the picture's 190 × 63 tile comes first.
void TMainFmFindTest::findListsTheNearestTiles() {
  QFETCH(QString, Typed);
  QFETCH(double, Degrees);
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QCOMPARE(TDriver::AnsweringMessages([&] { TDriver::Find(*Window, Typed); }).Count, 0);
  QWidget* Panel = TDriver::Part(*Window, "FindPnl");
  QVERIFY(Panel->isVisible());
  QVERIFY(FreeArea.contains(Panel->geometry()));
  const QStringList Rows = RowTexts(TDriver::FoundList(*Window));
  QCOMPARE(Rows, ExpectedRows(Degrees));
  QCOMPARE(Rows.size(), 8);
  if (Degrees == 200.0)
    QCOMPARE(Rows.first(), QStringLiteral("200.00|2631 × 64|×28|0.67"));
  else
    QCOMPARE(Rows.first(), QStringLiteral("18.43|190 × 63|×2|0.23"));
  QVERIFY(TDriver::Part<QLabel>(*Window, "FindLbl")->text().contains(QString::number(Degrees)));
  // The whole of every row shows.
  QTreeWidget* List = TDriver::FoundList(*Window);
  QVERIFY(List->viewport()->rect().contains(List->visualItemRect(List->topLevelItem(7))));
  // Nothing is drawn until a row is chosen.
  QCOMPARE(Window->windowTitle(), QStringLiteral("Skewpave"));
}

void TMainFmFindTest::choosingARowShowsItsTile_data() {
  QTest::addColumn<int>("Row");
  QTest::addColumn<bool>("ByEnter");
  QTest::addColumn<bool>("Seamless");
  QTest::addColumn<QString>("Title");
  QTest::addColumn<QString>("Listed");  // the list's row for the tile, if any
  const QString Title190 = TDriver::Title184();
  const QString Title9404 = QStringLiteral("角度： 18.2  幅：9404  高さ：63  Size：×99 — picture.bmp");
  QTest::newRow("listed, click") << 0 << false << false << Title190 << TDriver::Caption184();
  QTest::newRow("listed, Enter, seamless") << 0 << true << true << Title190 << TDriver::Caption184();
  QTest::newRow("not listed, click, seamless") << 1 << false << true << Title9404 << QString();
  QTest::newRow("not listed, Enter") << 1 << true << false << Title9404 << QString();
}

// A row of the panel shows its tile as a row of the list does, in the map
// the box says, whether the list holds it or not; each list then selects
// the row of the tile shown, or none. The 9404-pixel tile of 99 copies
// lies beyond the list's 132 rows.
void TMainFmFindTest::choosingARowShowsItsTile() {
  QFETCH(int, Row);
  QFETCH(bool, ByEnter);
  QFETCH(bool, Seamless);
  QFETCH(QString, Title);
  QFETCH(QString, Listed);
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, QStringLiteral(" 26.6")));
  TDriver::Part<QCheckBox>(*Window, "SeamlessCbx")->setChecked(Seamless);
  TDriver::Find(*Window, QStringLiteral("18.4"));
  QTreeWidget* Found = TDriver::FoundList(*Window);
  QTreeWidgetItem* Item = Found->topLevelItem(Row);
  QVERIFY(Item);
  if (ByEnter) {
    Found->setFocus();
    Found->setCurrentItem(Item);
    QTest::keyClick(Found, Qt::Key_Enter);
  } else {
    Found->scrollToItem(Item);
    QTest::mouseClick(Found->viewport(), Qt::LeftButton, {}, Found->visualItemRect(Item).center());
  }

  QCOMPARE(Window->windowTitle(), Title);
  QVERIFY(QApplication::overrideCursor() == nullptr);
  const QImage Expected = Driver.Rendered(FoundType(18.4L, Row), Seamless ? TMapKind::Seamless : TMapKind::Literal);
  QCOMPARE(TDriver::CopiedTile(*Window), Expected);
  // The 190-pixel tile shows whole at 1:1 in the panel; the background
  // shows either at 1:1.
  if (Row == 0) QCOMPARE(TDriver::ShownTile(*Window), Expected);
  const QString Mismatch = TDriver::BackgroundMismatch(*Window, Expected);
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));

  // Each list marks the row of the tile shown, where it has one.
  QCOMPARE(TDriver::MarkedRows(Found), QList<QTreeWidgetItem*>{Item});
  const QList<QTreeWidgetItem*> InList = TDriver::MarkedRows(TDriver::List(*Window));
  QCOMPARE(InList.size(), Listed.isEmpty() ? 0 : 1);
  if (!Listed.isEmpty()) QCOMPARE(InList.first()->text(0), Listed);
  // A row of the list chosen next leaves the panel without a mark.
  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, QStringLiteral(" 26.6")));
  QVERIFY(TDriver::MarkedRows(Found).isEmpty());
  QCOMPARE(TDriver::MarkedRows(TDriver::List(*Window)),
           QList<QTreeWidgetItem*>{TDriver::RowWithCaption(*Window, QStringLiteral(" 26.6"))});
}

// Ctrl+F, the angle, Enter, Down into the rows, Enter on the third, Ctrl+M
// for the seamless map, Up back to the field, Escape to close the panel:
// the focus ends in the list it started in.
void TMainFmFindTest::keyboardAlone() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QTreeWidget* Lv = TDriver::List(*Window);
  auto* Field = TDriver::Part<QLineEdit>(*Window, "AngleEdt");
  QTreeWidget* Found = TDriver::FoundList(*Window);
  Field->setText(QStringLiteral("45"));
  QCOMPARE(QApplication::focusWidget(), Lv);
  const auto Press = [](Qt::Key Key, Qt::KeyboardModifiers Modifiers = {}) {
    QTest::keyClick(QApplication::focusWidget(), Key, Modifiers);
  };

  Press(Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), Field);
  QCOMPARE(Field->selectedText(), QStringLiteral("45"));
  QTest::keyClicks(Field, QStringLiteral("21.6"));
  Press(Qt::Key_Return);
  QCOMPARE(RowTexts(Found), ExpectedRows(21.6L));
  QCOMPARE(QApplication::focusWidget(), Field);
  Press(Qt::Key_Down);
  QCOMPARE(QApplication::focusWidget(), Found);
  QCOMPARE(Found->currentItem(), Found->topLevelItem(0));
  Press(Qt::Key_Down);
  Press(Qt::Key_Down);
  QCOMPARE(Window->windowTitle(), QStringLiteral("Skewpave"));
  Press(Qt::Key_Return);
  const TTileType Third = FoundType(21.6L, 2);
  QCOMPARE(Window->windowTitle(), QStringLiteral("角度： 21.6  幅：7347  高さ：65  Size：×79 — picture.bmp"));
  QCOMPARE(TDriver::CopiedTile(*Window), Driver.Rendered(Third, TMapKind::Literal));

  Press(Qt::Key_M, Qt::ControlModifier);
  QVERIFY(TDriver::Part<QCheckBox>(*Window, "SeamlessCbx")->isChecked());
  const QImage Seamless = Driver.Rendered(Third, TMapKind::Seamless);
  QCOMPARE(TDriver::CopiedTile(*Window), Seamless);
  const QString Mismatch = TDriver::BackgroundMismatch(*Window, Seamless);
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));
  QCOMPARE(QApplication::focusWidget(), Found);

  for (int I = 0; I < 3; ++I) Press(Qt::Key_Up);
  QCOMPARE(QApplication::focusWidget(), Field);
  Press(Qt::Key_Escape);
  QVERIFY(!TDriver::Part(*Window, "FindPnl")->isVisible());
  QCOMPARE(QApplication::focusWidget(), Lv);
  QCOMPARE(Window->windowTitle(), QStringLiteral("角度： 21.6  幅：7347  高さ：65  Size：×79 — picture.bmp"));
}

// The user's own decimal separator is taken beside the list's point; a
// group separator never is.
void TMainFmFindTest::userDecimalSeparatorIsTaken_data() {
  QTest::addColumn<QString>("Typed");
  QTest::addColumn<QString>("Locale");
  QTest::addColumn<double>("Degrees");  // NaN: no angle
  const double None = std::numeric_limits<double>::quiet_NaN();
  QTest::newRow("German comma") << QStringLiteral("45,5") << QStringLiteral("de_DE") << 45.5;
  QTest::newRow("German, the list's point") << QStringLiteral("45.5") << QStringLiteral("de_DE") << 45.5;
  QTest::newRow("German, full-width comma") << QStringLiteral("４５，５°") << QStringLiteral("de_DE") << 45.5;
  QTest::newRow("German, negative") << QStringLiteral("-4,8") << QStringLiteral("de_DE") << -4.8;
  QTest::newRow("German group and comma") << QStringLiteral("1.234,5") << QStringLiteral("de_DE") << None;
  QTest::newRow("German, two commas") << QStringLiteral("4,5,6") << QStringLiteral("de_DE") << None;
  QTest::newRow("English comma") << QStringLiteral("45,5") << QStringLiteral("en_US") << None;
  QTest::newRow("English point") << QStringLiteral("45.5") << QStringLiteral("en_US") << 45.5;
  QTest::newRow("Japanese point") << QStringLiteral("45.5度") << QStringLiteral("ja_JP") << 45.5;
}

void TMainFmFindTest::userDecimalSeparatorIsTaken() {
  QFETCH(QString, Typed);
  QFETCH(QString, Locale);
  QFETCH(double, Degrees);
  const std::optional<double> Read = TFindPanel::TypedDegrees(Typed, QLocale(Locale));
  if (std::isnan(Degrees)) {
    QVERIFY2(!Read, qPrintable(QString::number(Read.value_or(0))));
  } else {
    QVERIFY(Read);
    QCOMPARE(*Read, Degrees);
  }
}

void TMainFmFindTest::badAngleIsRefused_data() {
  QTest::addColumn<QString>("Typed");
  QTest::addColumn<QString>("Reason");
  const QString NotAnAngle = QStringLiteral("is not an angle");
  QTest::newRow("empty") << QString() << QStringLiteral("Type the angle");
  QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("Type the angle");
  QTest::newRow("words") << QStringLiteral("steep") << QStringLiteral("“steep” ") + NotAnAngle;
  QTest::newRow("two points") << QStringLiteral("18.4.1") << NotAnAngle;
  QTest::newRow("decimal comma") << QStringLiteral("18,4") << NotAnAngle;
  QTest::newRow("not a number") << QStringLiteral("nan") << NotAnAngle;
  QTest::newRow("infinite") << QStringLiteral("inf") << NotAnAngle;
  QTest::newRow("minus infinite") << QStringLiteral("-inf") << NotAnAngle;
  QTest::newRow("beyond double") << QStringLiteral("1e999") << NotAnAngle;
  QTest::newRow("only a unit") << QStringLiteral("°") << NotAnAngle;
}

// One message, the wait cursor gone under it; the rows found before, the
// tile and the caption stay, and the focus is back in the field with the
// text selected for typing over.
void TMainFmFindTest::badAngleIsRefused() {
  QFETCH(QString, Typed);
  QFETCH(QString, Reason);
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  TDriver::Find(*Window, QStringLiteral("30"));
  const QStringList Before = RowTexts(TDriver::FoundList(*Window));
  QCOMPARE(Before.size(), 8);

  const TDriver::TShown Shown = TDriver::AnsweringMessages([&] { TDriver::Find(*Window, Typed); });
  const QString Told = TDriver::WarningMismatch(Shown, Reason);
  QVERIFY2(Told.isEmpty(), qPrintable(Told));
  QCOMPARE(RowTexts(TDriver::FoundList(*Window)), Before);
  QVERIFY(TDriver::Part(*Window, "FindPnl")->isVisible());
  QCOMPARE(Window->windowTitle(), TDriver::Title184());
  auto* Field = TDriver::Part<QLineEdit>(*Window, "AngleEdt");
  QTRY_COMPARE(QApplication::focusWidget(), Field);
  QCOMPARE(Field->selectedText(), Field->text());
}

// Without a picture the field takes no input and Ctrl+F leaves the focus
// where it is.
void TMainFmFindTest::noSearchWithoutPicture() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(!TDriver::Part(*Window, "AngleEdt")->isEnabled());
  QVERIFY(!TDriver::Part(*Window, "AngleLbl")->isEnabled());
  QTreeWidget* Lv = TDriver::List(*Window);
  QTest::keyClick(Lv, Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), Lv);
  QVERIFY(!TDriver::Part(*Window, "FindPnl")->isVisible());
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QVERIFY(TDriver::Part(*Window, "AngleEdt")->isEnabled());
}

// The rows found belong to the old picture's size.
void TMainFmFindTest::newPictureClosesThePanel() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  TDriver::Find(*Window, QStringLiteral("18.4"));
  QVERIFY(TDriver::Part(*Window, "FindPnl")->isVisible());
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QVERIFY(!TDriver::Part(*Window, "FindPnl")->isVisible());
  QCOMPARE(TDriver::FoundList(*Window)->topLevelItemCount(), 0);
  QCOMPARE(TDriver::Part<QLineEdit>(*Window, "AngleEdt")->text(), QStringLiteral("18.4"));
}

// The panel follows its caption within the free area and stays where it
// was left for the next search.
void TMainFmFindTest::panelDragsByItsCaption() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  TDriver::Find(*Window, QStringLiteral("18.4"));
  QWidget* Panel = TDriver::Part(*Window, "FindPnl");
  QWidget* Caption = TDriver::Part(*Window, "FindLbl");
  // It first appears at the free area's top right, below the angle field.
  QCOMPARE(Panel->geometry().topRight(), QPoint(FreeArea.right(), FreeArea.top()));
  const QPoint Start = Panel->pos();
  const QPoint Press(5, 5);
  const QPoint ScreenEnd = Caption->mapToGlobal(Press) + QPoint(-100, 60);
  QTest::mousePress(Caption, Qt::LeftButton, {}, Press);
  QTest::mouseMove(Caption, Caption->mapFromGlobal(ScreenEnd));
  QTest::mouseRelease(Caption, Qt::LeftButton, {}, Caption->mapFromGlobal(ScreenEnd));
  QCOMPARE(Panel->pos(), Start + QPoint(-100, 60));
  // Onto the list it stops at the free area's edge.
  QTest::mousePress(Caption, Qt::LeftButton, {}, Press);
  QTest::mouseMove(Caption, Press + QPoint(400, -200));
  QTest::mouseRelease(Caption, Qt::LeftButton, {}, Press + QPoint(400, -200));
  QCOMPARE(Panel->geometry().topRight(), QPoint(FreeArea.right(), FreeArea.top()));
  Panel->move(100, 200);
  TDriver::Find(*Window, QStringLiteral("30"));
  QCOMPARE(Panel->pos(), QPoint(100, 200));
}

}  // namespace skewpave

QTEST_MAIN(skewpave::TMainFmFindTest)
#include "MainFmFindTest.moc"
