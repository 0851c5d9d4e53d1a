/*
 * Drives the main window TMainFm with mouse, key, drag and drop events and checks what the list,
 * the panels, the tile, the clipboard and saved files hold afterwards. initTestCase first writes
 * one 100 × 60 picture whose colours encode their own coordinates, so a pixel read back tells
 * where it came from. Tests then get a window from NewWindow, or from WindowWithTile when a drawn
 * tile is needed; the folder and the picture are shared between them. Dialogs block the command
 * that opens them, so the helpers start a timer beforehand that answers from inside the dialog's
 * own event loop.
 */
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "ui/SkewpaveMainFm.h"
#include "ui_SkewpaveMainFm.h"

using namespace skewpave;

namespace {

// What a command showed in message boxes while it ran.
struct TShown {
  // Counting the boxes lets a test tell a failure reported once from one reported twice or not at
  // all.
  int Count = 0;
  QString Text;
  // Belongs to the last box, like Text: a later box overwrites both.
  bool CursorStillBusy = false;
};

// Runs Action and answers every message box it shows, remembering the
// last text and whether the wait cursor was still set at that moment.
TShown AnsweringMessages(const std::function<void()>& Action) {
  // The timer's slot writes here by reference; that holds because Timer is destroyed when this
  // function returns, so no tick can come later.
  TShown Shown;
  QTimer Timer;
  Timer.setInterval(10);
  QObject::connect(&Timer, &QTimer::timeout, [&Shown] {
    // The cast gives null while no modal widget is up and for other dialogs, so those ticks do
    // nothing. A file dialog would therefore stay open here; ChoosingInFileDialog handles those.
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++Shown.Count;
      Shown.Text = Box->text();
      Shown.CursorStillBusy = QApplication::overrideCursor() != nullptr;
      // Ends the box's event loop and lets Action go on. Text and cursor are read before this,
      // while the user would still be looking at the box.
      Box->done(QMessageBox::Ok);
    }
  });
  // Has to run before Action: a modal box blocks inside Action, and the ticks reach it through the
  // box's own event loop.
  Timer.start();
  Action();
  return Shown;
}

// What a file dialog offered when it came up.
struct TFileDialogSeen {
  // Noted again on each tick that finds the dialog, so the last look before it closes counts. Seen
  // stays as it was when no dialog comes up, which is why tests clear it between uses.
  QStringList Filters;
  QString Selected;
};

// Runs Action, which opens a file dialog; notes its filters, then chooses
// FileName in it (or cancels when FileName is empty, or when the dialog
// does not take the name within a few seconds).
void ChoosingInFileDialog(const QString& FileName, TFileDialogSeen& Seen, const std::function<void()>& Action) {
  QTimer Timer;
  Timer.setInterval(10);
  // Counts attempts, not ticks: with a tick each 10 ms, 300 refused names take about three seconds
  // before the dialog is cancelled, so a test fails instead of hanging.
  int Tries = 0;
  QObject::connect(&Timer, &QTimer::timeout, [&] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!Dialog) return;
    Seen.Filters = Dialog->nameFilters();
    Seen.Selected = Dialog->selectedNameFilter();
    if (FileName.isEmpty() || ++Tries > 300) {
      Dialog->reject();
    } else {
      // A focused name field would keep what the user typed.
      if (QWidget* Focused = Dialog->focusWidget()) Focused->clearFocus();
      // Selected and accepted on each tick until the dialog closes, since one attempt may come
      // before the dialog is ready to take the name.
      Dialog->selectFile(FileName);
      // QFileDialog declares accept() protected, QDialog declares it public. The call is virtual,
      // so the file dialog's own checks still run.
      static_cast<QDialog*>(Dialog)->accept();
    }
  });
  Timer.start();
  Action();
}

// Top to bottom as the list stands now, so the result shows the sort order; hidden columns such as
// the ID can be read too.
QStringList ColumnTexts(const QTreeWidget* Lv, int Column) {
  QStringList Texts;
  for (int Row = 0; Row < Lv->topLevelItemCount(); ++Row) Texts << Lv->topLevelItem(Row)->text(Column);
  return Texts;
}

// Byte order of the UTF-8 texts, a prefix first: independent of how the
// window compares.
int Ordinal(const QString& A, const QString& B) {
  const QByteArray X = A.toUtf8(), Y = B.toUtf8();
  // Compared as unsigned: the "×" of the copies column starts with a byte above 127, which a
  // signed char would place before the digits.
  const auto Less = [](char P, char Q) { return static_cast<unsigned char>(P) < static_cast<unsigned char>(Q); };
  // Two one-way tests make a three-way result: "19" against "190" gives -1 as a prefix, swapped it
  // gives 1, and texts that are less in neither direction are equal.
  if (std::lexicographical_compare(X.begin(), X.end(), Y.begin(), Y.end(), Less)) return -1;
  if (std::lexicographical_compare(Y.begin(), Y.end(), X.begin(), X.end(), Less)) return 1;
  return 0;
}

// Direction is 1 or -1 and flips the sign of each neighbour comparison: "1044" before "190" gives
// -1, fine ascending, but 1 and so false descending. Strict also refuses equal neighbours. Lists
// of none or one pass.
bool IsOrdered(const QStringList& Texts, int Direction, bool Strict) {
  for (int I = 1; I < Texts.size(); ++I) {
    const int Order = Ordinal(Texts[I - 1], Texts[I]) * Direction;
    if (Order > 0 || (Strict && Order == 0)) return false;
  }
  return true;
}

// Red holds x and green holds y, so (94, 51) becomes the colour (94, 51, 0x5A) and no two picture
// pixels share one. This needs both coordinates below 256, as qRgb keeps eight bits of each.
QRgb PictureColour(int X, int Y) { return qRgb(X, Y, 0x5A); }

// One string per row with the hidden ID column included, so comparing two results checks contents
// and row order at once.
QStringList RowTexts(const QTreeWidget* Lv) {
  QStringList Rows;
  for (int Row = 0; Row < Lv->topLevelItemCount(); ++Row) {
    QStringList Cells;
    for (int Column = 0; Column < Lv->columnCount(); ++Column) Cells << Lv->topLevelItem(Row)->text(Column);
    Rows << Cells.join(QLatin1Char('|'));
  }
  return Rows;
}

}  // namespace

