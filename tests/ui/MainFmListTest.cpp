#include <algorithm>
#include <new>
#include <stdexcept>

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QHeaderView>
#include <QSet>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "tests/ui/MainFmDriver.h"
#include "ui/SkewpaveMainFm.h"

namespace skewpave {

namespace {

using TDriver = TMainFmDriver;

// Byte order of the UTF-8 texts, a prefix first: independent of how the
// window compares. The angle captions order by it.
int Ordinal(const QString& A, const QString& B) {
  const QByteArray X = A.toUtf8(), Y = B.toUtf8();
  const auto Less = [](char P, char Q) { return static_cast<unsigned char>(P) < static_cast<unsigned char>(Q); };
  if (std::lexicographical_compare(X.begin(), X.end(), Y.begin(), Y.end(), Less)) return -1;
  if (std::lexicographical_compare(Y.begin(), Y.end(), X.begin(), X.end(), Less)) return 1;
  return 0;
}

bool IsOrdered(const QStringList& Texts, int Direction, bool Strict) {
  for (int I = 1; I < Texts.size(); ++I) {
    const int Order = Ordinal(Texts[I - 1], Texts[I]) * Direction;
    if (Order > 0 || (Strict && Order == 0)) return false;
  }
  return true;
}

// Whether the numbers of Texts (digits after an optional "×") run in
// Direction, equal ones allowed.
bool IsOrderedByValue(const QStringList& Texts, int Direction) {
  for (int I = 1; I < Texts.size(); ++I) {
    QString A = Texts[I - 1], B = Texts[I];
    A.remove(QStringLiteral("×"));
    B.remove(QStringLiteral("×"));
    bool OkA = false, OkB = false;
    const long long X = A.toLongLong(&OkA), Y = B.toLongLong(&OkB);
    if (!OkA || !OkB || (X > Y && Direction > 0) || (X < Y && Direction < 0)) return false;
  }
  return true;
}

QStringList RowTexts(const QTreeWidget* Lv) {
  QStringList Rows;
  for (int Row = 0; Row < Lv->topLevelItemCount(); ++Row) {
    QStringList Cells;
    for (int Column = 0; Column < Lv->columnCount(); ++Column) Cells << Lv->topLevelItem(Row)->text(Column);
    Rows << Cells.join(QLatin1Char('|'));
  }
  return Rows;
}

// How the list, sorted by Column in Order (1 ascending, -1 descending),
// places a row holding First against one holding Second, found from both
// orders of adding them: -1 when First's row always comes first, 1 when
// Second's does, 0 when both stay as added (the sort keeps equal rows in
// place), 2 when they always swap. The rows hold nothing in the other
// columns, so the clicks on the way there keep them in place. A new column
// sorts ascending, the same one again reverses; the ID column is hidden,
// so the header's click signal stands in for the mouse.
int ListOrder(int Column, int Order, const QString& First, const QString& Second) {
  TMainFm Window;
  QTreeWidget* Lv = TDriver::List(Window);
  QHeaderView* Header = Lv->header();
  const auto FirstAfterSorting = [&](bool FirstAdded) {
    Lv->clear();
    auto* FirstRow = new QTreeWidgetItem;
    auto* SecondRow = new QTreeWidgetItem;
    FirstRow->setText(Column, First);
    SecondRow->setText(Column, Second);
    Lv->addTopLevelItems(FirstAdded ? QList{FirstRow, SecondRow} : QList{SecondRow, FirstRow});
    emit Header->sectionClicked(Column == 0 ? 1 : 0);
    emit Header->sectionClicked(Column);
    if (Order < 0) emit Header->sectionClicked(Column);
    return Lv->topLevelItem(0) == FirstRow;
  };
  const bool WhenFirstAdded = FirstAfterSorting(true);
  const bool WhenSecondAdded = FirstAfterSorting(false);
  if (WhenFirstAdded && WhenSecondAdded) return -1;
  if (!WhenFirstAdded && !WhenSecondAdded) return 1;
  return WhenFirstAdded ? 0 : 2;
}

}  // namespace

class TMainFmListTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(Driver.Prepare()); }
  void openListsRowsByAngle();
  void rowsTellTheirSeamOffset();
  void newPictureShowsTheFirstRow();
  void choosingRowDrawsTile_data();
  void choosingRowDrawsTile();
  void arrowKeysOnlyMoveSelection();
  void headerClicksSort();
  void compareByColumn_data();
  void compareByColumn();
  void headerIndicatorFollowsTheRows();
  void draggingADividerNeverSorts();
  void columnsShowEveryNumber();
  void failedRenderKeepsTile_data();
  void failedRenderKeepsTile();
  void otherFormatsListLikeBmp_data();
  void otherFormatsListLikeBmp();

 private:
  TMainFmDriver Driver;
};

