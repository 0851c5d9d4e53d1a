/*
 * Carries out a window test's steps and compares the results with colours that can be computed
 * from pixel positions. Prepare has to succeed first, because it writes the picture file that
 * WindowWithTile, PictureBuffer and PictureMeta load. WindowWithTile then chains the basic steps:
 * make a window, open the picture, find the row, click it and wait for the drawing. Commands that
 * block in a modal dialog are run under a timer that answers the dialog from inside its own event
 * loop. The mismatch checks return text, empty on success, so that a failing test prints what
 * differed.
 */
#include "tests/ui/MainFmDriver.h"

#include <cstdlib>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QTreeWidget>

#include "geometry/TileRenderer.h"
#include "geometry/TileTypeList.h"
#include "picture/ImageView.h"
#include "picture/PictureFile.h"
#include "ui/PixelView.h"

namespace skewpave {

namespace {

// Size of the 18.4° tile: the size checks rely on it, and it is the step from one background copy
// to the next.
const QSize TileSize(190, 63);

// A pixel of the 18.4° tile that the picture's colouring pins down, and a
// copy of the tile on the window's background (in whole tiles across and
// down) where nothing covers that pixel.
struct TKnownPixel {
  QPoint InTile;
  QPoint InPicture;
  // Counted in tiles, not pixels: {2, 6} puts the copy's corner at (2 × 190, 6 × 63) = (380, 378).
  QPoint Copy;
};

const TKnownPixel KnownPixels[] = {
    {{0, 0}, {0, 0}, {2, 6}},
    {{100, 30}, {5, 0}, {1, 1}},
    {{189, 62}, {80, 59}, {1, 2}},
    {{10, 50}, {94, 51}, {2, 3}},
};

// Tolerance applies to each colour channel alone, so at 2 a blue of 0x5A accepts 0x58 to 0x5C.
// Alpha gets no tolerance and must be 255.
bool Near(QRgb Actual, QRgb Expected, int Tolerance) {
  return std::abs(qRed(Actual) - qRed(Expected)) <= Tolerance &&
         std::abs(qGreen(Actual) - qGreen(Expected)) <= Tolerance &&
         std::abs(qBlue(Actual) - qBlue(Expected)) <= Tolerance && qAlpha(Actual) == 255;
}

QString PointText(QPoint Point) { return QStringLiteral("(%1, %2)").arg(Point.x()).arg(Point.y()); }

// What differs at the known pixel shown at At in Image.
QString PixelMismatch(const QImage& Image, QPoint At, const TKnownPixel& Known, int Tolerance) {
  // Picture pixel (80, 59), for example, is expected as #ff503b5a: 80 is 0x50 and 59 is 0x3b.
  const QRgb Expected = TMainFmDriver::PictureColour(Known.InPicture.x(), Known.InPicture.y());
  const QRgb Actual = Image.pixel(At);
  if (Near(Actual, Expected, Tolerance)) return {};
  return QStringLiteral("pixel %1 is #%2, not picture pixel %3, #%4\n")
      .arg(PointText(At))
      .arg(Actual, 8, 16, QLatin1Char('0'))
      .arg(PointText(Known.InPicture))
      .arg(Expected, 8, 16, QLatin1Char('0'));
}

}  // namespace

bool TMainFmDriver::Prepare() {
  // Platform dialogs cannot be driven from a test.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  if (!Dir.isValid()) return false;
  // Both coordinates stay below 256, so each fits a channel and every pixel has a colour of its
  // own; a wrong colour therefore tells which picture pixel was used. BMP keeps these colours
  // exactly, which comparisons at tolerance 0 need.
  PictureImage = QImage(100, 60, QImage::Format_RGB32);
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 100; ++X) PictureImage.setPixel(X, Y, PictureColour(X, Y));
  PictureFile = Dir.filePath(QStringLiteral("picture.bmp"));
  return PictureImage.save(PictureFile, "BMP");
}

std::unique_ptr<TMainFm> TMainFmDriver::NewWindow() {
  auto Window = std::make_unique<TMainFm>();
  Window->show();
  if (!QTest::qWaitForWindowExposed(Window.get())) return nullptr;
  Window->activateWindow();
  if (!QTest::qWaitForWindowActive(Window.get())) return nullptr;
  return Window;
}

