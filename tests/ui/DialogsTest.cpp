/*
 * Checks the help dialog and the version box through Qt's widgets: their layout, their texts and
 * how closing one affects the other. Modal dialogs block in exec(), so the tests that show them go
 * through WhileModal, whose timer drives each dialog from inside its own event loop. The widgets
 * are found by object name, so renaming one in the dialogs breaks these tests. Each test builds
 * its own TAboutBox, and the help dialog is given a pointer to it, so the box is declared first
 * and outlives it.
 */
#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "ui/AboutDlg.h"
#include "ui/Help.h"

using namespace skewpave;

namespace {

// Runs Step on the modal dialogs that open while Action runs, one call per
// dialog, the newest first; Step says what to do with each.
void WhileModal(const std::function<void(QWidget*)>& Step, const std::function<void()>& Action) {
  // Keeps the timer from running Step again on a dialog that is still closing. Only the latest
  // dialog is remembered, so an earlier one that becomes active again would get a second call.
  QWidget* Handled = nullptr;
  QTimer Timer;
  Timer.setInterval(10);
  QObject::connect(&Timer, &QTimer::timeout, [&] {
    QWidget* Modal = QApplication::activeModalWidget();
    if (!Modal || Modal == Handled || !Modal->isVisible()) return;
    Handled = Modal;
    Step(Modal);
  });
  // Has to start before Action, which does not return until the dialogs close. Some Step must
  // therefore close them, or the test hangs.
  Timer.start();
  Action();
}

QString Exe() { return QCoreApplication::applicationFilePath(); }

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void HelpDialogLayout() {
    TAboutBox About(Exe());
    THelpDlg Help(&About);
    QCOMPARE(Help.windowTitle(), QStringLiteral("Help"));
    // As wide as the form, taller by what the section below the eight
    // lines takes.
    QCOMPARE(Help.width(), 371);
    QVERIFY(Help.height() > 197);
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(Help.minimumSize(), Help.maximumSize());
    QCOMPARE(Help.size(), Help.minimumSize());
    auto* Label = Help.findChild<QLabel*>(QStringLiteral("Label1"));
    // The label holds rich text, so a text document turns it into plain lines; line breaks inside
    // a paragraph come out as line separators and are made newlines before the split.
    QTextDocument Shown;
    Shown.setHtml(Label->text());
    const QStringList Lines = Shown.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).split(QLatin1Char('\n'));
    QVERIFY2(Label->heightForWidth(Label->width()) <= Label->height(), "all eight lines fit the label");
    QCOMPARE(Lines.size(), 8);
    QCOMPARE(Lines[0], QStringLiteral("Ｓｋｅｗｐａｖｅ は画像を斜めに貼り付ける"));
    QCOMPARE(Lines[2], QString());
    QCOMPARE(Lines[5], QStringLiteral("のデータを選択して下さい。  Ｓａｖｅボタン"));
    QCOMPARE(Lines[7], QStringLiteral("ルとして保存する事が出来ます。"));
    auto* Ok = Help.findChild<QPushButton*>(QStringLiteral("OKBtn"));
    auto* Version = Help.findChild<QPushButton*>(QStringLiteral("VersionInfoBtn"));
    QVERIFY(Ok->isDefault());
    QCOMPARE(Version->text(), QStringLiteral("バージョン情報(&A)..."));
    // The buttons move down by exactly the height added to the form's 197, so their places are
    // checked relative to it.
    const int Shift = Help.height() - 197;
    QCOMPARE(Ok->geometry(), QRect(239, 164 + Shift, 75, 25));
    QCOMPARE(Version->geometry(), QRect(47, 164 + Shift, 114, 25));