void TMainFmListTest::openListsRowsByAngle() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QTreeWidget* Lv = TDriver::List(*Window);
  QCOMPARE(Lv->topLevelItemCount(), 132);
  QVERIFY(IsOrdered(TDriver::ColumnTexts(Lv, 0), 1, true));
  QSet<QString> Ids;
  for (const QString& Id : TDriver::ColumnTexts(Lv, 4)) Ids.insert(Id);
  QCOMPARE(Ids.size(), 132);
  QVERIFY(Ids.contains(QStringLiteral("0")) && Ids.contains(QStringLiteral("131")));

  QWidget* Shown = TDriver::Part(*Window, "OrgImg");
  QCOMPARE(Shown->size(), QSize(100, 60));
  QCOMPARE(TDriver::Part(*Window, "OrgImgPnl")->geometry(), QRect(8, 40, 108, 68));
  QCOMPARE(Shown->grab().toImage().pixel(37, 21), TDriver::PictureColour(37, 21));

  // Nothing is drawn until a row is chosen.
  QCOMPARE(Window->windowTitle(), QStringLiteral("Skewpave"));
  QVERIFY(TDriver::CopiedTile(*Window).isNull());
}

// Every cell of a row tells how far the pattern jumps at its tile's seams:
// 36.9 degrees (sine 3/5) not at all, 21.6 degrees by about a pixel. The
// rows keep their tooltip when the list is sorted anew.
void TMainFmListTest::rowsTellTheirSeamOffset() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  const auto TipsOf = [&](const QString& Caption) {
    QStringList Tips;
    const QTreeWidgetItem* Row = TDriver::RowWithCaption(*Window, Caption);
    if (Row)
      for (int Column = 0; Column < TDriver::List(*Window)->columnCount(); ++Column) Tips << Row->toolTip(Column);
    return Tips;
  };
  const auto Five = [](const QString& Tip) { return QStringList{Tip, Tip, Tip, Tip, Tip}; };
  QCOMPARE(TipsOf(TDriver::Caption184()), Five(QStringLiteral("Seam offset: 0.23 px")));
  QCOMPARE(TipsOf(QStringLiteral(" 36.9")), Five(QStringLiteral("Seam offset: 0.00 px")));
  TDriver::ClickHeader(*Window, 1);
  QCOMPARE(TipsOf(QStringLiteral(" 21.6")), Five(QStringLiteral("Seam offset: 1.01 px")));
}

void TMainFmListTest::newPictureShowsTheFirstRow() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QTreeWidget* Lv = TDriver::List(*Window);
  Lv->scrollToBottom();
  QVERIFY(Lv->verticalScrollBar()->value() > 0);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QCOMPARE(Lv->verticalScrollBar()->value(), 0);
  QCOMPARE(Lv->itemAt(QPoint(5, 5)), Lv->topLevelItem(0));
}

void TMainFmListTest::choosingRowDrawsTile_data() {
  QTest::addColumn<bool>("ByEnter");
  QTest::newRow("click") << false;
  QTest::newRow("enter") << true;
}

// The tile panel and the background show the 100 × 60 picture's known
// pixels of the 18.4° tile.
void TMainFmListTest::choosingRowDrawsTile() {
  QFETCH(bool, ByEnter);
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QTreeWidgetItem* Row = TDriver::RowWithCaption(*Window, TDriver::Caption184());
  QVERIFY(Row);
  if (ByEnter) {
    QTreeWidget* Lv = TDriver::List(*Window);
    Lv->setFocus();
    Lv->setCurrentItem(Row);
    QTest::keyClick(Lv, Qt::Key_Return);
  } else {
    TDriver::ClickRow(*Window, Row);
  }

  QCOMPARE(Window->windowTitle(), TDriver::Title184());
  QCOMPARE(TDriver::Part(*Window, "TilePnl")->geometry(), QRect(8, 168, 198, 71));
  QWidget* Tile = TDriver::Part(*Window, "TilePbx");
  QCOMPARE(Tile->size(), QSize(190, 63));
  QVERIFY(QApplication::overrideCursor() == nullptr);

  const QString InPanel = TDriver::Tile184Mismatch(Tile->grab().toImage());
  QVERIFY2(InPanel.isEmpty(), qPrintable(InPanel));
  const QString InBackground = TDriver::Tile184Mismatch(*Window);
  QVERIFY2(InBackground.isEmpty(), qPrintable(InBackground));
}

