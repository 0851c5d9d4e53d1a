#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <optional>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include "geometry/RenderTile.h"
#include "geometry/TileTypeList.h"
#include "picture/ImageView.h"
#include "picture/PictureFile.h"
#include "decode/PictureFormat.h"
#include "tests/support/TestPictures.h"
#include "tests/ui/MainFmDriver.h"
#include "ui/SkewpaveMainFm.h"

namespace skewpave {

namespace {

using TDriver = TMainFmDriver;

void ClickButton(const TMainFm& Window, const char* Name) { TDriver::Part<QAbstractButton>(Window, Name)->click(); }

}  // namespace

class TMainFmFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(Driver.Prepare()); }
  void failedOpenChangesNothing_data();
  void failedOpenChangesNothing();
  void openingLeavesTheWindowAtWork();
  void recentPicturesAreOffered();
  void saveWritesTileAsBmp();
  void failedSaveChangesNothing_data();
  void failedSaveChangesNothing();
  void diskFullSaveKeepsOldFile();
  void formatsRefuseWhatTheyCannotHold();
  void dialogsOfferFormats();
  void noToReplaceReturnsToTheDialog();
  void saveOffersAFolderAndName();
  void statusLineSaysWhatHappened();
  void dropOpensFile_data();
  void dropOpensFile();
  void copyPutsTileOnClipboard();

 private:
  // Owns the temporary folder, so the files in it last as long as the test object.
  TMainFmDriver Driver;
};

void TMainFmFilesTest::failedOpenChangesNothing_data() {
  QTest::addColumn<QString>("Name");
  QTest::addColumn<QByteArray>("Content");  // empty: no such file
  QTest::newRow("not a BMP") << QStringLiteral("text.bmp") << QByteArray("this is not a bitmap\n");
  QTest::newRow("not a PNG") << QStringLiteral("text.png") << QByteArray("this is not a PNG picture\n");
  QTest::newRow("no picture extension") << QStringLiteral("notes.txt") << QByteArray("just some notes\n");
  // The length is given because the content holds zero bytes: without it the array would end after
  // three bytes instead of six. Six bytes are also fewer than a BMP file header needs.
  QTest::newRow("truncated BMP") << QStringLiteral("short.bmp") << QByteArray("BM\x36\x00\x00\x00", 6);
  QTest::newRow("missing") << QStringLiteral("missing.bmp") << QByteArray();
}

void TMainFmFilesTest::failedOpenChangesNothing() {
  QFETCH(QString, Name);
  QFETCH(QByteArray, Content);
  const QString FileName = Driver.FilePath(Name);
  // The "missing" row has no content and writes no file, so its name leads nowhere.
  if (!Content.isEmpty()) {
    // The file is closed at the end of this block, so its content is on disk before the window
    // tries to read it.
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(Content);
  }
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  // The title, the rows and the tile recorded here are what the failed open must leave alone.
  const QString Caption = Window->windowTitle();
  const QStringList Rows = TDriver::ColumnTexts(TDriver::List(*Window), 4);
  const QImage Tile = TDriver::CopiedTile(*Window);
  QVERIFY(!Tile.isNull());

  // Starts as true so that only a false returned by OpenPicture passes the check below.
  bool Opened = true;
  const TDriver::TShown Shown = TDriver::AnsweringMessages([&] { Opened = Window->OpenPicture(FileName); });
  QVERIFY(!Opened);
  // The message has to name the file that could not be opened.
  const QString Told = TDriver::WarningMismatch(Shown, Name);
  QVERIFY2(Told.isEmpty(), qPrintable(Told));
  QCOMPARE(Window->windowTitle(), Caption);
  QCOMPARE(TDriver::ColumnTexts(TDriver::List(*Window), 4), Rows);
  QWidget* Picture = TDriver::Part(*Window, "OrgImg");
  QCOMPARE(Picture->size(), QSize(100, 60));
  // Pixel (37, 21) has a colour no other picture pixel has, so the picture shown is still the old
  // one, in its old place.
  QCOMPARE(Picture->grab().toImage().pixel(37, 21), TDriver::PictureColour(37, 21));
  QCOMPARE(TDriver::Part(*Window, "OrgImgPnl")->size(), QSize(108, 68));
  // This copies afresh, so it tests the tile the window still holds, not what the clipboard kept
  // from the first copy.
  QCOMPARE(TDriver::CopiedTile(*Window), Tile);

  // The window works as before: the next open succeeds.
  QCOMPARE(TDriver::AnsweringMessages([&] { Opened = Window->OpenPicture(Driver.PictureName()); }).Count, 0);
  // Opened was false after the failed open, so the second call must have set it.
  QVERIFY(Opened);
  // A 100 × 60 picture gives 132 rows; the other tests use the same number as the sign of an
  // opened picture.
  QCOMPARE(TDriver::List(*Window)->topLevelItemCount(), 132);
}