// QTest runs the private slots in the order they are declared; a slot ending in _data supplies the
// rows for the slot named without that ending, which then runs once per row.
class TMainFmTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void openListsRowsByAngle();
  void choosingRowDrawsTile_data();
  void choosingRowDrawsTile();
  void arrowKeysOnlyMoveSelection();
  void headerClicksSort();
  void compareIsOrdinal_data();
  void compareIsOrdinal();
  void failedOpenChangesNothing_data();
  void failedOpenChangesNothing();
  void saveWritesTileAsBmp();
  void failedSaveChangesNothing_data();
  void failedSaveChangesNothing();
  void diskFullSaveKeepsOldFile();
  void failedRenderKeepsTile_data();
  void failedRenderKeepsTile();
  void dialogsOfferFormats();
  void otherFormatsListLikeBmp_data();
  void otherFormatsListLikeBmp();
  void dropOpensFile_data();
  void dropOpensFile();
  void copyPutsTileOnClipboard();
  void keysDoWhatButtonsDo();
  void dragMovesPanel_data();
  void dragMovesPanel();
  void checkBoxesHideAndShowPanels_data();
  void checkBoxesHideAndShowPanels();
  void formLayout();

 private:
  // The caller owns the window, so it goes when the test returns, also after a failed check.
  std::unique_ptr<TMainFm> NewWindow();
  std::unique_ptr<TMainFm> WindowWithTile();
  static QTreeWidget* List(TMainFm& Window) { return Window.Form->TileTypeLv; }
  static QTreeWidgetItem* RowWithCaption(TMainFm& Window, const QString& Caption);
  static void ClickRow(TMainFm& Window, QTreeWidgetItem* Row);
  static void ClickHeader(TMainFm& Window, int Column);

  // Removed with its contents when the test object goes. Files written by one test are still there
  // for the next, so tests that ask whether a file appears delete it first.
  QTemporaryDir Dir;
  QImage Picture;  // 100 x 60, pixel (x, y) coloured (x, y, 0x5A)
  QString PictureName;  // Picture as a BMP file
};

// Runs before the other slots and their data functions, so dropOpensFile_data can already use
// PictureName.
void TMainFmTest::initTestCase() {
  // Platform dialogs cannot be driven from a test.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QVERIFY(Dir.isValid());
  // RGB32 has no transparency, so pixels read back as opaque and compare equal to what qRgb gives.
  Picture = QImage(100, 60, QImage::Format_RGB32);
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 100; ++X) Picture.setPixel(X, Y, PictureColour(X, Y));
  PictureName = Dir.filePath(QStringLiteral("picture.bmp"));
  // BMP keeps the colours exactly, which the pixel comparisons without a tolerance depend on.
  QVERIFY(Picture.save(PictureName, "BMP"));
}

// Null when the window is not exposed or not active in time. QVERIFY ends its function with a
// plain return and cannot be used where a value is returned, so the callers check the pointer.
std::unique_ptr<TMainFm> TMainFmTest::NewWindow() {
  auto Window = std::make_unique<TMainFm>();
  Window->show();
  // Shown and exposed before it is activated: a window not yet on the screen cannot take the
  // keyboard.
  if (!QTest::qWaitForWindowExposed(Window.get())) return nullptr;
  // The keys work in the active window only.
  Window->activateWindow();
  if (!QTest::qWaitForWindowActive(Window.get())) return nullptr;
  return Window;
}

// The caption must match in full, padding included, as in " 18.4". Null when no row or more than
// one has it, so a test cannot go on with an arbitrary one of several.
QTreeWidgetItem* TMainFmTest::RowWithCaption(TMainFm& Window, const QString& Caption) {
  const QList<QTreeWidgetItem*> Found = List(Window)->findItems(Caption, Qt::MatchExactly, 0);
  return Found.size() == 1 ? Found.first() : nullptr;
}

void TMainFmTest::ClickRow(TMainFm& Window, QTreeWidgetItem* Row) {
  QTreeWidget* Lv = List(Window);
  // The rectangle below is in viewport coordinates; without scrolling, a row further down would
  // lie outside the viewport and the click would miss it.
  Lv->scrollToItem(Row);
  QTest::mouseClick(Lv->viewport(), Qt::LeftButton, {}, Lv->visualItemRect(Row).center());
}

void TMainFmTest::ClickHeader(TMainFm& Window, int Column) {
  QHeaderView* Header = List(Window)->header();
  // The middle of the section keeps clear of the dividers at its edges, where a press resizes
  // instead of sorting. The column has to be visible, since a hidden section has no width to
  // click.
  const QPoint Middle(Header->sectionViewportPosition(Column) + Header->sectionSize(Column) / 2, Header->height() / 2);
  QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, Middle);
}

// The window after opening the picture and choosing " 18.4".
std::unique_ptr<TMainFm> TMainFmTest::WindowWithTile() {
  auto Window = NewWindow();
  if (!Window || !Window->OpenPicture(PictureName)) return nullptr;
  QTreeWidgetItem* Row = RowWithCaption(*Window, QStringLiteral(" 18.4"));
  if (!Row) return nullptr;
  ClickRow(*Window, Row);
  // The width proves that the click drew the 18.4° tile; without this, a click that did nothing
  // would only show later as a puzzling failure.
  if (Window->TileBmp.Width() != 190) return nullptr;
  return Window;
}

void TMainFmTest::openListsRowsByAngle() {
  auto Window = NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(PictureName));
  QTreeWidget* Lv = List(*Window);
  QCOMPARE(Lv->topLevelItemCount(), 132);
  // Strict order also proves that no caption occurs twice, which RowWithCaption needs to find a
  // single row.
  QVERIFY(IsOrdered(ColumnTexts(Lv, 0), 1, true));
  QSet<QString> Ids;
  for (const QString& Id : ColumnTexts(Lv, 4)) Ids.insert(Id);
  // As many different IDs as rows means none is repeated; the next check adds that both 0 and 131
  // are among them.
  QCOMPARE(Ids.size(), 132);
  QVERIFY(Ids.contains(QStringLiteral("0")) && Ids.contains(QStringLiteral("131")));

  QCOMPARE(Window->Form->OrgImg->size(), QSize(100, 60));
  // The panel is 8 pixels larger than the picture in both directions: 100 + 8 by 60 + 8. The tile
  // panel follows the same rule.
  QCOMPARE(Window->Form->OrgImgPnl->size(), QSize(108, 68));
  QCOMPARE(Window->Form->OrgImgPnl->pos(), QPoint(8, 40));
  const QImage Shown = Window->Form->OrgImg->grab().toImage();
  QCOMPARE(Shown.pixel(37, 21), PictureColour(37, 21));

  // Nothing is drawn until a row is chosen.
  QCOMPARE(Window->windowTitle(), QStringLiteral("Skewpave"));
  QVERIFY(Window->TileBmp.IsEmpty());
}

void TMainFmTest::choosingRowDrawsTile_data() {
  QTest::addColumn<bool>("ByEnter");
  QTest::newRow("click") << false;
  QTest::newRow("enter") << true;
}