void TMainFmListTest::arrowKeysOnlyMoveSelection() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QTreeWidget* Lv = TDriver::List(*Window);
  Lv->setFocus();
  // A new picture's first row is current, shown but not drawn.
  QCOMPARE(Lv->currentItem(), Lv->topLevelItem(0));
  QCOMPARE(Window->windowTitle(), QStringLiteral("Skewpave"));

  Lv->setCurrentItem(Lv->topLevelItem(3));
  QTest::keyClick(Lv, Qt::Key_Down);
  QTest::keyClick(Lv, Qt::Key_Down);
  QCOMPARE(Lv->currentItem(), Lv->topLevelItem(5));
  QCOMPARE(Window->windowTitle(), QStringLiteral("Skewpave"));
  QVERIFY(TDriver::CopiedTile(*Window).isNull());

  QTest::keyClick(Lv, Qt::Key_Enter);
  QVERIFY(
      Window->windowTitle().startsWith(QStringLiteral("角度：") + Lv->topLevelItem(5)->text(0) + QStringLiteral("  ")));
  QVERIFY(!TDriver::CopiedTile(*Window).isNull());
}

void TMainFmListTest::headerClicksSort() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QTreeWidget* Lv = TDriver::List(*Window);
  const QStringList Ascending = TDriver::ColumnTexts(Lv, 0);
  QStringList Descending = Ascending;
  std::reverse(Descending.begin(), Descending.end());

  TDriver::ClickHeader(*Window, 0);
  QCOMPARE(TDriver::ColumnTexts(Lv, 0), Descending);
  TDriver::ClickHeader(*Window, 0);
  QCOMPARE(TDriver::ColumnTexts(Lv, 0), Ascending);

  // Sides and copies by their value: 60 before 597, 85 before 798.
  TDriver::ClickHeader(*Window, 1);
  const QStringList Widths = TDriver::ColumnTexts(Lv, 1);
  QVERIFY(IsOrderedByValue(Widths, 1));
  QVERIFY(Widths.indexOf(QStringLiteral("60")) < Widths.indexOf(QStringLiteral("597")));
  QVERIFY(Widths.lastIndexOf(QStringLiteral("85")) < Widths.indexOf(QStringLiteral("798")));
  TDriver::ClickHeader(*Window, 1);
  QVERIFY(IsOrderedByValue(TDriver::ColumnTexts(Lv, 1), -1));
  TDriver::ClickHeader(*Window, 2);
  QVERIFY(IsOrderedByValue(TDriver::ColumnTexts(Lv, 2), 1));
  TDriver::ClickHeader(*Window, 3);
  QVERIFY(IsOrderedByValue(TDriver::ColumnTexts(Lv, 3), 1));
  QCOMPARE(Lv->topLevelItemCount(), 132);

  // The sort column and order survive an open, and the new rows follow
  // them.
  TDriver::ClickHeader(*Window, 1);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QVERIFY(IsOrderedByValue(TDriver::ColumnTexts(Lv, 1), 1));
  TDriver::ClickHeader(*Window, 1);
  QVERIFY(IsOrderedByValue(TDriver::ColumnTexts(Lv, 1), -1));
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QVERIFY(IsOrderedByValue(TDriver::ColumnTexts(Lv, 1), -1));

  TDriver::ClickHeader(*Window, 0);
  TDriver::ClickHeader(*Window, 0);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QCOMPARE(TDriver::ColumnTexts(Lv, 0), Descending);
}

// The angle column by its caption's text, the others by value (which the
// ordinal order of the text got wrong: "1044" before "190").
void TMainFmListTest::compareByColumn_data() {
  QTest::addColumn<int>("Column");
  QTest::addColumn<int>("Order");
  QTest::addColumn<QString>("First");
  QTest::addColumn<QString>("Second");
  QTest::addColumn<int>("Expected");
  QTest::newRow("width by value") << 1 << 1 << QStringLiteral("190") << QStringLiteral("1044") << -1;
  QTest::newRow("height by value") << 2 << 1 << QStringLiteral("8968") << QStringLiteral("914") << 1;
  QTest::newRow("five digits") << 2 << 1 << QStringLiteral("35874") << QStringLiteral("9999") << 1;
  QTest::newRow("equal, kept as added") << 4 << 1 << QStringLiteral("12") << QStringLiteral("12") << 0;
  QTest::newRow("ID by value") << 4 << 1 << QStringLiteral("9") << QStringLiteral("10") << -1;
  QTest::newRow("padded angles") << 0 << 1 << QStringLiteral("  8.7") << QStringLiteral(" 18.4") << -1;
  QTest::newRow("angles descending") << 0 << -1 << QStringLiteral("  8.7") << QStringLiteral(" 18.4") << 1;
  QTest::newRow("descending") << 1 << -1 << QStringLiteral("1044") << QStringLiteral("190") << -1;
  QTest::newRow("copies") << 3 << 1 << QStringLiteral("×10") << QStringLiteral("×9") << 1;
}