// A picture opens on a thread of its own: until it has, the window shows
// the picture before under the busy cursor, and keys for the list wait
// for the new rows they are meant for; a picture opened meanwhile
// replaces it, and the one abandoned never opens.
void TMainFmFilesTest::openingLeavesTheWindowAtWork() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  const QString Caption = Window->windowTitle();
  QImage Large(3000, 2000, QImage::Format_RGB32);
  Large.fill(Qt::darkGreen);
  const QString LargeName = Driver.FilePath(QStringLiteral("large.bmp"));
  QVERIFY(Large.save(LargeName, "BMP"));
  QImage Small(30, 20, QImage::Format_RGB32);
  Small.fill(Qt::darkCyan);
  const QString SmallName = Driver.FilePath(QStringLiteral("small.bmp"));
  QVERIFY(Small.save(SmallName, "BMP"));

  std::optional<bool> LargeOpened, SmallOpened;
  Window->StartOpening(QFile::encodeName(LargeName), [&](bool Ok) { LargeOpened = Ok; });
  QVERIFY(Window->Opening());
  QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor);
  QTreeWidget* Lv = TDriver::List(*Window);
  QCOMPARE(Lv->topLevelItemCount(), 132);
  const QTreeWidgetItem* Current = Lv->currentItem();
  for (const Qt::Key Key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) QTest::keyClick(Lv, Key);
  QCOMPARE(Lv->currentItem(), Current);
  QCOMPARE(Window->windowTitle(), Caption);

  Window->StartOpening(QFile::encodeName(SmallName), [&](bool Ok) { SmallOpened = Ok; });
  QCOMPARE(LargeOpened, std::optional<bool>(false));
  QCOMPARE(TDriver::AnsweringMessages([&] { QVERIFY(TDriver::WaitUntilOpened(*Window)); }).Count, 0);
  QCOMPARE(SmallOpened, std::optional<bool>(true));
  QCOMPARE(TDriver::Part(*Window, "OrgImg")->size(), QSize(30, 20));
  QVERIFY(TDriver::Part<QLabel>(*Window, "StatusLbl")->text().startsWith(QStringLiteral("small.bmp")));
  // The keys moved down two of the new rows and chose that one.
  QVERIFY(Lv->topLevelItemCount() > 2);
  QCOMPARE(Lv->currentItem(), Lv->topLevelItem(2));
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  const QString Third = QStringLiteral("幅：%1  高さ：%2").arg(Lv->topLevelItem(2)->text(1), Lv->topLevelItem(2)->text(2));
  QVERIFY2(Window->windowTitle().contains(Third), qPrintable(Window->windowTitle()));
  QVERIFY(!QApplication::overrideCursor());
}

void TMainFmFilesTest::recentPicturesAreOffered() {
  QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Skewpave"), QStringLiteral("Skewpave"))
      .clear();
  QTemporaryDir Other;
  QImage Small(30, 20, QImage::Format_RGB32);
  Small.fill(Qt::darkCyan);
  const QString SmallName = Other.filePath(QStringLiteral("a&b.bmp"));
  QVERIFY(Small.save(SmallName, "BMP"));
  const auto Entries = [](const TMainFm& Window) {
    auto* Menu = TDriver::Part<QMenu>(Window, "RecentMenu");
    TDriver::Part<QToolButton>(Window, "OpenBtn")->menu()->aboutToShow();
    QStringList Texts;
    for (const QAction* Entry : Menu->actions()) Texts << (Entry->isEnabled() ? Entry->text() : QStringLiteral("-"));
    return Texts;
  };
  {
    auto Window = TDriver::NewWindow();
    QVERIFY(Window);
    QCOMPARE(Entries(*Window), QStringList{QStringLiteral("-")});
    QVERIFY(Window->OpenPicture(Driver.PictureName()));
    QVERIFY(Window->OpenPicture(SmallName));
    QCOMPARE(Entries(*Window), (QStringList{QStringLiteral("&1  a&&b.bmp"), QStringLiteral("&2  picture.bmp")}));
  }
  // The next run offers the same, and its entries open their pictures.
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QCOMPARE(Entries(*Window), (QStringList{QStringLiteral("&1  a&&b.bmp"), QStringLiteral("&2  picture.bmp")}));
  auto* Menu = TDriver::Part<QMenu>(*Window, "RecentMenu");
  QCOMPARE(Menu->actions()[1]->toolTip(), Driver.PictureName());
  Menu->actions()[1]->trigger();
  QVERIFY(TDriver::WaitUntilOpened(*Window));
  QCOMPARE(TDriver::List(*Window)->topLevelItemCount(), 132);
  QCOMPARE(Entries(*Window), (QStringList{QStringLiteral("&1  picture.bmp"), QStringLiteral("&2  a&&b.bmp")}));
  TDriver::TFileDialogSeen Seen;
  TDriver::ChoosingInFileDialog(QString(), Seen, [&] { ClickButton(*Window, "OpenBtn"); });
  QCOMPARE(Seen.Folder, QFileInfo(Driver.PictureName()).absolutePath());

  // A picture gone since is said to be, and no longer offered.
  QVERIFY(QFile::remove(SmallName));
  Entries(*Window);
  const TDriver::TShown Shown = TDriver::AnsweringMessages([&] {
    Menu->actions()[1]->trigger();
    QVERIFY(TDriver::WaitUntilOpened(*Window));
  });
  QCOMPARE(Shown.Count, 1);
  QCOMPARE(Entries(*Window), QStringList{QStringLiteral("&1  picture.bmp")});
}