std::unique_ptr<TMainFm> TMainFmDriver::WindowWithTile() const {
  auto Window = NewWindow();
  if (!Window || !Window->OpenPicture(PictureFile)) return nullptr;
  QTreeWidgetItem* Row = RowWithCaption(*Window, Caption184());
  if (!Row) return nullptr;
  ClickRow(*Window, Row);
  // ClickRow reports no failure, so the panel's size is what shows whether the expected tile
  // arrived.
  if (Part(*Window, "TilePbx")->size() != TileSize) return nullptr;
  return Window;
}

QTreeWidget* TMainFmDriver::List(const TMainFm& Window) { return Part<QTreeWidget>(Window, "TileTypeLv"); }

QStringList TMainFmDriver::ColumnTexts(const QTreeWidget* List, int Column) {
  QStringList Texts;
  for (int Row = 0; Row < List->topLevelItemCount(); ++Row) Texts << List->topLevelItem(Row)->text(Column);
  return Texts;
}

QTreeWidgetItem* TMainFmDriver::RowWithCaption(const TMainFm& Window, const QString& Caption) {
  const QList<QTreeWidgetItem*> Found = List(Window)->findItems(Caption, Qt::MatchExactly, 0);
  // Two rows with the same caption also give nullptr, so a test cannot click an ambiguous one. The
  // match is exact, so the leading space of " 18.4" counts.
  return Found.size() == 1 ? Found.first() : nullptr;
}

void TMainFmDriver::ClickRow(const TMainFm& Window, QTreeWidgetItem* Row) {
  QTreeWidget* Lv = List(Window);
  // The row must be scrolled into view first: its rectangle is in viewport coordinates, and a
  // click at a row outside the viewport would miss it.
  Lv->scrollToItem(Row);
  QTest::mouseClick(Lv->viewport(), Qt::LeftButton, {}, Lv->visualItemRect(Row).center());
  WaitUntilDrawn(Window);
}

bool TMainFmDriver::WaitUntilOpened(const TMainFm& Window) {
  // qWaitFor processes events while it polls, so work that finishes through the event loop can
  // complete. It returns true at once if nothing is being opened, so the opening must have begun
  // before this call.
  return QTest::qWaitFor([&] { return !Window.Opening(); }, 60000);
}

bool TMainFmDriver::WaitUntilDrawn(const TMainFm& Window) {
  return QTest::qWaitFor([&] { return !Window.Drawing(); }, 60000);
}

void TMainFmDriver::ClickHeader(const TMainFm& Window, int Column) {
  QHeaderView* Header = List(Window)->header();
  // The middle of the section keeps the click away from the edges, where a header takes the mouse
  // for resizing. A section at 100 that is 60 wide is clicked at x 130.
  const QPoint Middle(Header->sectionViewportPosition(Column) + Header->sectionSize(Column) / 2, Header->height() / 2);
  QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, Middle);
}

TTileType TMainFmDriver::ListedType(int Width, int Height, const QString& Caption) {
  TTileTypeList List;
  List.MakeTileTypes(Width, Height);
  // The first entry with the caption wins, unlike RowWithCaption, which refuses duplicates.
  for (const TTileTypeEntry& Entry : List.All())
    if (QString::fromStdString(Entry.AngleCaption) == Caption) return Entry.Type;
  return {};
}

void TMainFmDriver::Find(const TMainFm& Window, const QString& Angle) {
  auto* Field = Part<QLineEdit>(Window, "AngleEdt");
  Field->setFocus();
  Field->clear();
  // Keys for ASCII; anything else (a degree sign, 度, full-width digits)
  // arrives as an input method commits it.
  for (const QChar Char : Angle) {
    // For "18.4°" this makes four key clicks and one commit. The loop takes one UTF-16 unit at a
    // time, so Angle must not hold characters that need a surrogate pair.
    if (Char.unicode() < 0x80) {
      QTest::keyClick(Field, Char.toLatin1());
    } else {
      QInputMethodEvent Commit;
      Commit.setCommitString(Char);
      // sendEvent delivers at once and does not take ownership, so the event can live on the stack
      // and the characters keep their order.
      QApplication::sendEvent(Field, &Commit);
    }
  }
  QTest::keyClick(Field, Qt::Key_Return);
}

QTreeWidget* TMainFmDriver::FoundList(const TMainFm& Window) { return Part<QTreeWidget>(Window, "FindLv"); }