// Background and tile panel checked against the renderer's worked example:
// tile pixel (100, 30) shows picture pixel (5, 0), (189, 62) shows
// (80, 59), (10, 50) shows (94, 51).
void TMainFmTest::choosingRowDrawsTile() {
  QFETCH(bool, ByEnter);
  auto Window = NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(PictureName));
  QTreeWidgetItem* Row = RowWithCaption(*Window, QStringLiteral(" 18.4"));
  QVERIFY(Row);
  if (ByEnter) {
    QTreeWidget* Lv = List(*Window);
    Lv->setFocus();
    // Making the row current does not draw it, so the tile checked below must come from the Return
    // key.
    Lv->setCurrentItem(Row);
    QTest::keyClick(Lv, Qt::Key_Return);
  } else {
    ClickRow(*Window, Row);
  }

  QCOMPARE(Window->windowTitle(), QStringLiteral("角度： 18.4  幅：190  高さ：63  Size：×2"));
  // 190 + 8 by 63 + 8, the tile with the panel's margin.
  QCOMPARE(Window->Form->TilePnl->size(), QSize(198, 71));
  QCOMPARE(Window->Form->TilePnl->pos(), QPoint(8, 168));
  QCOMPARE(Window->Form->TilePbx->size(), QSize(190, 63));
  QVERIFY(QApplication::overrideCursor() == nullptr);

  // Grabbing the widget checks what is painted, not merely what the window stores.
  const QImage Tile = Window->Form->TilePbx->grab().toImage();
  QCOMPARE(Tile.pixel(10, 50), PictureColour(94, 51));

  const QImage Client = Window->grab().toImage();
  // Client is a point in window coordinates, Picture the picture pixel whose colour it must show.
  struct TProbe {
    QPoint Client;
    QPoint Picture;
  };
  // Points clear of the toolbar, the panels and the list.
  const TProbe Probes[] = {
      {{100 + 190, 30 + 63}, {5, 0}},
      {{189 + 190, 62 + 2 * 63}, {80, 59}},
      {{10 + 2 * 190, 50 + 3 * 63}, {94, 51}},
      {{2 * 190, 6 * 63}, {0, 0}},
  };
  // The background repeats the 190 × 63 tile from the window's corner. Client point (290, 93) is
  // one tile right and one down, so tile pixel (100, 30), showing picture pixel (5, 0); (380, 378)
  // falls on tile pixel (0, 0).
  for (const TProbe& Probe : Probes) {
    // A child widget over the point would put its own pixels into the grab, so this fails clearly
    // if the layout ever moves one there.
    QVERIFY(Window->childAt(Probe.Client) == nullptr);
    QCOMPARE(Client.pixel(Probe.Client), PictureColour(Probe.Picture.x(), Probe.Picture.y()));
  }
}

void TMainFmTest::arrowKeysOnlyMoveSelection() {
  auto Window = NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(PictureName));
  QTreeWidget* Lv = List(*Window);
  Lv->setFocus();
  QTest::keyClick(Lv, Qt::Key_Return);  // nothing selected yet
  QCOMPARE(Window->windowTitle(), QStringLiteral("Skewpave"));

  // Starts at row 3 so that two steps down must end at row 5, away from the list's first row.
  Lv->setCurrentItem(Lv->topLevelItem(3));
  QTest::keyClick(Lv, Qt::Key_Down);
  QTest::keyClick(Lv, Qt::Key_Down);
  QCOMPARE(Lv->currentItem(), Lv->topLevelItem(5));
  QCOMPARE(Window->windowTitle(), QStringLiteral("Skewpave"));
  QVERIFY(Window->TileBmp.IsEmpty());

  // Key_Enter is the keypad's key; choosingRowDrawsTile uses Key_Return, so both are covered.
  QTest::keyClick(Lv, Qt::Key_Enter);
  // The two spaces end the angle part of the caption, so the whole angle has to match; the sizes
  // after it depend on the row.
  QVERIFY(Window->windowTitle().startsWith(QStringLiteral("角度：") + Lv->topLevelItem(5)->text(0) + QStringLiteral("  ")));
  QVERIFY(!Window->TileBmp.IsEmpty());
}

void TMainFmTest::headerClicksSort() {
  auto Window = NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(PictureName));
  QTreeWidget* Lv = List(*Window);
  // An opened list is already ascending by angle, so the first click on that header reverses it
  // and the second restores it.
  const QStringList Ascending = ColumnTexts(Lv, 0);
  QStringList Descending = Ascending;
  std::reverse(Descending.begin(), Descending.end());

  ClickHeader(*Window, 0);
  QCOMPARE(ColumnTexts(Lv, 0), Descending);
  ClickHeader(*Window, 0);
  QCOMPARE(ColumnTexts(Lv, 0), Ascending);

  ClickHeader(*Window, 1);
  const QStringList Widths = ColumnTexts(Lv, 1);
  // Not strict, since rows may share a width. A column clicked for the first time sorts ascending.
  QVERIFY(IsOrdered(Widths, 1, false));
  // As text "597" comes before "60", and "798" before "85".
  QVERIFY(Widths.indexOf(QStringLiteral("597")) < Widths.indexOf(QStringLiteral("60")));
  // The last "798" against the first "85", so the whole run of one text must come before the
  // other.
  QVERIFY(Widths.lastIndexOf(QStringLiteral("798")) < Widths.indexOf(QStringLiteral("85")));
  ClickHeader(*Window, 1);
  QVERIFY(IsOrdered(ColumnTexts(Lv, 1), -1, false));
  ClickHeader(*Window, 2);
  QVERIFY(IsOrdered(ColumnTexts(Lv, 2), 1, false));
  ClickHeader(*Window, 3);
  QVERIFY(IsOrdered(ColumnTexts(Lv, 3), 1, false));
  QCOMPARE(Lv->topLevelItemCount(), 132);

  // Rows are added unsorted while another column than the angle orders the
  // list, and the sort column and order survive an open.
  ClickHeader(*Window, 1);
  QVERIFY(Window->OpenPicture(PictureName));
  // The IDs 0 to 131 in counting order show that the rows stand as they were added, not sorted by
  // width.
  QStringList InIdOrder;
  for (int Id = 0; Id < 132; ++Id) InIdOrder << QString::number(Id);
  QCOMPARE(ColumnTexts(Lv, 4), InIdOrder);
  // One click giving descending order shows that the open kept column 1 and its ascending order:
  // had they been reset, this click would sort ascending.
  ClickHeader(*Window, 1);
  QVERIFY(IsOrdered(ColumnTexts(Lv, 1), -1, false));

  // Coming from column 1, the first click sorts the angles ascending and the second descending.
  // With the angle as the sort column, the open below sorts the new rows at once, in the order
  // kept.
  ClickHeader(*Window, 0);
  ClickHeader(*Window, 0);
  QVERIFY(Window->OpenPicture(PictureName));
  QCOMPARE(ColumnTexts(Lv, 0), Descending);
}

// Order is 1 for ascending and -1 for descending, which turns the result round; Expected is the
// sign the comparison must give for First against Second.
void TMainFmTest::compareIsOrdinal_data() {
  QTest::addColumn<int>("Column");
  QTest::addColumn<int>("Order");
  QTest::addColumn<QString>("First");
  QTest::addColumn<QString>("Second");
  QTest::addColumn<int>("Expected");
  // The first characters agree and "0" comes before "9", so "1044" goes first although it is the
  // larger number.
  QTest::newRow("text, not number") << 1 << 1 << QStringLiteral("1044") << QStringLiteral("190") << -1;
  QTest::newRow("reversed") << 1 << 1 << QStringLiteral("190") << QStringLiteral("1044") << 1;
  QTest::newRow("prefix first") << 2 << 1 << QStringLiteral("19") << QStringLiteral("190") << -1;
  QTest::newRow("equal") << 4 << 1 << QStringLiteral("12") << QStringLiteral("12") << 0;
  // Padding makes text order agree with the angles: the second character of "  8.7" is a space,
  // which comes before the "1" of " 18.4".
  QTest::newRow("padded angles") << 0 << 1 << QStringLiteral("  8.7") << QStringLiteral(" 18.4") << -1;
  QTest::newRow("descending") << 1 << -1 << QStringLiteral("1044") << QStringLiteral("190") << 1;
  // After the shared "×" the "1" of 10 is compared with 9, so ten copies come before nine.
  QTest::newRow("copies") << 3 << 1 << QStringLiteral("×10") << QStringLiteral("×9") << -1;
}