void TMainFmFilesTest::saveWritesTileAsBmp() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  const QString FileName = Driver.FilePath(QStringLiteral("tile.bmp"));
  // With the name free beforehand, a file found there afterwards can only come from this save.
  QFile::remove(FileName);
  bool Saved = false;
  QCOMPARE(TDriver::AnsweringMessages([&] { Saved = Window->SaveTile(FileName); }).Count, 0);
  QVERIFY(Saved);
  QImage Written;
  QVERIFY(Written.load(FileName, "BMP"));
  // BMP keeps colours exactly, so the default tolerance of 0 applies.
  const QString Mismatch = TDriver::Tile184Mismatch(Written);
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));
}

void TMainFmFilesTest::failedSaveChangesNothing_data() {
  QTest::addColumn<bool>("WithTile");
  QTest::addColumn<QString>("Target");
  QTest::addColumn<QString>("Expected");
  // Expected is the text the message must hold: the reason when there is no tile, the file's name
  // when the path cannot be written.
  QTest::newRow("no tile yet") << false << QStringLiteral("untouched.bmp") << QStringLiteral("no tile");
  QTest::newRow("missing folder") << true << QStringLiteral("no-such-folder/tile.bmp") << QStringLiteral("tile.bmp");
  // existing.bmp is an ordinary file, so no file can be created beneath it, whatever the user's
  // permissions.
  QTest::newRow("file as folder") << true << QStringLiteral("existing.bmp/tile.bmp") << QStringLiteral("tile.bmp");
}

void TMainFmFilesTest::failedSaveChangesNothing() {
  QFETCH(bool, WithTile);
  QFETCH(QString, Target);
  QFETCH(QString, Expected);
  const QString Existing = Driver.FilePath(QStringLiteral("existing.bmp"));
  const QByteArray Before("an existing file that must survive");
  {
    QFile File(Existing);
    QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Before);
  }
  const QString FileName = Driver.FilePath(Target);
  // Clears a leftover, so that the later check for absence is about this save.
  QFile::remove(FileName);
  // A window from NewWindow has no picture opened and so no tile, which is the state the first row
  // needs.
  auto Window = WithTile ? Driver.WindowWithTile() : TDriver::NewWindow();
  QVERIFY(Window);
  const QString Caption = Window->windowTitle();

  bool Saved = true;
  const TDriver::TShown Shown = TDriver::AnsweringMessages([&] { Saved = Window->SaveTile(FileName); });
  QVERIFY(!Saved);
  const QString Told = TDriver::WarningMismatch(Shown, Expected);
  QVERIFY2(Told.isEmpty(), qPrintable(Told));
  QVERIFY(!QFile::exists(FileName));
  QFile File(Existing);
  QVERIFY(File.open(QIODevice::ReadOnly));
  // In the "file as folder" row this shows that the file in the way was neither replaced nor
  // emptied.
  QCOMPARE(File.readAll(), Before);
  QCOMPARE(Window->windowTitle(), Caption);

  // The button is off until there is a tile: it asks for no name.
  if (!WithTile) {
    QVERIFY(!TDriver::Part(*Window, "SaveBtn")->isEnabled());
    // Nothing answers a file dialog here, so a button that did open one would leave the test
    // waiting.
    QCOMPARE(TDriver::AnsweringMessages([&] { ClickButton(*Window, "SaveBtn"); }).Count, 0);
  }
}

