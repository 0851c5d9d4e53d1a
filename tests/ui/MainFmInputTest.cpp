#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "tests/ui/MainFmDriver.h"
#include "ui/AboutDlg.h"
#include "ui/Help.h"
#include "ui/SkewpaveMainFm.h"

namespace skewpave {

namespace {

using TDriver = TMainFmDriver;

}  // namespace

class TMainFmInputTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(Driver.Prepare()); }
  void focusStartsInTheListAndTabsThroughTheToolbar();
  void keysDoWhatButtonsDo();
  void keysWorkAfterTheDialogs();
  void helpWaitsForItsDialog_data();
  void helpWaitsForItsDialog();
  void dragMovesPanel_data();
  void dragMovesPanel();
  void checkBoxesHideAndShowPanels_data();
  void checkBoxesHideAndShowPanels();
  void formLayout();

 private:
  TMainFmDriver Driver;
};

// Keys pressed right after start go to the list: Space there never
// reaches Exit, and clicking toolbar controls leaves the focus where it
// was. Tab then walks the list and the toolbar in the order they show,
// the angle field once a picture is open, the find panel's list only
// while it shows.
void TMainFmInputTest::focusStartsInTheListAndTabsThroughTheToolbar() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QTreeWidget* Lv = TDriver::List(*Window);
  QCOMPARE(QApplication::focusWidget(), Lv);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QVERIFY(Window->isVisible());
  TDriver::Part<QCheckBox>(*Window, "OrgBmpDspCbx")->click();
  QTest::mouseClick(TDriver::Part(*Window, "TileBmpDspCbx"), Qt::LeftButton);
  QTest::mouseClick(TDriver::Part(*Window, "SeamlessCbx"), Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), Lv);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QVERIFY(Window->isVisible());

  QVERIFY(Window->OpenPicture(Driver.PictureName()));
  TDriver::ClickRow(*Window, TDriver::RowWithCaption(*Window, TDriver::Caption184()));
  QDialog Help;
  Window->SetHelpDialog(&Help);
  const auto TabRound = [] {
    QStringList Order;
    do {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      Order << QApplication::focusWidget()->objectName();
    } while (Order.size() < 16 && Order.last() != QStringLiteral("TileTypeLv"));
    return Order;
  };
  const QStringList Toolbar{QStringLiteral("ExitBtn"),      QStringLiteral("OpenBtn"),
                            QStringLiteral("HelpBtn"),      QStringLiteral("SaveBtn"),
                            QStringLiteral("OrgBmpDspCbx"), QStringLiteral("TileBmpDspCbx"),
                            QStringLiteral("SeamlessCbx"),  QStringLiteral("AngleEdt"),
                            QStringLiteral("GapEdt"),       QStringLiteral("GapColourBtn")};
  QCOMPARE(TabRound(), Toolbar + QStringList(QStringLiteral("TileTypeLv")));
  TDriver::Find(*Window, QStringLiteral("18.4"));
  Lv->setFocus();
  QCOMPARE(TabRound(), (Toolbar + QStringList{QStringLiteral("FindLv"), QStringLiteral("TileTypeLv")}));
}

// F1, the version box, Escape: the window is active again with the list
// focused, so the arrows and Enter work without a click. The dialogs
// come up centred on the window, wherever it is.
void TMainFmInputTest::keysWorkAfterTheDialogs() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  Window->move(40, 60);
  TAboutBox About(QCoreApplication::applicationFilePath(), Window.get());
  THelpDlg Help(&About, Window.get());
  Window->SetHelpDialog(&Help);
  QTreeWidget* Lv = TDriver::List(*Window);
  Lv->setFocus();
  QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == Window.get(); }));
  const QPoint Centre = Window->mapToGlobal(Window->rect().center());
  QStringList Seen;
  QList<QPoint> Centres;
  QTimer Answer;
  Answer.setInterval(10);
  connect(&Answer, &QTimer::timeout, [&] {
    QWidget* Modal = QApplication::activeModalWidget();
    if (!Modal || (!Seen.isEmpty() && Seen.last() == Modal->objectName())) return;
    Seen << Modal->objectName();
    Centres << Modal->geometry().center();
    // From the event loop, so that this timer answers the version box
    // that Alt+A opens while the key is still being handled.
    QTimer::singleShot(0, Modal, [Modal, IsHelp = Modal == &Help] {
      if (IsHelp)
        QTest::keyClick(Modal, Qt::Key_A, Qt::AltModifier);
      else
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
  });
  Answer.start();
  QTest::keyClick(Lv, Qt::Key_F1);
  Answer.stop();
  QCOMPARE(Seen, (QStringList{Help.objectName(), About.objectName()}));
  for (const QPoint& At : Centres) QVERIFY((At - Centre).manhattanLength() <= 4);
  QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == Window.get(); }));
  QCOMPARE(QApplication::focusWidget(), Lv);
  QTreeWidgetItem* Before = Lv->currentItem();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QVERIFY(Lv->currentItem() != Before);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QVERIFY(TDriver::WaitUntilDrawn(*Window));
  QVERIFY(Window->windowTitle().contains(Lv->currentItem()->text(0)));
}

