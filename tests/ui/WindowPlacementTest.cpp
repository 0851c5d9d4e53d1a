#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "ui/SkewpaveMainFm.h"

namespace skewpave {

// Run on a screen of 800 x 600 pixels at scale factor 2, 400 x 300 in the
// window's own units: the window opens within the screen's room, as large
// as it has, rather than at its usual 775 x 532 beyond its edges.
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
  }
};

}  // namespace skewpave

QTEST_MAIN(skewpave::TWindowPlacementTest)
#include "WindowPlacementTest.moc"