// The file size limit stands in for a full disk: the write fails part way
// through, the user is told the system's reason, and the existing file and
// its folder are as they were.
void TMainFmFilesTest::diskFullSaveKeepsOldFile() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  // A folder of its own, so that the listing at the end shows just what this save left behind.
  QTemporaryDir Folder;
  const QString FileName = Folder.filePath(QStringLiteral("tile.bmp"));
  // Written before the limit is set, since 50000 bytes would themselves exceed it.
  const QByteArray Before(50000, 'x');
  {
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(Before);
  }
  rlimit Old{};
  QCOMPARE(getrlimit(RLIMIT_FSIZE, &Old), 0);
  // Only the soft limit is lowered. With the hard limit kept, the process may raise the soft one
  // again afterwards. Uncompressed, even one byte a pixel makes the tile 190 × 63 = 11970 bytes,
  // which is over 10000.
  const rlimit Small{10000, Old.rlim_max};
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which the
  // program can report; it must therefore be ignored before the limit takes effect.
  const auto OldSignal = signal(SIGXFSZ, SIG_IGN);
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &Small), 0);
  bool Saved = true;
  const TDriver::TShown Shown = TDriver::AnsweringMessages([&] { Saved = Window->SaveTile(FileName); });
  // Restored before the checks, because a failing QVERIFY returns at once and would leave the
  // limit in force for the tests that follow.
  setrlimit(RLIMIT_FSIZE, &Old);
  signal(SIGXFSZ, OldSignal);

  QVERIFY(!Saved);
  const QString Told = TDriver::WarningMismatch(Shown, QStringLiteral("tile.bmp: cannot write: "));
  QVERIFY2(Told.isEmpty(), qPrintable(Told));
  // The message must carry the system's own words for EFBIG, in the current locale's encoding.
  QVERIFY2(Shown.Text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(Shown.Text));
  QFile File(FileName);
  QVERIFY(File.open(QIODevice::ReadOnly));
  QCOMPARE(File.readAll(), Before);
  // Hidden files are listed too, so a temporary file left beside the target would be noticed
  // whatever its name.
  QCOMPARE(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tile.bmp")});
}

// Opening starts with every readable picture and offers BMP and each
// format the installed Qt reads on its own; saving offers BMP (chosen
// first) and PNG. The chosen type decides the format of a name without
// an extension, which then gets the type's.
// A tile its format cannot hold is refused with the format's reason
// before anything is written: JPEG holds no transparency.
void TMainFmFilesTest::formatsRefuseWhatTheyCannotHold() {
  QImage Translucent(60, 40, QImage::Format_ARGB32);
  Translucent.fill(QColor(200, 40, 90, 128));
  const QString Picture = Driver.FilePath(QStringLiteral("translucent.png"));
  QVERIFY(Translucent.save(Picture, "PNG"));
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QVERIFY(Window->OpenPicture(Picture));
  QVERIFY(TDriver::WaitUntilOpened(*Window));
  QVERIFY(TDriver::List(*Window)->topLevelItemCount() > 0);
  TDriver::ClickRow(*Window, TDriver::List(*Window)->topLevelItem(0));
  const QString Jpeg = Driver.FilePath(QStringLiteral("translucent.jpg"));
  QFile::remove(Jpeg);
  bool Saved = true;
  const TDriver::TShown Shown = TDriver::AnsweringMessages([&] { Saved = Window->SaveTile(Jpeg); });
  QVERIFY(!Saved);
  const QString Told =
      TDriver::WarningMismatch(Shown, QStringLiteral("JPEG holds no transparency: save as PNG, TIFF or WebP"));
  QVERIFY2(Told.isEmpty(), qPrintable(Told));
  QVERIFY(!QFile::exists(Jpeg));
  // The same tile as WebP keeps its alpha.
  const QString Webp = Driver.FilePath(QStringLiteral("translucent.webp"));
  QVERIFY(Window->SaveTile(Webp));
  QFile File(Webp);
  QVERIFY(File.open(QIODevice::ReadOnly));
  QCOMPARE(File.read(4), QByteArray("RIFF"));
}