void TMainFmTest::compareIsOrdinal() {
  QFETCH(int, Column);
  QFETCH(int, Order);
  QFETCH(QString, First);
  QFETCH(QString, Second);
  QFETCH(int, Expected);
  TMainFm Window;
  // The comparison reads the column and order from the window, so they are set directly; this
  // reaches pairs of texts no real picture need produce, without showing a window.
  Window.SortColumn = Column;
  Window.SortOrder = Order;
  QTreeWidgetItem A, B;
  A.setText(Column, First);
  B.setText(Column, Second);
  QCOMPARE(Window.TileTypeLvCompare(&A, &B), Expected);
}

void TMainFmTest::failedOpenChangesNothing_data() {
  QTest::addColumn<QString>("Name");
  QTest::addColumn<QByteArray>("Content");  // empty: no such file
  QTest::newRow("not a BMP") << QStringLiteral("text.bmp") << QByteArray("this is not a bitmap\n");
  QTest::newRow("not a PNG") << QStringLiteral("text.png") << QByteArray("this is not a PNG picture\n");
  QTest::newRow("no picture extension") << QStringLiteral("notes.txt") << QByteArray("just some notes\n");
  // The length is given because the content holds zero bytes: taken as a C string it would end
  // after three bytes instead of six.
  QTest::newRow("truncated BMP") << QStringLiteral("short.bmp") << QByteArray("BM\x36\x00\x00\x00", 6);
  QTest::newRow("missing") << QStringLiteral("missing.bmp") << QByteArray();
}

// Starts with a tile drawn, so that list, picture, panel and tile all hold something a
// half-finished open could disturb.
void TMainFmTest::failedOpenChangesNothing() {
  QFETCH(QString, Name);
  QFETCH(QByteArray, Content);
  const QString FileName = Dir.filePath(Name);
  // The block closes the file before the window reads it; with empty Content nothing is written
  // and the name stays missing.
  if (!Content.isEmpty()) {
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(Content);
  }
  auto Window = WindowWithTile();
  QVERIFY(Window);
  const QString Caption = Window->windowTitle();
  // The IDs in their current order, so a list that was sorted anew would be noticed as well as one
  // that was refilled.
  const QStringList Rows = ColumnTexts(List(*Window), 4);
  const std::uint32_t Corner = Window->TileBmp.Pixel(0, 0);

  // Set to true first, so the false checked below must come from OpenPicture.
  bool Opened = true;
  const TShown Shown = AnsweringMessages([&] { Opened = Window->OpenPicture(FileName); });
  QVERIFY(!Opened);
  QCOMPARE(Shown.Count, 1);
  QVERIFY2(Shown.Text.contains(Name), qPrintable(Shown.Text));
  // The wait cursor has to be gone before the box appears, not merely after the open returns.
  QVERIFY(!Shown.CursorStillBusy);
  QCOMPARE(Window->windowTitle(), Caption);
  QCOMPARE(ColumnTexts(List(*Window), 4), Rows);
  QCOMPARE(Window->Picture.Width(), 100);
  QCOMPARE(Window->Form->OrgImgPnl->size(), QSize(108, 68));
  QCOMPARE(Window->TileBmp.Width(), 190);
  QCOMPARE(Window->TileBmp.Pixel(0, 0), Corner);

  // The window works as before: the next open succeeds.
  QCOMPARE(AnsweringMessages([&] { Opened = Window->OpenPicture(PictureName); }).Count, 0);
  QVERIFY(Opened);
  QCOMPARE(List(*Window)->topLevelItemCount(), 132);
}

void TMainFmTest::saveWritesTileAsBmp() {
  auto Window = WindowWithTile();
  QVERIFY(Window);
  const QString FileName = Dir.filePath(QStringLiteral("tile.bmp"));
  // Deleted first, so the file loaded below must come from this save.
  QFile::remove(FileName);
  bool Saved = false;
  QCOMPARE(AnsweringMessages([&] { Saved = Window->SaveTile(FileName); }).Count, 0);
  QVERIFY(Saved);
  QImage Written;
  QVERIFY(Written.load(FileName, "BMP"));
  QCOMPARE(Written.size(), QSize(190, 63));
  // The same tile pixels as in choosingRowDrawsTile, now read from the file: they catch rows
  // stored upside down or colour channels swapped.
  QCOMPARE(Written.pixel(10, 50), PictureColour(94, 51));
  QCOMPARE(Written.pixel(189, 62), PictureColour(80, 59));
}

// Expected is a part of the message: the reason when there is no tile, the file's name when the
// path cannot be written. The last row uses a regular file as if it were a folder.
void TMainFmTest::failedSaveChangesNothing_data() {
  QTest::addColumn<bool>("WithTile");
  QTest::addColumn<QString>("Target");
  QTest::addColumn<QString>("Expected");
  QTest::newRow("no tile yet") << false << QStringLiteral("untouched.bmp") << QStringLiteral("no tile");
  QTest::newRow("missing folder") << true << QStringLiteral("no-such-folder/tile.bmp") << QStringLiteral("tile.bmp");
  QTest::newRow("file as folder") << true << QStringLiteral("existing.bmp/tile.bmp") << QStringLiteral("tile.bmp");
}

void TMainFmTest::failedSaveChangesNothing() {
  QFETCH(bool, WithTile);
  QFETCH(QString, Target);
  QFETCH(QString, Expected);
  const QString Existing = Dir.filePath(QStringLiteral("existing.bmp"));
  // Known bytes in a neighbouring file, which the last row also names as a folder; they must be
  // the same after the failed save.
  const QByteArray Before("an existing file that must survive");
  {
    QFile File(Existing);
    QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Before);
  }
  const QString FileName = Dir.filePath(Target);
  QFile::remove(FileName);
  auto Window = WithTile ? WindowWithTile() : NewWindow();
  QVERIFY(Window);
  const QString Caption = Window->windowTitle();

  bool Saved = true;
  const TShown Shown = AnsweringMessages([&] { Saved = Window->SaveTile(FileName); });
  QVERIFY(!Saved);
  QCOMPARE(Shown.Count, 1);
  QVERIFY2(Shown.Text.contains(Expected), qPrintable(Shown.Text));
  QVERIFY(!Shown.CursorStillBusy);
  // A failed save must leave no empty or partial file under the chosen name.
  QVERIFY(!QFile::exists(FileName));
  QFile File(Existing);
  QVERIFY(File.open(QIODevice::ReadOnly));
  QCOMPARE(File.readAll(), Before);
  QCOMPARE(Window->windowTitle(), Caption);

  // The button says so before asking for a name.
  if (!WithTile) {
    // AnsweringMessages leaves file dialogs alone, so the count of one also depends on the button
    // complaining without opening one first.
    const TShown FromButton = AnsweringMessages([&] { Window->Form->SaveBtn->click(); });
    QCOMPARE(FromButton.Count, 1);
    QVERIFY(FromButton.Text.contains(QStringLiteral("no tile")));
  }
}