void TMainFmListTest::compareByColumn() {
  QFETCH(int, Column);
  QFETCH(int, Order);
  QFETCH(QString, First);
  QFETCH(QString, Second);
  QFETCH(int, Expected);
  QCOMPARE(ListOrder(Column, Order, First, Second), Expected);
}

// The header's indicator names the column and order the rows follow: at
// start, after each click and after an open.
void TMainFmListTest::headerIndicatorFollowsTheRows() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QHeaderView* Header = TDriver::List(*Window)->header();
  const auto Indicator = [&] { return std::pair(Header->sortIndicatorSection(), Header->sortIndicatorOrder()); };
  QVERIFY(Header->isSortIndicatorShown());
  QCOMPARE(Indicator(), std::pair(0, Qt::AscendingOrder));
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  TDriver::ClickHeader(*Window, 2);
  QCOMPARE(Indicator(), std::pair(2, Qt::AscendingOrder));
  TDriver::ClickHeader(*Window, 2);
  QCOMPARE(Indicator(), std::pair(2, Qt::DescendingOrder));
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QCOMPARE(Indicator(), std::pair(2, Qt::DescendingOrder));
  QVERIFY(IsOrderedByValue(TDriver::ColumnTexts(TDriver::List(*Window), 2), -1));
}

// A press on a header that moves before its release, as when a divider
// is pulled from a little off its handle, leaves the order alone; a
// press on a divider resizes the column.
void TMainFmListTest::draggingADividerNeverSorts() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QTreeWidget* Lv = TDriver::List(*Window);
  QHeaderView* Header = Lv->header();
  const QStringList Before = TDriver::ColumnTexts(Lv, 4);
  QWidget* Viewport = Header->viewport();
  const int Edge = Header->sectionViewportPosition(1) + Header->sectionSize(1);
  const int Y = Header->height() / 2;
  const int Width = Header->sectionSize(1);
  // Pressed inside the section, a few pixels left of the divider.
  QTest::mousePress(Viewport, Qt::LeftButton, {}, QPoint(Edge - 6, Y));
  QMouseEvent Move(QEvent::MouseMove, QPointF(Edge + 20, Y), Viewport->mapToGlobal(QPointF(Edge + 20, Y)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewport, &Move);
  QTest::mouseRelease(Viewport, Qt::LeftButton, {}, QPoint(Edge - 4, Y));
  QCOMPARE(TDriver::ColumnTexts(Lv, 4), Before);
  // Pressed on the divider itself: the column grows, the order stays.
  QTest::mousePress(Viewport, Qt::LeftButton, {}, QPoint(Edge - 1, Y));
  QMouseEvent Pull(QEvent::MouseMove, QPointF(Edge + 30, Y), Viewport->mapToGlobal(QPointF(Edge + 30, Y)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewport, &Pull);
  QTest::mouseRelease(Viewport, Qt::LeftButton, {}, QPoint(Edge + 30, Y));
  QCOMPARE(TDriver::ColumnTexts(Lv, 4), Before);
  QVERIFY(Header->sectionSize(1) > Width);
}

// Every number shows in full: no cell needs more than its column, and
// the list is never narrower than the form's 205 pixels. A photo's
// largest tiles have five-digit sides.
void TMainFmListTest::columnsShowEveryNumber() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QTreeWidget* Lv = TDriver::List(*Window);
  QCOMPARE(Lv->width(), 205);
  QImage Photo(1600, 1200, QImage::Format_RGB32);
  Photo.fill(Qt::darkGreen);
  const QString Name = Driver.FilePath(QStringLiteral("photo.bmp"));
  QVERIFY(Photo.save(Name, "BMP"));
  QVERIFY(Window->OpenPicture(Name));
  const QFontMetrics Metrics(Lv->font());
  int Longest = 0;
  for (int Column = 0; Column < 4; ++Column)
    for (const QString& Text : TDriver::ColumnTexts(Lv, Column)) {
      Longest = std::max<int>(Longest, static_cast<int>(Text.size()));
      QVERIFY2(Metrics.horizontalAdvance(Text) + 4 <= Lv->columnWidth(Column), qPrintable(Text));
    }
  QCOMPARE(Longest, 5);
  QVERIFY(Lv->width() > 205);
  QVERIFY(Lv->geometry().right() == Window->width() - 1);
  QVERIFY(Lv->viewport()->width() >= Lv->header()->length());
  // A small picture's list keeps the form's width.
  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QCOMPARE(Lv->width(), 205);
}