void TMainFmFilesTest::dialogsOfferFormats() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  const QString Bmp = QStringLiteral("BMPファイル (*.bmp)");
  const QString Png = QStringLiteral("PNGファイル (*.png)");
  const QString Tiff = QStringLiteral("TIFFファイル (*.tif *.tiff)");
  const QString Webp = QStringLiteral("WebPファイル (*.webp)");
  const QString Jpeg = QStringLiteral("JPEGファイル (*.jpeg *.jpg)");
  const auto ClickOpen = [&] { ClickButton(*Window, "OpenBtn"); };
  const auto ClickSave = [&] { ClickButton(*Window, "SaveBtn"); };

  TDriver::TFileDialogSeen Seen;
  TDriver::ChoosingInFileDialog(QString(), Seen, ClickOpen);
  QCOMPARE(TDriver::List(*Window)->topLevelItemCount(), 0);
  QVERIFY(Seen.Filters.size() > 3);
  const QString AllPictures = Seen.Filters.first();
  QVERIFY2(AllPictures.startsWith(QStringLiteral("画像ファイル (")), qPrintable(AllPictures));
  QCOMPARE(Seen.Selected, AllPictures);
  QCOMPARE(Seen.Filters[1], Bmp);
  for (const QString& Expected : {Png, QStringLiteral("JPEGファイル (*.jpeg *.jpg)"),
                                  QStringLiteral("GIFファイル (*.gif)"), QStringLiteral("TIFFファイル (*.tif *.tiff)")})
    QVERIFY2(Seen.Filters.contains(Expected), qPrintable(Seen.Filters.join(QLatin1Char('\n'))));
  QCOMPARE(Seen.Filters.count(Bmp), 1);
  // One filter shows every readable picture at once; every extension also
  // has a filter of its own.
  const auto Patterns = [](const QString& Filter) {
    const qsizetype Open = Filter.indexOf(QLatin1Char('('));
    return Filter.mid(Open + 1, Filter.size() - Open - 2).split(QLatin1Char(' '));
  };
  QStringList Offered = Patterns(AllPictures);
  for (const TPictureFormat& Format : TPictureFormat::Accepted())
    for (const std::string& Extension : Format.Extensions) {
      const QString Pattern = QStringLiteral("*.") + QString::fromStdString(Extension);
      QVERIFY2(Offered.removeAll(Pattern) == 1, qPrintable(Pattern));
      int Own = 0;
      for (const QString& Filter : Seen.Filters.mid(1)) Own += Patterns(Filter).contains(Pattern);
      QCOMPARE(Own, 1);
    }
  // Formats whose size cannot be checked before decoding are not offered.
  QVERIFY2(Offered.isEmpty(), qPrintable(Offered.join(QLatin1Char(' '))));

  // A picture in another format than BMP opens from the dialog.
  const QString PngName = Driver.FilePath(QStringLiteral("from-dialog.png"));
  QVERIFY(Driver.Picture().save(PngName, "PNG"));
  TDriver::ChoosingInFileDialog(PngName, Seen, ClickOpen);
  QVERIFY(TDriver::WaitUntilOpened(*Window));
  QCOMPARE(TDriver::List(*Window)->topLevelItemCount(), 132);

  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, TDriver::Caption184()));
  const auto FileStart = [](const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.read(8) : QByteArray();
  };
  const QByteArray PngStart("\x89PNG\r\n\x1a\n", 8);
  const QString Bare = Driver.FilePath(QStringLiteral("bare-name"));
  for (const QString& Suffix : {QStringLiteral(""), QStringLiteral(".bmp"), QStringLiteral(".png"),
                                QStringLiteral(".tif"), QStringLiteral(".webp"), QStringLiteral(".jpg")})
    QFile::remove(Bare + Suffix);
  Seen = {};
  TDriver::ChoosingInFileDialog(Bare, Seen, ClickSave);
  QCOMPARE(Seen.Filters, (QStringList{Bmp, Png, Tiff, Webp, Jpeg}));
  QCOMPARE(Seen.Selected, Bmp);
  QVERIFY(!QFile::exists(Bare));
  QCOMPARE(FileStart(Bare + QStringLiteral(".bmp")).left(2), QByteArray("BM"));
  QCOMPARE(QImage(Bare + QStringLiteral(".bmp"), "BMP").size(), QSize(190, 63));
  TDriver::ChoosingInFileDialog(Bare, Seen, ClickSave, Png);
  QVERIFY(!QFile::exists(Bare));
  QCOMPARE(FileStart(Bare + QStringLiteral(".png")), PngStart);
  // TIFF, by its filter, for print.
  TDriver::ChoosingInFileDialog(Bare, Seen, ClickSave, Tiff);
  QVERIFY(!QFile::exists(Bare));
  QCOMPARE(FileStart(Bare + QStringLiteral(".tif")).left(4), QByteArray("II*\0", 4));
  // WebP and JPEG, by their filters, for the web.
  TDriver::ChoosingInFileDialog(Bare, Seen, ClickSave, Webp);
  QVERIFY(!QFile::exists(Bare));
  QCOMPARE(FileStart(Bare + QStringLiteral(".webp")).left(4), QByteArray("RIFF"));
  TDriver::ChoosingInFileDialog(Bare, Seen, ClickSave, Jpeg);
  QVERIFY(!QFile::exists(Bare));
  QCOMPARE(FileStart(Bare + QStringLiteral(".jpg")).left(3), QByteArray("\xFF\xD8\xFF"));
  // A name with the other type's extension keeps it, and its format.
  const QString Named = Driver.FilePath(QStringLiteral("named.bmp"));
  QFile::remove(Named);
  TDriver::ChoosingInFileDialog(Named, Seen, ClickSave, Png);
  QCOMPARE(FileStart(Named).left(2), QByteArray("BM"));

  const QString TilePng = Driver.FilePath(QStringLiteral("tile.PNG"));
  QFile::remove(TilePng);
  TDriver::ChoosingInFileDialog(TilePng, Seen, ClickSave);
  QCOMPARE(FileStart(TilePng), PngStart);
  const QString Mismatch = TDriver::Tile184Mismatch(QImage(TilePng, "PNG"));
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));
}

