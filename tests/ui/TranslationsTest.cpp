/*
 * Reads the texts off real windows, dialogs and buttons and compares them with the wording
 * expected in the installed language. Qt Test calls init before each test function and each data
 * row, so a test starts in Japanese and installs another locale itself, before it builds the
 * widgets it looks at. Modal message boxes would block a test, so a timer started beforehand reads
 * the box and closes it while the window's call is still running. Pictures come from temporary
 * files written by the tests.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QTextDocument>
#include <QDialogButtonBox>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QFile>
#include <QTranslator>
#include <QTreeWidget>

#include "ui/AboutDlg.h"
#include "ui/CatalogueCheck.h"
#include "ui/Help.h"
#include "ui/PictureFilters.h"
#include "ui/SkewpaveMainFm.h"
#include "ui/Translations.h"

namespace skewpave {

// The window in Japanese: its own messages from the program's catalogue,
// Qt's buttons from Qt's; in English for every other language, the
// form's English captions kept in both. Each test pins its language.
class TTranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(TTranslations::Install(*QCoreApplication::instance(), QLocale(QLocale::Japanese, QLocale::Japan))); }

  // The catalogues the program embeds hold every finished translation of
  // their sources, each as written there.
  void embeddedCataloguesAreWhole_data() {
    QTest::addColumn<QString>("Name");
    // The first nine characters, "skewpave_", are cut off by mid(9) in the test to get the locale,
    // so skewpave_ja gives ja. A new row must keep that prefix.
    QTest::newRow("ja") << QStringLiteral("skewpave_ja");
    QTest::newRow("en") << QStringLiteral("skewpave_en");
  }
  void embeddedCataloguesAreWhole() {
    QFETCH(QString, Name);
    QTranslator Embedded;
    // This translator is loaded but not installed, so the check sees the content of this one
    // catalogue.
    QVERIFY(Embedded.load(QStringLiteral(":/translations/%1.qm").arg(Name)));
    // SKEWPAVE_TRANSLATIONS must be defined as a string literal, since it is joined to "/%1.ts" at
    // compile time.
    const QStringList Faults =
        TCatalogueCheck::Faults(QStringLiteral(SKEWPAVE_TRANSLATIONS "/%1.ts").arg(Name), Embedded);
    QVERIFY2(Faults.isEmpty(), qPrintable(Faults.join(QLatin1Char('\n'))));
    // A window in that language finds it.
    QVERIFY(TTranslations::Install(*QCoreApplication::instance(), QLocale(Name.mid(9))));
  }

  void languageFollowsTheSystem_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<bool>("Japanese");
    QTest::newRow("ja_JP") << QStringLiteral("ja_JP") << true;
    QTest::newRow("en_US") << QStringLiteral("en_US") << false;
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << false;
    QTest::newRow("C") << QStringLiteral("C") << false;
  }
  void languageFollowsTheSystem() {
    QFETCH(QString, Name);
    QFETCH(bool, Japanese);
    // The locale is an argument, so the rows give the same answer whatever language the machine
    // runs in.
    QCOMPARE(TTranslations::IsJapanese(QLocale(Name)), Japanese);
  }

  // The texts the code and the forms write in Japanese, in English; the
  // form's English captions as they are.
  void windowIsEnglishElsewhere() {
    // German stands for the languages that fall back to English. The call must come before the
    // window is built and has to displace the Japanese that init installed.
    QVERIFY(TTranslations::Install(*QCoreApplication::instance(), QLocale(QLocale::German, QLocale::Germany)));
    TMainFm Window;
    const auto* List = Window.findChild<QTreeWidget*>(QStringLiteral("TileTypeLv"));
    QStringList Headers;
    // Padding around a header is trimmed here; the Japanese test compares it exactly, trailing
    // spaces included.
    for (int Column = 0; Column < 4; ++Column) Headers << List->headerItem()->text(Column).trimmed();
    QCOMPARE(Headers, (QStringList{QStringLiteral("Angle"), QStringLiteral("Width"), QStringLiteral("Height"),
                                   QStringLiteral("Copies")}));
    QCOMPARE(Window.findChild<QCheckBox*>(QStringLiteral("OrgBmpDspCbx"))->text(), QStringLiteral("OriginalBmp"));
    QCOMPARE(Window.findChild<QCheckBox*>(QStringLiteral("SeamlessCbx"))->text(), QStringLiteral("Seamless"));
    QCOMPARE(TPictureFilters::Bmp(), QStringLiteral("BMP files (*.bmp)"));
    QVERIFY(TPictureFilters::AllPictures().startsWith(QStringLiteral("Picture files (*.bmp ")));
    QCOMPARE(Window.findChild<QFileDialog*>(QStringLiteral("OpenDialog1"))->windowTitle(), QStringLiteral("Open"));
    QString Text;
    // Queued before SaveTile, because that call does not return while its box is open; the timer
    // fires inside the box's event loop. With no box, Text stays empty and the comparison below
    // fails.
    QTimer::singleShot(0, [&] {
      if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Text = Box->text();
        Box->done(QMessageBox::Ok);
      }
    });
    QVERIFY(!Window.SaveTile(QStringLiteral("tile.bmp")));
    QCOMPARE(Text, QStringLiteral("There is no tile to save yet: choose an angle in the list first."));

    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("picture.bmp"));
    QImage Picture(100, 60, QImage::Format_RGB32);
    Picture.fill(Qt::gray);
    QVERIFY(Picture.save(Name));
    QVERIFY(Window.OpenPicture(Name));
    // The match is exact, so the leading space in " 18.4" counts.
    const QList<QTreeWidgetItem*> Rows = List->findItems(QStringLiteral(" 18.4"), Qt::MatchExactly, 0);
    QCOMPARE(Rows.size(), 1);
    QCOMPARE(Rows[0]->toolTip(0), QStringLiteral("Seam offset: 0.23 px"));
    QCOMPARE(Window.findChild<QLabel*>(QStringLiteral("StatusLbl"))->text(), QStringLiteral("picture.bmp (100 × 60 pixels)"));
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // list itself. The title below agrees with the picture: 190 × 63 is 11970 pixels, about twice
    // 100 × 60.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(Rows[0]).center());
    QCOMPARE(Window.windowTitle(), QStringLiteral("Angle:  18.4  Width: 190  Height: 63  Size: ×2 — picture.bmp"));
    // The longer English captions still leave the toolbar one row at the
    // form's width, no control over another, and the background's scale
    // whole at the status line's right end, clear of the status text.
    Window.show();
    // Sizes and positions are read from here on, so the window has to be on screen and laid out
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QCOMPARE(Window.width(), 775);
    Window.ZoomIn();
    Window.ZoomIn();
    const auto* Scale = Window.findChild<QLabel*>(QStringLiteral("BgScaleLbl"));
    QCOMPARE(Scale->text(), QStringLiteral("Background 4:1"));
    const auto* Toolbar = Window.findChild<QWidget*>(QStringLiteral("Panel1"));
    QCOMPARE(Toolbar->height(), 32);
    QVERIFY(Scale->width() >= Scale->sizeHint().width());
    const auto* Status = Window.findChild<QLabel*>(QStringLiteral("StatusLbl"));
    // A child's geometry is relative to its parent, so this has to hold for the two position
    // checks that follow to mean anything.
    QCOMPARE(Scale->parentWidget(), Status);
    QVERIFY(Status->rect().contains(Scale->geometry()));
    // The status text is kept inside contentsRect, and right() is the last column within it: with
    // the scale at x = 600, the text may reach 599 at most.
    QVERIFY(Status->contentsRect().right() < Scale->x());
    QList<QRect> Taken;
    for (const char* Control : {"ExitBtn", "OpenBtn", "SaveBtn", "HelpBtn", "OrgBmpDspCbx", "TileBmpDspCbx",
                                "SeamlessCbx", "AngleLbl", "AngleEdt", "GapLbl", "GapEdt", "GapColourBtn"}) {
      const QRect At = Window.findChild<QWidget*>(QString::fromLatin1(Control))->geometry();
      QVERIFY2(Toolbar->rect().contains(At), Control);
      // Each control is held against those placed before it, which covers every pair once.
      // Rectangles that merely touch do not intersect.
      for (const QRect& Other : Taken) QVERIFY2(!Other.intersects(At), Control);
      Taken << At;
    }

    // Locals are destroyed in reverse order, so Help goes while the About box it points to still
    // exists.
    TAboutBox About(QCoreApplication::applicationFilePath());
    THelpDlg Help(&About);
    QCOMPARE(About.windowTitle(), QStringLiteral("About"));
    QCOMPARE(Help.findChild<QPushButton*>(QStringLiteral("VersionInfoBtn"))->text(), QStringLiteral("&About..."));
    // The label holds rich text; passing it through a document leaves the words without the
    // markup.
    QTextDocument Shown;
    Shown.setHtml(Help.findChild<QLabel*>(QStringLiteral("Label1"))->text());
    QVERIFY2(Shown.toPlainText().startsWith(QStringLiteral("Skewpave makes tile patterns")), qPrintable(Shown.toPlainText()));
    QVERIFY(THelpDlg::MoreText().contains(QStringLiteral("Find angle (Ctrl+F)")));
    // This caption is Qt's own, so it shows that Qt's Japanese texts are gone too, not just the
    // program's.
    QDialogButtonBox Box(QDialogButtonBox::Cancel);
    QCOMPARE(Box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
  }

  // In Japanese, exactly the texts the window has always had.
  void japaneseTextsAsEver() {
    TMainFm Window;
    const auto* List = Window.findChild<QTreeWidget*>(QStringLiteral("TileTypeLv"));
    QCOMPARE(List->headerItem()->text(0), QStringLiteral("角度"));
    QCOMPARE(List->headerItem()->text(1), QStringLiteral("幅  "));
    QCOMPARE(Window.findChild<QCheckBox*>(QStringLiteral("OrgBmpDspCbx"))->text(), QStringLiteral("OriginalBmp"));
    QCOMPARE(TPictureFilters::Bmp(), QStringLiteral("BMPファイル (*.bmp)"));
    QCOMPARE(Window.findChild<QFileDialog*>(QStringLiteral("OpenDialog1"))->windowTitle(), QStringLiteral("開く"));
    TAboutBox About(QCoreApplication::applicationFilePath());
    THelpDlg Help(&About);
    QTextDocument Shown;
    Shown.setHtml(Help.findChild<QLabel*>(QStringLiteral("Label1"))->text());
    // The whole text is compared, with line breaks brought to '\n' on the label's side to match
    // HelpText.
    QCOMPARE(Shown.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')), QString::fromUtf8(THelpDlg::HelpText));
    QVERIFY(THelpDlg::MoreText().contains(QStringLiteral("角度検索（Ctrl+F）")));
  }

  void windowMessagesAreJapanese() {
    TMainFm Window;
    QString Text;
    QStringList Buttons;
    QTimer::singleShot(0, [&] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!Box) return;
      Text = Box->text();
      for (QAbstractButton* Button : Box->buttons()) Buttons << Button->text();
      // Ends the box's event loop, so that SaveTile can return.
      Box->done(QMessageBox::Ok);
    });
    QVERIFY(!Window.SaveTile(QStringLiteral("tile.bmp")));
    // A sentence a line.
    QCOMPARE(Text, QStringLiteral("保存するタイルがまだありません。\n先に一覧から角度を選んで下さい。"));
    QCOMPARE(Buttons, QStringList{QStringLiteral("OK")});
  }

  // A row's tooltip, with the number in it.
  void seamOffsetIsJapanese() {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("picture.bmp"));
    // Same size and row as in the English test, so the number 0.23 must agree and the wording
    // alone differs.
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
    QCOMPARE(Window.findChild<QLabel*>(QStringLiteral("StatusLbl"))->text(),
             QStringLiteral("picture.bmp（100 × 60 ピクセル）"));
  }

  // The picture library's reasons reach the window in Japanese too.
  void pictureReasonsAreJapanese() {
    TMainFm Window;
    QString Text;
    // The box comes once the opening thread has given up.
    QTimer Answer;
    // Repeats, since a single shot could fire before the box exists and leave it open for good.
    Answer.setInterval(10);
    QObject::connect(&Answer, &QTimer::timeout, [&] {
      if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Text = Box->text();
        Box->done(QMessageBox::Ok);
        Answer.stop();
      }
    });
    Answer.start();
    QVERIFY(!Window.OpenPicture(QStringLiteral("/nonexistent/picture.bmp")));
    QCOMPARE(Text, QStringLiteral("/nonexistent/picture.bmp:\n開けません: ファイルがありません"));

    // The size limits too, in lines that end between words.
    QTemporaryDir Dir;
    const QString Huge = Dir.filePath(QStringLiteral("huge.bmp"));
    {
      // The inner block closes the file, and so writes it out, before OpenPicture reads it.
      QFile File(Huge);
      QVERIFY(File.open(QIODevice::WriteOnly));
      // A BMP file header of 14 bytes and an info header of 40, with no pixels after them. Fields
      // not set below stay zero.
      QByteArray Head(54, '\0');
      const auto Put = [&](int At, quint32 Value, int Bytes) {
        // Lowest byte first, as BMP stores numbers: 20000 is 0x4E20 and becomes 20 4E 00 00.
        for (int I = 0; I < Bytes; ++I) Head[At + I] = static_cast<char>((Value >> (8 * I)) & 0xFF);
      };
      Head[0] = 'B';
      Head[1] = 'M';
      Put(2, 54, 4);
      Put(10, 54, 4);
      Put(14, 40, 4);
      // 20000 × 20000 is 400000000 pixels, above the limit of 268435456. The message expected is
      // about size, not about the absent pixels, so the size has to be judged from the header.
      Put(18, 20000, 4);
      Put(22, 20000, 4);
      Put(26, 1, 2);
      Put(28, 24, 2);
      File.write(Head);
    }
    // Cleared so that the first message cannot pass for the second; the timer stopped itself after
    // the first box and needs starting again.
    Text.clear();
    Answer.start();
    QVERIFY(!Window.OpenPicture(Huge));
    QCOMPARE(Text, Huge + QStringLiteral(":\n大きすぎます: 20000 × 20000\nピクセルは上限の 268435456\nピクセルを超えています"));
  }

  void qtDialogsAreJapanese() {
    QDialogButtonBox Box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    QCOMPARE(Box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    QCOMPARE(Box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
  }
};

}  // namespace skewpave

// Supplies main with an application object, which init needs for Install, and runs the slots in
// order of declaration. The moc file is included because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(skewpave::TTranslationsTest)
#include "TranslationsTest.moc"