void TMainFmInputTest::keysDoWhatButtonsDo() {
  auto Window = Driver.WindowWithTile();
  QVERIFY(Window);
  QTreeWidget* Lv = TDriver::List(*Window);
  // Back to the window once a dialog has gone, as the window manager does;
  // the window itself counts as active while its dialog is.
  const auto Focus = [&] {
    Window->activateWindow();
    Lv->setFocus();
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == Window.get(); });
  };

  QVERIFY(Focus());
  const QString Saved = Driver.FilePath(QStringLiteral("by-key.png"));
  QFile::remove(Saved);
  TDriver::TFileDialogSeen Seen;
  TDriver::ChoosingInFileDialog(Saved, Seen, [&] { QTest::keyClick(Lv, Qt::Key_S, Qt::ControlModifier); });
  QCOMPARE(Seen.Filters.size(), 5);
  QCOMPARE(QImage(Saved, "PNG").size(), QSize(190, 63));

  QVERIFY(Focus());
  const QString Other = Driver.FilePath(QStringLiteral("by-key.bmp"));
  QImage Small(30, 20, QImage::Format_RGB32);
  Small.fill(Qt::darkCyan);
  QVERIFY(Small.save(Other, "BMP"));
  Seen = {};
  TDriver::ChoosingInFileDialog(Other, Seen, [&] { QTest::keyClick(Lv, Qt::Key_O, Qt::ControlModifier); });
  QVERIFY(Seen.Selected.startsWith(QStringLiteral("画像ファイル (")));
  QVERIFY(TDriver::WaitUntilOpened(*Window));
  QCOMPARE(TDriver::Part(*Window, "OrgImg")->size(), QSize(30, 20));

  QVERIFY(Focus());
  QVERIFY(Window->isVisible());
  QTest::keyClick(Lv, Qt::Key_Q, Qt::ControlModifier);
  QVERIFY(!Window->isVisible());
}

void TMainFmInputTest::helpWaitsForItsDialog_data() {
  QTest::addColumn<bool>("ByKey");
  QTest::newRow("button") << false;
  QTest::newRow("F1") << true;
}

// The Help button, and F1 with it, does nothing until the window has a
// dialog to show; then either brings that dialog up.
void TMainFmInputTest::helpWaitsForItsDialog() {
  QFETCH(bool, ByKey);
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  auto* Button = TDriver::Part<QPushButton>(*Window, "HelpBtn");
  QTreeWidget* Lv = TDriver::List(*Window);
  Lv->setFocus();
  const auto AskForHelp = [&] {
    if (ByKey)
      QTest::keyClick(Lv, Qt::Key_F1);
    else
      QTest::mouseClick(Button, Qt::LeftButton);
  };
  QDialog Help;
  int Shown = 0;
  QTimer Watch;
  Watch.setInterval(10);
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() != &Help || !Help.isVisible()) return;
    ++Shown;
    Help.reject();
  });
  Watch.start();

  QVERIFY(!Button->isEnabled());
  AskForHelp();
  // Whatever the press left to do later has run once the events posted
  // after it have.
  bool Settled = false;
  QMetaObject::invokeMethod(Window.get(), [&] { Settled = true; }, Qt::QueuedConnection);
  QVERIFY(QTest::qWaitFor([&] { return Settled; }, 60000));
  QCOMPARE(Shown, 0);

  Window->SetHelpDialog(&Help);
  QVERIFY(Button->isEnabled());
  AskForHelp();
  // Once: the press made without a dialog did not wait to show it.
  QCOMPARE(Shown, 1);
}