// Asked whether to replace the file a bare name comes to, No goes back to
// the save dialog with the name as typed, to change it or cancel; the old
// file stays as it was.
void TMainFmFilesTest::noToReplaceReturnsToTheDialog() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  const QString Bare = Driver.FilePath(QStringLiteral("again"));
  {
    QFile Old(Bare + QStringLiteral(".bmp"));
    QVERIFY(Old.open(QIODevice::WriteOnly));
    Old.write("the old tile");
  }
  int Dialogs = 0, Questions = 0;
  QStringList Offered;
  QTimer Answer;
  Answer.setInterval(10);
  QWidget* Handled = nullptr;
  connect(&Answer, &QTimer::timeout, [&] {
    QWidget* Modal = QApplication::activeModalWidget();
    if (!Modal || Modal == Handled || !Modal->isVisible()) return;
    if (auto* Dialog = qobject_cast<QFileDialog*>(Modal)) {
      if (++Dialogs == 1) {
        if (QWidget* Focused = Dialog->focusWidget()) Focused->clearFocus();
        Dialog->selectFile(Bare);
        static_cast<QDialog*>(Dialog)->accept();
      } else {
        Offered = Dialog->selectedFiles();
        Dialog->reject();
      }
    } else if (auto* Box = qobject_cast<QMessageBox*>(Modal)) {
      ++Questions;
      Handled = Box;
      Box->button(QMessageBox::No)->click();
    }
  });
  Answer.start();
  ClickButton(*Window, "SaveBtn");
  Answer.stop();
  QCOMPARE(Questions, 1);
  QCOMPARE(Dialogs, 2);
  QCOMPARE(Offered, QStringList{Bare});
  QFile Old(Bare + QStringLiteral(".bmp"));
  QVERIFY(Old.open(QIODevice::ReadOnly));
  QCOMPARE(Old.readAll(), QByteArray("the old tile"));
}

// Save opens beside the picture the tile came from, offering a name made
// of the picture's and the tile's, as --all names tiles; still so once
// another picture, elsewhere, has been opened while the tile stays.
void TMainFmFilesTest::saveOffersAFolderAndName() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  const QFileInfo Picture(Driver.PictureName());
  const QString Expected = Picture.absolutePath() + QLatin1Char('/') + Picture.completeBaseName() +
                           QStringLiteral("-018.4deg-190x63");
  const auto ClickSave = [&] { ClickButton(*Window, "SaveBtn"); };
  TDriver::TFileDialogSeen Seen;
  TDriver::ChoosingInFileDialog(QString(), Seen, ClickSave);
  QCOMPARE(Seen.Folder, Picture.absolutePath());
  QCOMPARE(Seen.Offered, QStringList{Expected});

  QTemporaryDir Elsewhere;
  const QString Other = Elsewhere.filePath(QStringLiteral("other.bmp"));
  QVERIFY(Driver.Picture().save(Other, "BMP"));
  QVERIFY(Window->OpenPicture(Other));
  Seen = {};
  TDriver::ChoosingInFileDialog(QString(), Seen, ClickSave);
  QCOMPARE(Seen.Folder, Picture.absolutePath());
  QCOMPARE(Seen.Offered, QStringList{Expected});
}