// The file size limit stands in for a full disk: the write fails part way
// through, the user is told the system's reason, and the existing file and
// its folder are as they were.
void TMainFmTest::diskFullSaveKeepsOldFile() {
  auto Window = WindowWithTile();
  QVERIFY(Window);
  // A folder of its own, so the listing at the end can be compared with exactly one name.
  QTemporaryDir Folder;
  const QString FileName = Folder.filePath(QStringLiteral("tile.bmp"));
  // Content unlike any BMP and longer than the limit set below, so a file that was cut short or
  // partly overwritten would show.
  const QByteArray Before(50000, 'x');
  {
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(Before);
  }
  rlimit Old{};
  QCOMPARE(getrlimit(RLIMIT_FSIZE, &Old), 0);
  // Only the soft limit is lowered; a lowered hard limit could not be raised again by an ordinary
  // process. Uncompressed at three bytes a pixel the tile needs 190 × 63 × 3 = 35910 bytes, so
  // 10000 stops the write part way.
  const rlimit Small{10000, Old.rlim_max};
  // By default this signal ends the process. Ignored, it lets the write fail with EFBIG, which the
  // window can report.
  const auto OldSignal = signal(SIGXFSZ, SIG_IGN);
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &Small), 0);
  bool Saved = true;
  const TShown Shown = AnsweringMessages([&] { Saved = Window->SaveTile(FileName); });
  // Put back before the first check, because a failing check returns at once and would leave the
  // limit on for the tests that follow.
  setrlimit(RLIMIT_FSIZE, &Old);
  signal(SIGXFSZ, OldSignal);

  QVERIFY(!Saved);
  QCOMPARE(Shown.Count, 1);
  QVERIFY2(Shown.Text.contains(QStringLiteral("tile.bmp: cannot write: ")), qPrintable(Shown.Text));
  QVERIFY2(Shown.Text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(Shown.Text));
  QFile File(FileName);
  QVERIFY(File.open(QIODevice::ReadOnly));
  QCOMPARE(File.readAll(), Before);
  // Hidden files are listed too, so a temporary file left behind by the failed save would be
  // found.
  QCOMPARE(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tile.bmp")});
}

// Two kinds of exception: one carries a message that must reach the user, the other is recognised
// by the word "memory".
void TMainFmTest::failedRenderKeepsTile_data() {
  QTest::addColumn<bool>("OutOfMemory");
  QTest::addColumn<QString>("Expected");
  QTest::newRow("out of memory") << true << QStringLiteral("memory");
  QTest::newRow("renderer error") << false << QStringLiteral("pixel read failed");
}

void TMainFmTest::failedRenderKeepsTile() {
  QFETCH(bool, OutOfMemory);
  QFETCH(QString, Expected);
  auto Window = WindowWithTile();
  QVERIFY(Window);
  const QString Caption = Window->windowTitle();
  const std::uint32_t Corner = Window->TileBmp.Pixel(5, 5);
  // Starts as a shape other than the wait cursor, so the later comparison also proves that the
  // renderer was called with the wait cursor set.
  Qt::CursorShape WhileRendering = Qt::ArrowCursor;
  // Replaces the renderer after the first tile is drawn, so the next row chosen fails in the
  // middle of its work.
  Window->Renderer = [&](const TTileType&, const TPixelBuffer&, TPixelBuffer&) {
    if (QApplication::overrideCursor()) WhileRendering = QApplication::overrideCursor()->shape();
    if (OutOfMemory) throw std::bad_alloc();
    throw std::runtime_error("pixel read failed");
  };

  QTreeWidgetItem* Other = RowWithCaption(*Window, QStringLiteral(" 26.6"));
  QVERIFY(Other);
  const TShown Shown = AnsweringMessages([&] { ClickRow(*Window, Other); });
  QCOMPARE(WhileRendering, Qt::WaitCursor);
  QCOMPARE(Shown.Count, 1);
  QVERIFY2(Shown.Text.contains(Expected), qPrintable(Shown.Text));
  QVERIFY(!Shown.CursorStillBusy);
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QCOMPARE(Window->windowTitle(), Caption);
  QCOMPARE(Window->Form->TilePnl->size(), QSize(198, 71));
  QCOMPARE(Window->Form->TilePbx->size(), QSize(190, 63));
  QCOMPARE(Window->TileBmp.Width(), 190);
  // Width and a pixel together: a new tile of the same size, or a buffer already cleared for one,
  // would not pass unnoticed.
  QCOMPARE(Window->TileBmp.Pixel(5, 5), Corner);
}