// Panels follow the mouse within the free area: left of the list (which
// starts at x 570 in the 775-pixel window) and below the 32-pixel toolbar.
// The 153 x 81 panels start at (8, 40) and (8, 168).
void TMainFmInputTest::dragMovesPanel_data() {
  QTest::addColumn<QString>("Inner");
  QTest::addColumn<Qt::MouseButton>("Button");
  QTest::addColumn<QPoint>("Delta");
  QTest::addColumn<QPoint>("End");
  QTest::newRow("picture, left") << QStringLiteral("OrgImg") << Qt::LeftButton << QPoint(37, 21) << QPoint(45, 61);
  QTest::newRow("picture, up and left, onto the toolbar")
      << QStringLiteral("OrgImg") << Qt::RightButton << QPoint(-30, -25) << QPoint(0, 32);
  QTest::newRow("tile, middle") << QStringLiteral("TilePbx") << Qt::MiddleButton << QPoint(120, -90) << QPoint(128, 78);
  QTest::newRow("tile onto the list") << QStringLiteral("TilePbx") << Qt::LeftButton << QPoint(600, 13)
                                      << QPoint(570 - 153, 181);
  QTest::newRow("tile out of the window") << QStringLiteral("TilePbx") << Qt::RightButton << QPoint(-100, 400)
                                          << QPoint(0, 532 - TDriver::StatusHeight - 81);
}

void TMainFmInputTest::dragMovesPanel() {
  QFETCH(QString, Inner);
  QFETCH(Qt::MouseButton, Button);
  QFETCH(QPoint, Delta);
  QFETCH(QPoint, End);
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QWidget* Control = TDriver::Part(*Window, Inner);
  QWidget* Panel = Control->parentWidget();
  const QString OtherName =
      Panel->objectName() == QStringLiteral("OrgImgPnl") ? QStringLiteral("TilePnl") : QStringLiteral("OrgImgPnl");
  QWidget* OtherPanel = TDriver::Part(*Window, OtherName);
  OtherPanel->raise();
  const QPoint Start = Panel->pos();

  // Two steps: the second position is where the mouse is on the screen,
  // over a control that has moved since.
  const QPoint Press(5, 5);
  const QPoint ScreenEnd = Control->mapToGlobal(Press) + Delta;
  QTest::mousePress(Control, Button, {}, Press);
  QVERIFY(Window->children().indexOf(Panel) > Window->children().indexOf(OtherPanel));
  QTest::mouseMove(Control, Press + Delta / 2);
  QTest::mouseMove(Control, Control->mapFromGlobal(ScreenEnd));
  QTest::mouseRelease(Control, Button, {}, Control->mapFromGlobal(ScreenEnd));
  QCOMPARE(Start, Inner == QStringLiteral("OrgImg") ? QPoint(8, 40) : QPoint(8, 168));
  QCOMPARE(Window->size(), QSize(775, 532));
  QCOMPARE(Panel->pos(), End);
  QCOMPARE(Panel->size(), QSize(153, 81));

  // After the release moving the mouse moves nothing.
  QTest::mouseMove(Control, QPoint(1, 1));
  QCOMPARE(Panel->pos(), End);
}

void TMainFmInputTest::checkBoxesHideAndShowPanels_data() {
  QTest::addColumn<QString>("Box");
  QTest::addColumn<QString>("Panel");
  QTest::newRow("OriginalBmp") << QStringLiteral("OrgBmpDspCbx") << QStringLiteral("OrgImgPnl");
  QTest::newRow("TileBmp") << QStringLiteral("TileBmpDspCbx") << QStringLiteral("TilePnl");
}