// The line at the window's foot, empty at first: then the picture open
// (with what its decoder warned of), then what Save and Copy came to; as
// the code and the form write them (TranslationsTest has the languages).
void TMainFmFilesTest::statusLineSaysWhatHappened() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  auto* Status = TDriver::Part<QLabel>(*Window, "StatusLbl");
  QVERIFY(Status->text().isEmpty());
  // The empty background says how to open a picture, in a line of text
  // below the empty panels; once one is open it says nothing.
  QCOMPARE(Window->EmptyHint(), QStringLiteral("Open a picture (Ctrl+O), or drop one on the window."));
  const auto Inked = [](TMainFm& Shown) {
    const QRect Below(0, 260, 570, 532 - TDriver::StatusHeight - 260);
    const QImage Shot = Shown.grab(Below).toImage();
    const QRgb Plain = Shot.pixel(0, 0);
    int Count = 0;
    for (int Y = 0; Y < Shot.height(); ++Y)
      for (int X = 0; X < Shot.width(); ++X) Count += Shot.pixel(X, Y) != Plain;
    return Count;
  };
  QVERIFY(Inked(*Window) > 100);
  {
    auto Open = TDriver::NewWindow();
    QVERIFY(Open);
    QVERIFY(Open->OpenPicture(Driver.PictureName()));
    QVERIFY(Open->EmptyHint().isEmpty());
    QCOMPARE(Inked(*Open), 0);
  }

  const QString Cut = Driver.FilePath(QStringLiteral("cut short.jpg"));
  {
    const std::string Whole = TestJpeg(400, 300);
    QFile File(Cut);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(Whole.data(), static_cast<qint64>(Whole.size() / 2));
  }
  QVERIFY(Window->OpenPicture(Cut));
  QVERIFY2(Status->text().startsWith(Cut + QStringLiteral(": truncated: ")), qPrintable(Status->text()));
  QVERIFY2(Status->text().endsWith(QStringLiteral(" (400 × 300 pixels)")), qPrintable(Status->text()));

  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  QCOMPARE(Status->text(), QFileInfo(Driver.PictureName()).fileName() + QStringLiteral(" (100 × 60 pixels)"));
  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, TDriver::Caption184()));
  QTemporaryDir Folder;
  QVERIFY(Window->SaveTile(Folder.filePath(QStringLiteral("tile.bmp"))));
  QCOMPARE(Status->text(), QStringLiteral("Saved tile.bmp (190 × 63)"));
  QVERIFY(!TDriver::CopiedTile(*Window).isNull());
  QCOMPARE(Status->text(), QStringLiteral("Copied the 190 × 63 tile to the clipboard."));
}

void TMainFmFilesTest::dropOpensFile_data() {
  QTest::addColumn<QList<QUrl>>("Urls");  // none: the drag carries text
  QTest::addColumn<bool>("OnList");
  QTest::addColumn<bool>("Accepted");
  QTest::addColumn<int>("Messages");
  // Qt Test runs initTestCase before this function, so the picture's name is already set.
  const QUrl Local = QUrl::fromLocalFile(Driver.PictureName());
  const QUrl Remote(QStringLiteral("https://pictures.example/picture.bmp"));
  QTest::newRow("picture file") << QList<QUrl>{Local} << false << true << 0;
  QTest::newRow("on the list") << QList<QUrl>{Local} << true << true << 0;
  // The remote address comes first to show that the window looks past it to a local file.
  QTest::newRow("remote, then local") << QList<QUrl>{Remote, Local} << false << true << 0;
  // This drag is accepted although its file is no picture: the content matters only on opening,
  // which then brings the one message. The file itself is written by dropOpensFile.
  QTest::newRow("not a picture") << QList<QUrl>{QUrl::fromLocalFile(Driver.FilePath(QStringLiteral("dropped.bmp")))}
                                 << false << true << 1;
  QTest::newRow("remote only") << QList<QUrl>{Remote} << false << false << 0;
  QTest::newRow("text") << QList<QUrl>{} << false << false << 0;
}