// BMP stays the first and chosen filter of both dialogs; opening also
// offers every format the installed Qt reads, saving also PNG.
void TMainFmTest::dialogsOfferFormats() {
  auto Window = NewWindow();
  QVERIFY(Window);
  const QString Bmp = QStringLiteral("BMPファイル (*.bmp)");
  const QString Png = QStringLiteral("PNGファイル (*.png)");

  TFileDialogSeen Seen;
  // The empty name cancels the dialog, so this notes the filters and also shows that cancelling
  // lists nothing.
  ChoosingInFileDialog(QString(), Seen, [&] { Window->Form->OpenBtn->click(); });
  QCOMPARE(List(*Window)->topLevelItemCount(), 0);
  QVERIFY(Seen.Filters.size() > 3);
  QCOMPARE(Seen.Filters.first(), Bmp);
  QCOMPARE(Seen.Selected, Bmp);
  for (const QString& Expected : {Png, QStringLiteral("JPEGファイル (*.jpeg *.jpg)"), QStringLiteral("GIFファイル (*.gif)"),
                                  QStringLiteral("TIFFファイル (*.tif *.tiff)")})
    QVERIFY2(Seen.Filters.contains(Expected), qPrintable(Seen.Filters.join(QLatin1Char('\n'))));
  QCOMPARE(Seen.Filters.count(Bmp), 1);
  // One filter shows every readable picture at once; every extension also
  // has a filter of its own.
  const QString AllPictures = Seen.Filters[1];
  // The patterns between the parentheses: "JPEGファイル (*.jpeg *.jpg)" gives "*.jpeg" and "*.jpg".
  // The length leaves out the opening and the closing parenthesis, which has to be the last
  // character.
  const auto Patterns = [](const QString& Filter) {
    const qsizetype Open = Filter.indexOf(QLatin1Char('('));
    return Filter.mid(Open + 1, Filter.size() - Open - 2).split(QLatin1Char(' '));
  };
  // Asked of the installed Qt instead of a fixed list, so the test follows whatever image plugins
  // are present.
  for (const QByteArray& Format : QImageReader::supportedImageFormats()) {
    const QString Pattern = QStringLiteral("*.") + QString::fromLatin1(Format);
    QVERIFY2(Patterns(AllPictures).contains(Pattern), qPrintable(Pattern));
    int Own = 0;
    for (const QString& Filter : Seen.Filters.mid(Seen.Filters.indexOf(AllPictures) + 1))
      Own += Patterns(Filter).contains(Pattern);
    // Only filters after the one for all pictures are counted. BMP's own stands before it, hence
    // 0; another extension must be in exactly one, so neither missing nor listed twice.
    QCOMPARE(Own, Format == "bmp" ? 0 : 1);
  }

  // A picture in another format than BMP opens from the dialog.
  const QString PngName = Dir.filePath(QStringLiteral("from-dialog.png"));
  QVERIFY(Picture.save(PngName, "PNG"));
  ChoosingInFileDialog(PngName, Seen, [&] { Window->Form->OpenBtn->click(); });
  QCOMPARE(List(*Window)->topLevelItemCount(), 132);

  // Saving needs a tile, and the opened PNG has the same pixels as the BMP, so the known sizes and
  // colours apply.
  ClickRow(*Window, RowWithCaption(*Window, QStringLiteral(" 18.4")));
  // The name is used as the dialog returns it: no extension is added, and
  // a name without ".png" gets a BMP file.
  const QString Bare = Dir.filePath(QStringLiteral("bare-name"));
  QFile::remove(Bare);
  // Cleared so that the filters of the open dialog cannot pass for those of the save dialog.
  Seen = {};
  ChoosingInFileDialog(Bare, Seen, [&] { Window->Form->SaveBtn->click(); });
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  QCOMPARE(Seen.Filters, (QStringList{Bmp, Png}));
  QCOMPARE(Seen.Selected, Bmp);
  QVERIFY(QFile::exists(Bare));
  QVERIFY(!QFile::exists(Bare + QStringLiteral(".bmp")));
  QCOMPARE(QImage(Bare, "BMP").size(), QSize(190, 63));

  // The upper-case extension shows that PNG is chosen whatever the case of the name.
  const QString TilePng = Dir.filePath(QStringLiteral("tile.PNG"));
  QFile::remove(TilePng);
  ChoosingInFileDialog(TilePng, Seen, [&] { Window->Form->SaveBtn->click(); });
  QFile Written(TilePng);
  QVERIFY(Written.open(QIODevice::ReadOnly));
  // The PNG signature is read from the file itself, so the format is proven apart from Qt's
  // decoder.
  QCOMPARE(Written.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
  Written.close();
  const QImage Tile(TilePng, "PNG");
  QCOMPARE(Tile.size(), QSize(190, 63));
  QCOMPARE(Tile.pixel(10, 50), PictureColour(94, 51));
  QCOMPARE(Tile.pixel(189, 62), PictureColour(80, 59));
}

void TMainFmTest::otherFormatsListLikeBmp_data() {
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
void TMainFmTest::otherFormatsListLikeBmp() {
  QFETCH(QString, Name);
  QFETCH(QByteArray, Format);
  QFETCH(int, Tolerance);
  const QString FileName = Dir.filePath(Name);
  // Quality 100 keeps the JPEG loss small enough for the tolerance; PNG and TIFF must match
  // exactly.
  QVERIFY(Picture.save(FileName, Format.constData(), 100));

  // A second window with the BMP gives the reference rows, so they come from the same code and
  // need no table here.
  auto FromBmp = NewWindow();
  QVERIFY(FromBmp);
  QVERIFY(FromBmp->OpenPicture(PictureName));
  auto Window = NewWindow();
  QVERIFY(Window);
  bool Opened = false;
  QCOMPARE(AnsweringMessages([&] { Opened = Window->OpenPicture(FileName); }).Count, 0);
  QVERIFY(Opened);
  QCOMPARE(List(*Window)->topLevelItemCount(), 132);
  QCOMPARE(RowTexts(List(*Window)), RowTexts(List(*FromBmp)));
  QCOMPARE(Window->Form->OrgImgPnl->size(), QSize(108, 68));

  // Compares channel by channel: with a tolerance of 12 an expected red of 94 allows 82 to 106,
  // with 0 only 94. The pixel must be fully opaque in either case.
  const auto Near = [Tolerance](QRgb Actual, QRgb Expected) {
    return std::abs(qRed(Actual) - qRed(Expected)) <= Tolerance &&
           std::abs(qGreen(Actual) - qGreen(Expected)) <= Tolerance &&
           std::abs(qBlue(Actual) - qBlue(Expected)) <= Tolerance && qAlpha(Actual) == 255;
  };
  ClickRow(*Window, RowWithCaption(*Window, QStringLiteral(" 18.4")));
  QCOMPARE(Window->windowTitle(), QStringLiteral("角度： 18.4  幅：190  高さ：63  Size：×2"));
  QVERIFY(Near(Window->TileBmp.Pixel(10, 50), PictureColour(94, 51)));
  QVERIFY(Near(Window->TileBmp.Pixel(189, 62), PictureColour(80, 59)));
  QVERIFY(Near(Window->TileBmp.Pixel(100, 30), PictureColour(5, 0)));
}

// Accepted tells whether the window takes the drag, Messages how many boxes follow. The damaged
// file is accepted and then reported, since the drag is judged by its URLs and not by what the
// file holds.
void TMainFmTest::dropOpensFile_data() {
  QTest::addColumn<QList<QUrl>>("Urls");  // none: the drag carries text
  QTest::addColumn<bool>("OnList");
  QTest::addColumn<bool>("Accepted");
  QTest::addColumn<int>("Messages");
  const QUrl Local = QUrl::fromLocalFile(PictureName);
  const QUrl Remote(QStringLiteral("https://pictures.example/picture.bmp"));
  QTest::newRow("picture file") << QList<QUrl>{Local} << false << true << 0;
  QTest::newRow("on the list") << QList<QUrl>{Local} << true << true << 0;
  // The remote address comes first, so the window has to look past it to find the local file.
  QTest::newRow("remote, then local") << QList<QUrl>{Remote, Local} << false << true << 0;
  QTest::newRow("not a picture") << QList<QUrl>{QUrl::fromLocalFile(Dir.filePath(QStringLiteral("dropped.bmp")))}
                                 << false << true << 1;
  QTest::newRow("remote only") << QList<QUrl>{Remote} << false << false << 0;
  QTest::newRow("text") << QList<QUrl>{} << false << false << 0;
}

void TMainFmTest::dropOpensFile() {
  QFETCH(QList<QUrl>, Urls);
  QFETCH(bool, OnList);
  QFETCH(bool, Accepted);
  QFETCH(int, Messages);
  {
    // Written on each run, whichever row it is, and closed by the block before anything can open
    // it.
    QFile Damaged(Dir.filePath(QStringLiteral("dropped.bmp")));
    QVERIFY(Damaged.open(QIODevice::WriteOnly));
    Damaged.write("this is not a bitmap\n");
  }
  auto Window = NewWindow();
  QVERIFY(Window);
  // The list covers part of the window and gets the events there itself; they must still lead to
  // an open.
  QWidget* Target = OnList ? List(*Window)->viewport() : static_cast<QWidget*>(Window.get());
  QMimeData Data;
  if (Urls.isEmpty()) Data.setText(PictureName);
  else Data.setUrls(Urls);
  const QPoint At = Target->rect().center();

  QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &Enter);
  QCOMPARE(Enter.isAccepted(), Accepted);
  QDropEvent Drop(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  // A refused drag gets no drop from the system; the window ignores one
  // all the same.
  if (Accepted) QApplication::sendEvent(Target, &Drop);
  else Window->dropEvent(&Drop);
  QCOMPARE(Drop.isAccepted(), Accepted);

  // Keeps the event loop running for 200 ms, so an open that starts after the drop handler has
  // returned, and a message box it shows, still count.
  const TShown Shown = AnsweringMessages([] { QTest::qWait(200); });
  QCOMPARE(Shown.Count, Messages);
  if (Messages) QVERIFY2(Shown.Text.contains(QStringLiteral("dropped.bmp")), qPrintable(Shown.Text));
  // Rows are expected only when the drop was taken and nothing was reported: the damaged file is
  // accepted but gives one message, so its list stays empty.
  QCOMPARE(List(*Window)->topLevelItemCount(), Accepted && !Messages ? 132 : 0);
}

// Ctrl+C works while the list has the focus: the list's own copy of the
// current cell's text must not take the key.
void TMainFmTest::copyPutsTileOnClipboard() {
  QClipboard* Clipboard = QGuiApplication::clipboard();
  // A known text, so that both a copy of the tile and a copy of a list cell would be seen to
  // replace it.
  Clipboard->setText(QStringLiteral("kept"));
  {
    auto Empty = NewWindow();
    QVERIFY(Empty);
    QVERIFY(Empty->OpenPicture(PictureName));
    QTreeWidget* Lv = List(*Empty);
    Lv->setFocus();
    // Gives the list a current cell, so its own copy would have something to put on the clipboard.
    Lv->setCurrentItem(Lv->topLevelItem(0));
    const TShown Shown = AnsweringMessages([&] { QTest::keyClick(Lv, Qt::Key_C, Qt::ControlModifier); });
    QCOMPARE(Shown.Count, 1);
    QVERIFY2(Shown.Text.contains(QStringLiteral("no tile")), qPrintable(Shown.Text));
    QCOMPARE(Clipboard->text(), QStringLiteral("kept"));
  }

  auto Window = WindowWithTile();
  QVERIFY(Window);
  QTreeWidget* Lv = List(*Window);
  Lv->setFocus();
  QCOMPARE(AnsweringMessages([&] { QTest::keyClick(Lv, Qt::Key_C, Qt::ControlModifier); }).Count, 0);
  // Brought to one format, because the clipboard may return another and images of different
  // formats are awkward to compare pixel by pixel.
  const QImage Copied = Clipboard->image().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(Copied.size(), QSize(190, 63));
  QCOMPARE(Copied.pixel(10, 50), PictureColour(94, 51));
  QCOMPARE(Copied.pixel(189, 62), PictureColour(80, 59));
  QCOMPARE(Copied.pixel(100, 30), PictureColour(5, 0));
  // All 11970 pixels are compared, as the three probes above could miss a shifted or partial copy;
  // QFAIL names the first that differs.
  for (int Y = 0; Y < 63; ++Y)
    for (int X = 0; X < 190; ++X)
      if (Copied.pixel(X, Y) != Window->TileBmp.Pixel(X, Y)) QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(X).arg(Y)));

  // The clipboard holds its own copy, not a view of the window's tile,
  // whose memory goes with the next tile: a new tile does not change it.
  QVERIFY(Clipboard->image().constBits() != reinterpret_cast<const uchar*>(Window->TileBmp.Bits()));
  ClickRow(*Window, RowWithCaption(*Window, QStringLiteral(" 26.6")));
  QCOMPARE(Clipboard->image().convertToFormat(QImage::Format_ARGB32), Copied);
}