void TMainFmListTest::failedRenderKeepsTile_data() {
  QTest::addColumn<bool>("OutOfMemory");
  QTest::addColumn<QString>("Expected");
  QTest::newRow("out of memory") << true << QStringLiteral("memory");
  QTest::newRow("renderer error") << false << QStringLiteral("pixel read failed");
}

void TMainFmListTest::failedRenderKeepsTile() {
  QFETCH(bool, OutOfMemory);
  QFETCH(QString, Expected);
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  const QString Caption = Window->windowTitle();
  const QImage Before = TDriver::CopiedTile(*Window);
  QVERIFY(!Before.isNull());
  Qt::CursorShape WhileRendering = Qt::ArrowCursor;
  Window->SetViewMaker(
      [&](const TTileType&, std::shared_ptr<const TPixelBuffer>, TMapKind, const TGap&,
          std::size_t) -> std::unique_ptr<TTileView> {
        if (QApplication::overrideCursor()) WhileRendering = QApplication::overrideCursor()->shape();
        if (OutOfMemory) throw std::bad_alloc();
        throw std::runtime_error("pixel read failed");
      });

  QTreeWidgetItem* Other = TDriver::RowWithCaption(*Window, QStringLiteral(" 26.6"));
  QVERIFY(Other);
  const TDriver::TShown Shown = TDriver::AnsweringMessages([&] { TDriver::ClickRow(*Window, Other); });
  QCOMPARE(WhileRendering, Qt::WaitCursor);
  const QString Told = TDriver::WarningMismatch(Shown, Expected);
  QVERIFY2(Told.isEmpty(), qPrintable(Told));
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QCOMPARE(Window->windowTitle(), Caption);
  QCOMPARE(TDriver::Part(*Window, "TilePnl")->size(), QSize(198, 71));
  QCOMPARE(TDriver::Part(*Window, "TilePbx")->size(), QSize(190, 63));
  QCOMPARE(TDriver::CopiedTile(*Window), Before);
}

void TMainFmListTest::otherFormatsListLikeBmp_data() {
  QTest::addColumn<QString>("Name");
  QTest::addColumn<QByteArray>("Format");
  QTest::addColumn<int>("Tolerance");  // per colour channel; JPEG is lossy
  QTest::newRow("PNG") << QStringLiteral("picture.png") << QByteArray("PNG") << 0;
  QTest::newRow("JPEG") << QStringLiteral("picture.jpg") << QByteArray("JPEG") << 12;
  QTest::newRow("JPEG, upper-case extension") << QStringLiteral("PICTURE.JPEG") << QByteArray("JPEG") << 12;
  QTest::newRow("TIFF, from the plugins package") << QStringLiteral("picture.tif") << QByteArray("TIFF") << 0;
}

// The list depends on the picture's size only, so the same picture in any
// format lists the same rows; its pixels reach the tile as from BMP.
void TMainFmListTest::otherFormatsListLikeBmp() {
  QFETCH(QString, Name);
  QFETCH(QByteArray, Format);
  QFETCH(int, Tolerance);
  const QString FileName = Driver.FilePath(Name);
  QVERIFY(Driver.Picture().save(FileName, Format.constData(), 100));

  auto FromBmp = TDriver::NewWindow();
  QVERIFY(FromBmp);
  QVERIFY(FromBmp->OpenPicture(Driver.PictureName()));
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  bool Opened = false;
  QCOMPARE(TDriver::AnsweringMessages([&] { Opened = Window->OpenPicture(FileName); }).Count, 0);
  QVERIFY(Opened);
  QCOMPARE(TDriver::List(*Window)->topLevelItemCount(), 132);
  QCOMPARE(RowTexts(TDriver::List(*Window)), RowTexts(TDriver::List(*FromBmp)));
  QCOMPARE(TDriver::Part(*Window, "OrgImgPnl")->size(), QSize(108, 68));

  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, TDriver::Caption184()));
  QCOMPARE(Window->windowTitle(), TDriver::Title184(Name));
  const QString Mismatch = TDriver::Tile184Mismatch(TDriver::CopiedTile(*Window), Tolerance);
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));
}

}  // namespace skewpave

QTEST_MAIN(skewpave::TMainFmListTest)
#include "MainFmListTest.moc"
