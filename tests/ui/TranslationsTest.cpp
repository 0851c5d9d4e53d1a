#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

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

  // A row's tooltip, with the number in it.
  void seamOffsetIsJapanese() {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("picture.bmp"));
    QImage Picture(100, 60, QImage::Format_RGB32);
    Picture.fill(Qt::gray);
    QVERIFY(Picture.save(Name));
    TMainFm Window;
    QVERIFY(Window.OpenPicture(Name));
    const auto* List = Window.findChild<QTreeWidget*>(QStringLiteral("TileTypeLv"));
    QVERIFY(List);
    const QList<QTreeWidgetItem*> Rows = List->findItems(QStringLiteral(" 18.4"), Qt::MatchExactly, 0);
    QCOMPARE(Rows.size(), 1);
    QCOMPARE(Rows[0]->toolTip(0), QStringLiteral("継ぎ目のずれ: 0.23 ピクセル"));
  }

  // The picture library's reasons reach the window in Japanese too.
  void pictureReasonsAreJapanese() {
    TMainFm Window;
    QString Text;
    QTimer::singleShot(0, [&] {
      if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Text = Box->text();
        Box->done(QMessageBox::Ok);
      }
    });
    QVERIFY(!Window.OpenPicture(QStringLiteral("/nonexistent/picture.bmp")));
    QCOMPARE(Text, QStringLiteral("/nonexistent/picture.bmp: 開けません: ファイルがありません"));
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