void TMainFmTest::keysDoWhatButtonsDo() {
  auto Window = WindowWithTile();
  QVERIFY(Window);
  QTreeWidget* Lv = List(*Window);
  // Back to the window once a dialog has gone, as the window manager does;
  // the window itself counts as active while its dialog is.
  const auto Focus = [&] {
    Window->activateWindow();
    Lv->setFocus();
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == Window.get(); });
  };

  QVERIFY(Focus());
  const QString Saved = Dir.filePath(QStringLiteral("by-key.png"));
  QFile::remove(Saved);
  TFileDialogSeen Seen;
  ChoosingInFileDialog(Saved, Seen, [&] { QTest::keyClick(Lv, Qt::Key_S, Qt::ControlModifier); });
  // Two filters mean the save dialog, since the open dialog offers more than three.
  QCOMPARE(Seen.Filters.size(), 2);
  QCOMPARE(QImage(Saved, "PNG").size(), QSize(190, 63));

  QVERIFY(Focus());
  const QString Other = Dir.filePath(QStringLiteral("by-key.bmp"));
  // 30 pixels wide against the 100 of the picture already open, so the width checked below proves
  // that a new one was loaded.
  QImage Small(30, 20, QImage::Format_RGB32);
  Small.fill(Qt::darkCyan);
  QVERIFY(Small.save(Other, "BMP"));
  Seen = {};
  ChoosingInFileDialog(Other, Seen, [&] { QTest::keyClick(Lv, Qt::Key_O, Qt::ControlModifier); });
  QCOMPARE(Seen.Selected, QStringLiteral("BMPファイル (*.bmp)"));
  QCOMPARE(Window->Picture.Width(), 30);

  // F1 does nothing while the Help button waits for its dialog.
  QVERIFY(Focus());
  QDialog Help;
  bool Shown = false;
  QTimer Watch;
  Watch.setInterval(10);
  // Rejects Help only while it is the active modal widget. Without this the F1 that does open it
  // would not return.
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() != &Help) return;
    Shown = true;
    Help.reject();
  });
  Watch.start();
  QTest::keyClick(Lv, Qt::Key_F1);
  // Room for about ten ticks of Watch, so a dialog that opened a little later would still be
  // noticed.
  QTest::qWait(100);
  QVERIFY(!Shown);
  Window->SetHelpDialog(&Help);
  QTest::keyClick(Lv, Qt::Key_F1);
  // Checked straight after the key, so the dialog must have opened and closed while the key press
  // was being handled.
  QVERIFY(Shown);
  Watch.stop();

  QVERIFY(Focus());
  QVERIFY(Window->isVisible());
  // Comes last, because it closes the window that the other keys need.
  QTest::keyClick(Lv, Qt::Key_Q, Qt::ControlModifier);
  QVERIFY(!Window->isVisible());
}

// Covers both panels, the three mouse buttons, and moves that end over the list or outside the
// window, where the panel must follow all the same.
void TMainFmTest::dragMovesPanel_data() {
  QTest::addColumn<QString>("Inner");
  QTest::addColumn<Qt::MouseButton>("Button");
  QTest::addColumn<QPoint>("Delta");
  QTest::newRow("picture, left") << QStringLiteral("OrgImg") << Qt::LeftButton << QPoint(37, 21);
  QTest::newRow("picture, right, up and left") << QStringLiteral("OrgImg") << Qt::RightButton << QPoint(-30, -25);
  QTest::newRow("tile, middle") << QStringLiteral("TilePbx") << Qt::MiddleButton << QPoint(120, -90);
  QTest::newRow("tile over the list") << QStringLiteral("TilePbx") << Qt::LeftButton << QPoint(600, 13);
  QTest::newRow("tile out of the window") << QStringLiteral("TilePbx") << Qt::RightButton << QPoint(-100, 400);
}