QList<QTreeWidgetItem*> TMainFmDriver::MarkedRows(const QTreeWidget* List) {
  QList<QTreeWidgetItem*> Marked;
  for (int Row = 0; Row < List->topLevelItemCount(); ++Row) {
    QTreeWidgetItem* Item = List->topLevelItem(Row);
    int Bold = 0;
    for (int Column = 0; Column < List->columnCount(); ++Column) Bold += Item->font(Column).bold();
    // Each bold column adds one, so a row with only some of its cells in bold is not counted as
    // marked.
    if (Bold == List->columnCount()) Marked << Item;
  }
  return Marked;
}

TMainFmDriver::TShown TMainFmDriver::AnsweringMessages(const std::function<void()>& Action) {
  TShown Shown;
  QTimer Timer;
  Timer.setInterval(10);
  // A message box blocks Action in a nested event loop, where this timer still fires. The slot
  // holds a reference to Shown, which is sound because Timer is destroyed before Shown goes out of
  // use.
  QObject::connect(&Timer, &QTimer::timeout, [&Shown] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++Shown.Count;
      Shown.Text = Box->text();
      // Read before the box is closed, since Action goes on once done() ends the box's loop and
      // may then change the cursor.
      Shown.CursorStillBusy = QApplication::overrideCursor() != nullptr;
      Box->done(QMessageBox::Ok);
    }
  });
  Timer.start();
  Action();
  return Shown;
}

QString TMainFmDriver::WarningMismatch(const TShown& Shown, const QString& Reason) {
  // The count comes first, so a command that showed nothing is reported as 0 message boxes and not
  // as a wrong text.
  if (Shown.Count != 1) return QStringLiteral("%1 message boxes, the last saying: %2").arg(Shown.Count).arg(Shown.Text);
  if (!Shown.Text.contains(Reason))
    return QStringLiteral("the message does not say \"%1\": %2").arg(Reason, Shown.Text);
  if (Shown.CursorStillBusy) return QStringLiteral("the wait cursor was still set under the message");
  return {};
}

void TMainFmDriver::ChoosingInFileDialog(const QString& FileName, TFileDialogSeen& Seen,
                                         const std::function<void()>& Action, const QString& Filter) {
  QTimer Timer;
  Timer.setInterval(10);
  int Tries = 0;
  QObject::connect(&Timer, &QTimer::timeout, [&] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!Dialog) return;
    // What the dialog offers is noted before the selection below changes it.
    Seen.Filters = Dialog->nameFilters();
    Seen.Selected = Dialog->selectedNameFilter();
    Seen.Folder = Dialog->directory().absolutePath();
    Seen.Offered = Dialog->selectedFiles();
    // With a name given, the 301st tick that finds the dialog still open cancels it, after about 3
    // seconds at 10 ms a tick. Otherwise Action would never return.
    if (FileName.isEmpty() || ++Tries > 300) {
      Dialog->reject();
    } else {
      // A focused name field would keep what the user typed.
      if (QWidget* Focused = Dialog->focusWidget()) Focused->clearFocus();
      if (!Filter.isEmpty()) Dialog->selectNameFilter(Filter);
      Dialog->selectFile(FileName);
      // QFileDialog declares accept() protected, while QDialog's is public; the call is virtual,
      // so the file dialog's own version still runs. If it leaves the dialog open, the next tick
      // tries again.
      static_cast<QDialog*>(Dialog)->accept();
    }
  });
  Timer.start();
  Action();
}

QImage TMainFmDriver::CopiedTile(TMainFm& Window) {
  bool Copied = false;
  // A failed copy may bring up a message box, which would block the test if nobody answered it.
  AnsweringMessages([&] { Copied = Window.CopyTile(); });
  if (!Copied) return {};
  return ClipboardTile();
}

QImage TMainFmDriver::ClipboardTile() {
  const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
  // The list of formats must be exactly this one, so an extra format beside the PNG also gives a
  // null image.
  if (!Data || Data->formats() != QStringList{QStringLiteral("image/png")}) return {};
  return QImage::fromData(Data->data(QStringLiteral("image/png")), "PNG").convertToFormat(QImage::Format_ARGB32);
}

QString TMainFmDriver::Tile184Mismatch(const QImage& Tile, int Tolerance) {
  // Checked first because the known pixels reach (189, 62), which a smaller tile would not
  // contain.
  if (Tile.size() != TileSize)
    return QStringLiteral("the tile is %1 × %2, not 190 × 63").arg(Tile.width()).arg(Tile.height());
  QString Mismatch;
  for (const TKnownPixel& Known : KnownPixels) Mismatch += PixelMismatch(Tile, Known.InTile, Known, Tolerance);
  return Mismatch;
}

