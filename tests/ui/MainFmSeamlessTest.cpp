#include <stdexcept>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTest>
#include <QTreeWidget>

#include "output/TileSaver.h"
#include "picture/PictureFile.h"
#include "tests/ui/MainFmDriver.h"
#include "ui/SkewpaveMainFm.h"

namespace skewpave {

namespace {

using TDriver = TMainFmDriver;

QByteArray FileBytes(const QString& Name) {
  QFile File(Name);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

}  // namespace

// The Seamless box: which map the tile panel, the background, Save and
// Copy use. The 18.4° tile of the 100 × 60 picture leaves a seam of
// 0.23 px, and about one pixel in six differs between its two maps.
class TMainFmSeamlessTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(Driver.Prepare()); }
  void boxSwitchesTheTileShown();
  void saveWritesTheMapShown_data();
  void saveWritesTheMapShown();
  void failedRedrawKeepsTheMapShown();
  void tileStaysOfItsPictureAfterAnOpen();

 private:
  // Empty when the panel, the background and the copy all hold Expected,
  // the caption reads Title and the wait cursor is gone.
  static QString ShowsMismatch(TMainFm& Window, const QImage& Expected, const QString& Title);

  TMainFmDriver Driver;
};

// After another picture of the same size is opened, the tile shown is
// still the one chosen from the first: switched to the other map it is
// drawn, copied and saved from the first picture's pixels, the title
// names the first picture's file, and no row of the new picture's list is
// marked as shown.
void TMainFmSeamlessTest::tileStaysOfItsPictureAfterAnOpen() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  QImage Other = Driver.Picture().mirrored(true, true);
  const QString OtherName = Driver.FilePath(QStringLiteral("other-picture.bmp"));
  QVERIFY(Other.save(OtherName, "BMP"));
  QVERIFY(Window->OpenPicture(OtherName));
  QCOMPARE(TDriver::List(*Window)->topLevelItemCount(), 132);
  QVERIFY(TDriver::MarkedRows(TDriver::List(*Window)).isEmpty());

  const TTileType Type = TDriver::ListedType(100, 60, TDriver::Caption184());
  const QImage Seamless = Driver.Rendered(Type, TMapKind::Seamless);
  TDriver::Part<QCheckBox>(*Window, "SeamlessCbx")->setChecked(true);
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  const QString Mismatch = ShowsMismatch(*Window, Seamless, TDriver::Title184());
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));
  const QString Saved = Driver.FilePath(QStringLiteral("after-open.bmp"));
  QFile::remove(Saved);
  QVERIFY(Window->SaveTile(Saved));
  QCOMPARE(QImage(Saved, "BMP").convertToFormat(QImage::Format_ARGB32), Seamless);
}

QString TMainFmSeamlessTest::ShowsMismatch(TMainFm& Window, const QImage& Expected, const QString& Title) {
  if (Window.windowTitle() != Title) return QStringLiteral("the caption reads %1").arg(Window.windowTitle());
  if (QApplication::overrideCursor()) return QStringLiteral("the wait cursor is still set");
  if (TDriver::ShownTile(Window) != Expected) return QStringLiteral("the panel shows another tile");
  if (TDriver::CopiedTile(Window) != Expected) return QStringLiteral("the copy holds another tile");
  return TDriver::BackgroundMismatch(Window, Expected);
}

// The box, by click or by Ctrl+M, redraws the tile shown at once with the
// other map, and holds for the tiles chosen after it.
void TMainFmSeamlessTest::boxSwitchesTheTileShown() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  auto* Box = TDriver::Part<QCheckBox>(*Window, "SeamlessCbx");
  QVERIFY(!Box->isChecked());
  const TTileType Type = TDriver::ListedType(100, 60, TDriver::Caption184());
  const QImage Literal = Driver.Rendered(Type, TMapKind::Literal);
  const QImage Seamless = Driver.Rendered(Type, TMapKind::Seamless);
  QVERIFY(Literal != Seamless);
  QString Mismatch = ShowsMismatch(*Window, Literal, TDriver::Title184());
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));

  QTest::mouseClick(Box, Qt::LeftButton, {}, Box->rect().center());
  QVERIFY(Box->isChecked());
  QCOMPARE(QApplication::focusWidget(), TDriver::List(*Window));
  Mismatch = ShowsMismatch(*Window, Seamless, TDriver::Title184());
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));

  // A row chosen now comes seamless too.
  const QString Caption266 = QStringLiteral(" 26.6");
  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, Caption266));
  const TTileType Type266 = TDriver::ListedType(100, 60, Caption266);
  Mismatch = ShowsMismatch(*Window, Driver.Rendered(Type266, TMapKind::Seamless),
                           QStringLiteral("角度： 26.6  幅：268  高さ：67  Size：×3 — picture.bmp"));
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));

  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, TDriver::Caption184()));
  QTest::keyClick(TDriver::List(*Window), Qt::Key_M, Qt::ControlModifier);
  QVERIFY(!Box->isChecked());
  Mismatch = ShowsMismatch(*Window, Literal, TDriver::Title184());
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));
}

