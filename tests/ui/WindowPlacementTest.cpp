#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "ui/SkewpaveMainFm.h"

namespace skewpave {

// Run at scale factor 2 on the offscreen platform's screen, which leaves
// less room than the window's usual 775 x 532 in its own units: the window
// opens within the screen's room, as large as it has, rather than beyond
// its edges, and its toolbar wraps so that every control is in reach.
class TWindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void windowOpensWithinTheScreen() {
    QScreen* Screen = QGuiApplication::primaryScreen();
    QVERIFY(Screen);
    QCOMPARE(Screen->devicePixelRatio(), 2.0);
    const QRect Room = Screen->availableGeometry();
    QVERIFY2(Room.width() < 775 && Room.height() < 532, "the screen is as large as the window's usual size");
    TMainFm Window;
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    const auto Text = [](const QRect& R) {
      return QStringLiteral("%1,%2 %3 x %4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
    };
    QVERIFY2(Room.contains(Window.frameGeometry()),
             qPrintable(Text(Window.frameGeometry()) + QStringLiteral(" beyond ") + Text(Room)));
    QCOMPARE(Window.frameGeometry().size(), Room.size());
    // The list and the status line stay inside it.
    for (const char* Name : {"TileTypeLv", "StatusLbl"}) {
      auto* Part = Window.findChild<QWidget*>(QString::fromLatin1(Name));
      QVERIFY(Part);
      QVERIFY2(Window.rect().contains(Part->geometry()), Name);
    }
    // The toolbar takes rows enough for every control to lie whole in the
    // window, none over another; the panels start below it.
    auto* Toolbar = Window.findChild<QWidget*>(QStringLiteral("Panel1"));
    QVERIFY(Toolbar);
    QVERIFY(Toolbar->height() > 32);
    QList<QRect> Taken;
    for (const char* Name : {"ExitBtn", "OpenBtn", "SaveBtn", "HelpBtn", "OrgBmpDspCbx", "TileBmpDspCbx", "SeamlessCbx",
                             "AngleLbl", "AngleEdt", "GapLbl", "GapEdt", "GapColourBtn"}) {
      auto* Control = Window.findChild<QWidget*>(QString::fromLatin1(Name));
      QVERIFY(Control);
      const QRect At(Control->mapTo(&Window, QPoint(0, 0)), Control->size());
      QVERIFY2(Window.rect().contains(At) && Toolbar->geometry().contains(At), Name);
      for (const QRect& Other : Taken) QVERIFY2(!Other.intersects(At), Name);
      Taken << At;
    }
    for (const char* Name : {"OrgImgPnl", "TilePnl"})
      QVERIFY2(Window.findChild<QWidget*>(QString::fromLatin1(Name))->y() > Toolbar->geometry().bottom(), Name);
  }
};

}  // namespace skewpave

QTEST_MAIN(skewpave::TWindowPlacementTest)
#include "WindowPlacementTest.moc"