TPictureMeta TMainFmDriver::PictureMeta() const {
  TPixelBuffer Picture;
  TPictureMeta Meta;
  QString Error, Warning;
  // A picture that does not load ends the test program, since no comparison after it would mean
  // anything.
  if (!TPictureFile::Load(QFile::encodeName(PictureFile), Picture, Error, Warning, Meta))
    qFatal("%s", qPrintable(Error));
  return Meta;
}

TPixelBuffer TMainFmDriver::PictureBuffer() const {
  TPixelBuffer Buffer;
  QString Error;
  if (!TPictureFile::Load(PictureFile, Buffer, Error)) qFatal("%s", qPrintable(Error));
  return Buffer;
}

QImage TMainFmDriver::Rendered(const TTileType& Type, TMapKind Kind) const {
  const TPixelBuffer Picture = PictureBuffer();
  TPixelBuffer Tile;
  // Rendered directly, without a window, so the expected image does not depend on what a window
  // drew.
  TTileRenderer(Type, Picture, Kind).Render(Tile);
  // A copy: the view shares the buffer, which goes with this scope.
  return ImageView(Tile).copy();
}

QImage TMainFmDriver::ShownTile(const TMainFm& Window) {
  return Part<TPixelView>(Window, "TilePbx")->Image().convertToFormat(QImage::Format_ARGB32);
}

QRect TMainFmDriver::FreeArea(const TMainFm& Window) {
  // QRect's bottom() is the last row inside, hence the 1: a 32-pixel toolbar at y 0 has its bottom
  // at 31, and the free area starts at 32.
  const int Top = Part(Window, "Panel1")->geometry().bottom() + 1;
  return QRect(0, Top, List(Window)->x(), Part(Window, "StatusLbl")->y() - Top);
}

QString TMainFmDriver::BackgroundMismatch(TMainFm& Window, const QImage& Tile, int Magnify) {
  const QImage Client = Window.grab().toImage();
  int Checked = 0;
  for (int Y = 0; Y < Client.height(); ++Y)
    for (int X = 0; X < Client.width(); ++X) {
      if (Window.childAt(X, Y)) continue;
      ++Checked;
      // Magnification is undone before wrapping: at Magnify 2 with a tile 190 wide, x 385 becomes
      // 192 and then tile column 2. Tile must not be empty, or the remainder would divide by zero.
      const QPoint InTile(X / Magnify % Tile.width(), Y / Magnify % Tile.height());
      const QRgb Expected = Tile.pixel(InTile);
      if (Client.pixel(X, Y) != Expected)
        return QStringLiteral("background pixel %1 is #%2, not tile pixel %3, #%4")
            .arg(PointText(QPoint(X, Y)))
            .arg(Client.pixel(X, Y), 8, 16, QLatin1Char('0'))
            .arg(PointText(InTile))
            .arg(Expected, 8, 16, QLatin1Char('0'));
    }
  // With no uncovered pixel nothing was compared, so that counts as a mismatch and not as a pass.
  return Checked > 0 ? QString() : QStringLiteral("the background is covered everywhere");
}

QString TMainFmDriver::Tile184Mismatch(TMainFm& Window) {
  const QImage Client = Window.grab().toImage();
  QString Mismatch;
  for (const TKnownPixel& Known : KnownPixels) {
    // The pixel (100, 30) in copy (1, 1) is looked for at (100 + 190, 30 + 63) = (290, 93).
    const QPoint At = Known.InTile + QPoint(Known.Copy.x() * TileSize.width(), Known.Copy.y() * TileSize.height());
    // The bounds are tested before the pixel is read, because a small window may not reach the
    // chosen copy. Each problem is added to the text, so one run reports all the known pixels.
    if (!Client.rect().contains(At))
      Mismatch += QStringLiteral("pixel %1 is outside the window\n").arg(PointText(At));
    else if (Window.childAt(At))
      Mismatch += QStringLiteral("pixel %1 is covered\n").arg(PointText(At));
    else
      Mismatch += PixelMismatch(Client, At, Known, 0);
  }
  return Mismatch;
}

}  // namespace skewpave