void TMainFmInputTest::checkBoxesHideAndShowPanels() {
  QFETCH(QString, Box);
  QFETCH(QString, Panel);
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  auto* Check = TDriver::Part<QCheckBox>(*Window, Box);
  QWidget* Frame = TDriver::Part(*Window, Panel);
  QVERIFY(Check->isChecked() && Frame->isVisible());
  Frame->move(222, 111);
  QTest::mouseClick(Check, Qt::LeftButton, {}, Check->rect().center());
  QVERIFY(!Check->isChecked());
  QVERIFY(!Frame->isVisible());
  QTest::mouseClick(Check, Qt::LeftButton, {}, Check->rect().center());
  QVERIFY(Frame->isVisible());
  QCOMPARE(Frame->pos(), QPoint(222, 111));
}

void TMainFmInputTest::formLayout() {
  auto Window = TDriver::NewWindow();
  QVERIFY(Window);
  QTreeWidget* Lv = TDriver::List(*Window);
  const QStringList Headers{QStringLiteral("角度"), QStringLiteral("幅  "), QStringLiteral("高さ"),
                            QStringLiteral("面積"), QStringLiteral("ID")};
  // The form's widths, the angle column's a little wider for the sort
  // indicator beside its caption.
  const int Widths[] = {50, 44, 44, 44};
  const Qt::Alignment Alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignLeft};
  QCOMPARE(Lv->columnCount(), 5);
  for (int Column = 0; Column < 5; ++Column) {
    QCOMPARE(Lv->headerItem()->text(Column), Headers[Column]);
    QCOMPARE(Qt::Alignment(Lv->headerItem()->textAlignment(Column)) & Qt::AlignHorizontal_Mask, Alignments[Column]);
    if (Column > 0 && Column < 4) QCOMPARE(Lv->columnWidth(Column), Widths[Column]);
  }
  QVERIFY(Lv->columnWidth(0) >= Widths[0] && Lv->columnWidth(0) <= Widths[0] + 16);
  QCOMPARE(Lv->width(), 205);
  QVERIFY(Lv->isColumnHidden(4));

  // The list keeps to the right edge and the toolbar to the top as the
  // window is resized.
  Window->resize(900, 600);
  QTRY_COMPARE(Lv->geometry(), QRect(900 - 205, 32, 205, 600 - 32 - TDriver::StatusHeight));
  QCOMPARE(TDriver::Part(*Window, "StatusLbl")->geometry(), QRect(0, 600 - TDriver::StatusHeight, 900, TDriver::StatusHeight));
  QCOMPARE(TDriver::Part(*Window, "Panel1")->geometry(), QRect(0, 0, 900, 32));

  // The hints name the keys.
  QCOMPARE(TDriver::Part(*Window, "ExitBtn")->toolTip(), QStringLiteral("Exit (Ctrl+Q)"));
  QCOMPARE(TDriver::Part(*Window, "OpenBtn")->toolTip(), QStringLiteral("BitMap File Read (Ctrl+O)"));
  QCOMPARE(TDriver::Part(*Window, "SaveBtn")->toolTip(), QStringLiteral("BitMap File Write (Ctrl+S)"));
  QCOMPARE(TDriver::Part(*Window, "HelpBtn")->toolTip(), QStringLiteral("Help (F1)"));
  QVERIFY(TDriver::Part(*Window, "SeamlessCbx")->toolTip().endsWith(QStringLiteral(" (Ctrl+M)")));
  QVERIFY(TDriver::Part(*Window, "AngleEdt")->toolTip().endsWith(QStringLiteral(" (Ctrl+F)")));

  // Tab order among the controls that take focus.
  const QStringList Expected{QStringLiteral("TileTypeLv"),    QStringLiteral("ExitBtn"),     QStringLiteral("OpenBtn"),
                             QStringLiteral("HelpBtn"),       QStringLiteral("SaveBtn"),     QStringLiteral("OrgBmpDspCbx"),
                             QStringLiteral("TileBmpDspCbx"), QStringLiteral("SeamlessCbx"), QStringLiteral("AngleEdt"),
                             QStringLiteral("FindLv")};
  QStringList Order;
  QWidget* Widget = Lv;
  do {
    if (Expected.contains(Widget->objectName())) Order << Widget->objectName();
    Widget = Widget->nextInFocusChain();
  } while (Widget != Lv);
  QCOMPARE(Order, Expected);
}

}  // namespace skewpave

QTEST_MAIN(skewpave::TMainFmInputTest)
#include "MainFmInputTest.moc"