void TMainFmFilesTest::dropOpensFile() {
  QFETCH(QList<QUrl>, Urls);
  QFETCH(bool, OnList);
  QFETCH(bool, Accepted);
  QFETCH(int, Messages);
  {
    QFile Damaged(Driver.FilePath(QStringLiteral("dropped.bmp")));
    QVERIFY(Damaged.open(QIODevice::WriteOnly));
    Damaged.write("this is not a bitmap\n");
  }
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QWidget* Target = OnList ? TDriver::List(*Window)->viewport() : static_cast<QWidget*>(Window.get());
  QMimeData Data;
  if (Urls.isEmpty())
    Data.setText(Driver.PictureName());
  else
    Data.setUrls(Urls);
  const QPoint At = Target->rect().center();

  QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &Enter);
  QCOMPARE(Enter.isAccepted(), Accepted);
  QDropEvent Drop(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  // A refused drag gets no drop from the system, so the application does
  // not deliver one; the window, handed one all the same, ignores it.
  if (Accepted)
    QApplication::sendEvent(Target, &Drop);
  else
    static_cast<QObject*>(Window.get())->event(&Drop);
  QCOMPARE(Drop.isAccepted(), Accepted);

  // The window opens a dropped file once the drop is over, from an event
  // it posts; one posted after it runs once that open has started.
  bool Settled = false;
  QMetaObject::invokeMethod(Window.get(), [&] { Settled = true; }, Qt::QueuedConnection);
  bool Waited = false;
  const TDriver::TShown Shown = TDriver::AnsweringMessages(
      [&] { Waited = QTest::qWaitFor([&] { return Settled && !Window->Opening(); }, 60000); });
  QVERIFY(Waited);
  QCOMPARE(Shown.Count, Messages);
  if (Messages) QVERIFY2(Shown.Text.contains(QStringLiteral("dropped.bmp")), qPrintable(Shown.Text));
  QCOMPARE(TDriver::List(*Window)->topLevelItemCount(), Accepted && !Messages ? 132 : 0);
}

// Ctrl+C works while the list has the focus: the list's own copy of the
// current cell's text must not take the key.
void TMainFmFilesTest::copyPutsTileOnClipboard() {
  QClipboard* Clipboard = QGuiApplication::clipboard();
  // A known text that must survive the failed copy, which shows that the clipboard was not
  // touched.
  Clipboard->setText(QStringLiteral("kept"));
  {
    auto Empty = TDriver::NewWindow();
    QVERIFY(Empty);
    // The picture is open but no row has been clicked, so there are rows to focus yet no tile to
    // copy.
    QVERIFY(Empty->OpenPicture(Driver.PictureName()));
    QTreeWidget* Lv = TDriver::List(*Empty);
    Lv->setFocus();
    // A current row gives the list text it could copy, so a list that took the key would replace
    // "kept".
    Lv->setCurrentItem(Lv->topLevelItem(0));
    const QString Told = TDriver::WarningMismatch(
        TDriver::AnsweringMessages([&] { QTest::keyClick(Lv, Qt::Key_C, Qt::ControlModifier); }),
        QStringLiteral("no tile"));
    QVERIFY2(Told.isEmpty(), qPrintable(Told));
    QCOMPARE(Clipboard->text(), QStringLiteral("kept"));
  }

  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  TPixelBuffer Picture;
  QString Error;
  QVERIFY(TPictureFile::Load(Driver.PictureName(), Picture, Error));
  TTileTypeList Entries;
  Entries.MakeTileTypes(Picture.Width(), Picture.Height());
  TPixelBuffer Reference;
  // The expected tile is worked out from the file without the window. It relies on the first entry
  // for a 100 × 60 picture being the 18.4° type, which the comparison with the copied tile below
  // confirms.
  RenderTileReference(Entries[0].Type, Picture, Reference);
  // The copy gives the image pixels of its own instead of a view into Reference.
  const QImage Rendered = ImageView(Reference).copy();

  QTreeWidget* Lv = TDriver::List(*Window);
  Lv->setFocus();
  QCOMPARE(TDriver::AnsweringMessages([&] { QTest::keyClick(Lv, Qt::Key_C, Qt::ControlModifier); }).Count, 0);
  const QImage Copied = TDriver::ClipboardTile();
  const QString Mismatch = TDriver::Tile184Mismatch(Copied);
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));
  // The known pixels were checked first because they give a readable message; this comparison
  // covers the whole tile.
  QCOMPARE(Copied, Rendered);

  // The clipboard holds its own copy: a new tile does not change it.
  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, QStringLiteral(" 26.6")));
  // Nothing is copied after the new row is clicked, so the clipboard must still give the 18.4°
  // tile.
  QCOMPARE(TDriver::ClipboardTile(), Copied);
}

}  // namespace skewpave

// Creates the QApplication that widgets need before it runs the tests. The moc file is included
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(skewpave::TMainFmFilesTest)
#include "MainFmFilesTest.moc"
