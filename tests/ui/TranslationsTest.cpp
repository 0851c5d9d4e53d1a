#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/SkewpaveMainFm.h"
#include "ui/Translations.h"

namespace skewpave {

// The window in Japanese: its own messages from the program's catalogue,
// Qt's buttons from Qt's.
class TTranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(TTranslations::Install(*QCoreApplication::instance())); }

  void windowMessagesAreJapanese() {
    TMainFm Window;
    QString Text;
    QStringList Buttons;
    QTimer::singleShot(0, [&] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!Box) return;
      Text = Box->text();
      for (QAbstractButton* Button : Box->buttons()) Buttons << Button->text();
      Box->done(QMessageBox::Ok);
    });
    QVERIFY(!Window.SaveTile(QStringLiteral("tile.bmp")));
    QCOMPARE(Text, QStringLiteral("保存するタイルがまだありません。先に一覧から角度を選んで下さい。"));
    QCOMPARE(Buttons, QStringList{QStringLiteral("OK")});
  }

  void qtDialogsAreJapanese() {
    QDialogButtonBox Box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    QCOMPARE(Box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    QCOMPARE(Box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
  }
};

}  // namespace skewpave

QTEST_MAIN(skewpave::TTranslationsTest)
#include "TranslationsTest.moc"