    // Below the eight lines, clear of them and of the buttons, whole: what
    // the window does beyond them.
    auto* More = Help.findChild<QLabel*>(QStringLiteral("Label2"));
    QVERIFY(More->geometry().top() > Label->geometry().bottom());
    QVERIFY(More->geometry().bottom() < Version->geometry().top());
    QVERIFY(Help.rect().contains(More->geometry()));
    // A label at its size hint has room for its whole text, so nothing is cut off.
    QCOMPARE(More->sizeHint(), More->size());
    const QString Text = More->text();
    for (const char* Named : {"PNG", "BMP", "JPEG", "Ctrl+C", "Ctrl+0", "F1", "Enter", "ドロップ", "継ぎ目なし（Ctrl+M）",
                              "角度検索（Ctrl+F）"})
      QVERIFY2(Text.contains(QString::fromUtf8(Named)), Named);
    QCOMPARE(Ok->nextInFocusChain(), Version);
  }

  void EnterClosesTheHelpDialog() {
    TAboutBox About(Exe());
    THelpDlg Help(&About);
    // Neither Accepted nor Rejected, so the comparison fails if exec() never gave a result.
    int Result = -1;
    QPoint Centre;
    WhileModal(
        [&](QWidget* Dialog) {
          // Read while the dialog is still open, before the key press closes it.
          Centre = Dialog->geometry().center();
          QTest::keyClick(Dialog, Qt::Key_Return);
        },
        [&] { Result = Help.exec(); });
    QCOMPARE(Result, int(QDialog::Accepted));
    // Centred on the screen, up to the window frame the platform adds.
    QVERIFY((Centre - Help.screen()->availableGeometry().center()).manhattanLength() <= 4);
  }

  void ClosingTheVersionBoxClosesTheHelpDialog_data() {
    QTest::addColumn<bool>("ByOk");
    QTest::newRow("OK button") << true;
    QTest::newRow("Escape") << false;
  }
  void ClosingTheVersionBoxClosesTheHelpDialog() {
    QFETCH(bool, ByOk);
    TAboutBox About(Exe());
    THelpDlg Help(&About);
    // Collects the titles in the order the dialogs appear; the comparison below fails if one is
    // missing, repeated or out of order.
    QStringList Seen;
    int Result = -1;
    WhileModal(
        [&](QWidget* Dialog) {
          Seen << Dialog->windowTitle();
          if (Dialog == &Help) {
            // Alt+A is the shortcut that the button's text sets with &A; it opens the version box
            // over the help dialog.
            QTest::keyClick(Dialog, Qt::Key_A, Qt::AltModifier);
          } else if (ByOk) {
            QTest::mouseClick(Dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
          } else {
            QTest::keyClick(Dialog, Qt::Key_Escape);
          }
        },
        [&] { Result = Help.exec(); });
    QCOMPARE(Seen, (QStringList{QStringLiteral("Help"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報")}));
    // Help ends as rejected whichever way the version box was closed, although no key or click was
    // aimed at closing Help itself.
    QCOMPARE(Result, int(QDialog::Rejected));
    QVERIFY(!Help.isVisible());
  }

  void VersionBoxShowsTheProgramsOwnVersionEveryTime() {
    TAboutBox About(Exe());
    QCOMPARE(About.windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    QCOMPARE(About.size(), QSize(293, 185));
    // Shows the same object twice, so texts lost or changed by the first showing would be noticed.
    for (int Showing = 0; Showing < 2; ++Showing) {
      QStringList Texts;
      WhileModal(
          [&](QWidget* Dialog) {
            for (const char* Name : {"ProductNameLbl", "VersionLbl", "CopyrightLbl"})
              Texts << Dialog->findChild<QLabel*>(QString::fromLatin1(Name))->text();
            // The OK button must have the focus as soon as the box appears, before any key is
            // sent.
            QVERIFY(QApplication::focusWidget() == Dialog->findChild<QPushButton*>(QStringLiteral("OKButton")));
            QTest::keyClick(Dialog, Qt::Key_Return);
          },
          [&] { About.exec(); });
      QCOMPARE(Texts, (QStringList{QStringLiteral("Skewpave"), QStringLiteral("Version ") + QStringLiteral(SKEWPAVE_EXPECTED_VERSION),
                                   QStringLiteral("Copyright (C) 2026 The Skewpave developers")}));
    }
  }

  void VersionBoxOfAFileWithoutVersionData() {
    const TAboutBox About(QStringLiteral("/nonexistent/program"));
    QCOMPARE(About.ProductNameText(), QString());
    QCOMPARE(About.VersionText(), QStringLiteral("Version "));
    QCOMPARE(About.CopyrightText(), QString());
  }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