void TMainFmTest::dragMovesPanel() {
  QFETCH(QString, Inner);
  QFETCH(Qt::MouseButton, Button);
  QFETCH(QPoint, Delta);
  auto Window = NewWindow();
  QVERIFY(Window);
  auto* Control = Window->findChild<QWidget*>(Inner);
  QVERIFY(Control);
  QWidget* Panel = Control->parentWidget();
  QWidget* OtherPanel = Panel == Window->Form->OrgImgPnl ? Window->Form->TilePnl : Window->Form->OrgImgPnl;
  // Puts the other panel on top first, so the press has to bring the dragged one forward for the
  // order checked below.
  OtherPanel->raise();
  const QPoint Start = Panel->pos();

  // Two steps: the second position is where the mouse is on the screen,
  // over a control that has moved since.
  const QPoint Press(5, 5);
  // Fixed in screen coordinates before the drag, because the control moves along with its panel.
  const QPoint ScreenEnd = Control->mapToGlobal(Press) + Delta;
  QTest::mousePress(Control, Button, {}, Press);
  // Qt keeps child widgets in stacking order, the topmost last, so a higher index means in front.
  QVERIFY(Window->children().indexOf(Panel) > Window->children().indexOf(OtherPanel));
  QTest::mouseMove(Control, Press + Delta / 2);
  // Mapped anew after the first step. With Delta (120, -90) the first move goes to (65, -40) in
  // the control; if the panel has followed by (60, -45), the end lies at (65, -40) again, not at
  // (125, -85).
  QTest::mouseMove(Control, Control->mapFromGlobal(ScreenEnd));
  QTest::mouseRelease(Control, Button, {}, Control->mapFromGlobal(ScreenEnd));
  QCOMPARE(Panel->pos(), Start + Delta);
  // With no picture open both panels have the form's own size, and dragging must not change it.
  QCOMPARE(Panel->size(), QSize(153, 81));

  // After the release moving the mouse moves nothing.
  QTest::mouseMove(Control, QPoint(1, 1));
  QCOMPARE(Panel->pos(), Start + Delta);
}

void TMainFmTest::checkBoxesHideAndShowPanels_data() {
  QTest::addColumn<QString>("Box");
  QTest::addColumn<QString>("Panel");
  QTest::newRow("OriginalBmp") << QStringLiteral("OrgBmpDspCbx") << QStringLiteral("OrgImgPnl");
  QTest::newRow("TileBmp") << QStringLiteral("TileBmpDspCbx") << QStringLiteral("TilePnl");
}

void TMainFmTest::checkBoxesHideAndShowPanels() {
  QFETCH(QString, Box);
  QFETCH(QString, Panel);
  auto Window = NewWindow();
  QVERIFY(Window);
  auto* Check = Window->findChild<QCheckBox*>(Box);
  auto* Frame = Window->findChild<QWidget*>(Panel);
  QVERIFY(Check && Frame);
  QVERIFY(Check->isChecked() && Frame->isVisible());
  // Moved away from its place in the form, so the last check shows that the panel comes back where
  // it was left, not where it started.
  Frame->move(222, 111);
  QTest::mouseClick(Check, Qt::LeftButton, {}, Check->rect().center());
  QVERIFY(!Check->isChecked());
  QVERIFY(!Frame->isVisible());
  QTest::mouseClick(Check, Qt::LeftButton, {}, Check->rect().center());
  QVERIFY(Frame->isVisible());
  QCOMPARE(Frame->pos(), QPoint(222, 111));
}

void TMainFmTest::formLayout() {
  auto Window = NewWindow();
  QVERIFY(Window);
  QTreeWidget* Lv = List(*Window);
  const QStringList Headers{QStringLiteral("角度"), QStringLiteral("幅  "), QStringLiteral("高さ"),
                            QStringLiteral("面積"), QStringLiteral("ID")};
  // Four widths for five columns: the fifth, the ID, is hidden and has no visible width to check.
  const int Widths[] = {50, 44, 44, 44};
  const Qt::Alignment Alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignLeft};
  QCOMPARE(Lv->columnCount(), 5);
  for (int Column = 0; Column < 5; ++Column) {
    QCOMPARE(Lv->headerItem()->text(Column), Headers[Column]);
    // Masked to the horizontal part, since an alignment may also carry vertical flags.
    QCOMPARE(Qt::Alignment(Lv->headerItem()->textAlignment(Column)) & Qt::AlignHorizontal_Mask,
             Alignments[Column]);
    if (Column < 4) QCOMPARE(Lv->columnWidth(Column), Widths[Column]);
  }
  QVERIFY(Lv->isColumnHidden(4));

  // The list keeps to the right edge and the toolbar to the top as the
  // window is resized.
  Window->resize(900, 600);
  // Retried, because a resize takes effect through events. The list keeps its 205 pixels at the
  // right, so x is 695, and fills the 568 pixels below the 32 of the toolbar.
  QTRY_COMPARE(Lv->geometry(), QRect(900 - 205, 32, 205, 600 - 32));
  QCOMPARE(Window->Form->Panel1->geometry(), QRect(0, 0, 900, 32));

  // The hints name the keys.
  QCOMPARE(Window->Form->ExitBtn->toolTip(), QStringLiteral("Exit (Ctrl+Q)"));
  QCOMPARE(Window->Form->OpenBtn->toolTip(), QStringLiteral("BitMap File Read (Ctrl+O)"));
  QCOMPARE(Window->Form->SaveBtn->toolTip(), QStringLiteral("BitMap File Write (Ctrl+S)"));
  QCOMPARE(Window->Form->HelpBtn->toolTip(), QStringLiteral("Help (F1)"));

  // Tab order among the controls that take focus.
  const QStringList Expected{QStringLiteral("TileTypeLv"), QStringLiteral("ExitBtn"),      QStringLiteral("OpenBtn"),
                             QStringLiteral("HelpBtn"),    QStringLiteral("SaveBtn"),      QStringLiteral("OrgBmpDspCbx"),
                             QStringLiteral("TileBmpDspCbx")};
  QStringList Order;
  QWidget* Widget = Lv;
  // The focus chain is a ring, so the walk from the list ends when it is back there. Widgets not
  // in Expected, such as the window and its panels, are passed over.
  do {
    if (Expected.contains(Widget->objectName())) Order << Widget->objectName();
    Widget = Widget->nextInFocusChain();
  } while (Widget != Lv);
  QCOMPARE(Order, Expected);

  // The Help button waits for its dialog.
  QVERIFY(!Window->Form->HelpBtn->isEnabled());
  QDialog Help;
  Window->SetHelpDialog(&Help);
  QVERIFY(Window->Form->HelpBtn->isEnabled());
  bool Shown = false;
  // Set before the click, which does not return until the dialog closes: it fires inside the
  // dialog's event loop, notes that Help is up, and closes it. Help as the context drops the call
  // if the dialog is gone by then.
  QTimer::singleShot(50, &Help, [&] {
    Shown = Help.isVisible() && QApplication::activeModalWidget() == &Help;
    Help.reject();
  });
  Window->Form->HelpBtn->click();
  QVERIFY(Shown);
}

// Creates the QApplication that the widgets need and then runs the slots of the class.
QTEST_MAIN(TMainFmTest)
#include "MainFmTest.moc"