void TMainFmSeamlessTest::saveWritesTheMapShown_data() {
  QTest::addColumn<QString>("Name");
  QTest::addColumn<bool>("Checked");
  QTest::newRow("BMP, seamless") << QStringLiteral("seamless.bmp") << true;
  QTest::newRow("PNG, seamless") << QStringLiteral("seamless.png") << true;
  QTest::newRow("BMP, literal") << QStringLiteral("literal.bmp") << false;
  QTest::newRow("PNG, literal") << QStringLiteral("literal.png") << false;
}

// Byte for byte what the saver writes for the same tile and map; the
// seamless file is not the literal one.
void TMainFmSeamlessTest::saveWritesTheMapShown() {
  QFETCH(QString, Name);
  QFETCH(bool, Checked);
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  TDriver::Part<QCheckBox>(*Window, "SeamlessCbx")->setChecked(Checked);
  const QString FileName = Driver.FilePath(Name);
  bool Saved = false;
  QCOMPARE(TDriver::AnsweringMessages([&] { Saved = Window->SaveTile(FileName); }).Count, 0);
  QVERIFY(Saved);

  const TTileType Type = TDriver::ListedType(100, 60, TDriver::Caption184());
  const TPixelBuffer Picture = Driver.PictureBuffer();
  const auto SaveAs = [&](TMapKind Kind) {
    const QString Reference = Driver.FilePath(QStringLiteral("reference-") + Name);
    // With the picture's resolution, which the window's saves keep.
    const auto Problem = TTileSaver::SaveRendered(Type, Picture, QFile::encodeName(Reference).toStdString(), {}, Kind,
                                                  std::nullopt, TPictureFile::TileMeta(Driver.PictureMeta()));
    return Problem ? QByteArray() : FileBytes(Reference);
  };
  const QByteArray Expected = SaveAs(Checked ? TMapKind::Seamless : TMapKind::Literal);
  const QByteArray Other = SaveAs(Checked ? TMapKind::Literal : TMapKind::Seamless);
  QVERIFY(!Expected.isEmpty() && !Other.isEmpty());
  QVERIFY(Expected != Other);
  QVERIFY(FileBytes(FileName) == Expected);
}

// A redraw that fails says why and leaves the box on the map still shown,
// which Save and Copy go on using.
void TMainFmSeamlessTest::failedRedrawKeepsTheMapShown() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  Window->SetViewMaker([](const TTileType&, std::shared_ptr<const TPixelBuffer>, TMapKind, const TGap&,
                          std::size_t) -> std::unique_ptr<TTileView> { throw std::runtime_error("no pixels today"); });
  auto* Box = TDriver::Part<QCheckBox>(*Window, "SeamlessCbx");
  const TDriver::TShown Shown = TDriver::AnsweringMessages([&] { Box->click(); });
  const QString Told = TDriver::WarningMismatch(Shown, QStringLiteral("no pixels today"));
  QVERIFY2(Told.isEmpty(), qPrintable(Told));
  QVERIFY(!Box->isChecked());
  const QImage Literal = Driver.Rendered(TDriver::ListedType(100, 60, TDriver::Caption184()), TMapKind::Literal);
  const QString Mismatch = ShowsMismatch(*Window, Literal, TDriver::Title184());
  QVERIFY2(Mismatch.isEmpty(), qPrintable(Mismatch));
}

}  // namespace skewpave

QTEST_MAIN(skewpave::TMainFmSeamlessTest)
#include "MainFmSeamlessTest.moc"
