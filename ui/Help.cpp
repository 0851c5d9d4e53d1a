/*
 * Fits a fixed-size dialog around two blocks of text while it is being constructed. The form is
 * set up first, then the fonts and texts go in, and only then is the lower label measured, because
 * the buttons and the dialog's own size are derived from its geometry. Both texts are translated
 * in the constructor, so a translator installed later does not change a dialog that already
 * exists.
 */
#include "Help.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QStringList>

#include "AboutDlg.h"
#include "DialogPlacement.h"
#include "JapaneseFont.h"
#include "decode/PictureFormat.h"
#include "ui_Help.h"

namespace skewpave {

// Only marks the literal for the catalogue; the constructor looks it up, under the same context
// name.
const char* const THelpDlg::HelpText = QT_TRANSLATE_NOOP(
    "skewpave::THelpDlg",
    "Ｓｋｅｗｐａｖｅ は画像を斜めに貼り付ける\n"
    "為のタイルパターンを作成します。\n"
    "\n"
    "ＦｉｌｅＯｐｅｎボタンを押して任意のＢＭＰ\n"
    "ファイルを選択し、右の一覧表から任意の角度\n"
    "のデータを選択して下さい。  Ｓａｖｅボタン\n"
    "で表示しているタイルパターンをＢＭＰファイ\n"
    "ルとして保存する事が出来ます。");

QString THelpDlg::MoreText() {
  QStringList Formats;
  for (const TPictureFormat& Format : TPictureFormat::Accepted())
    Formats << QString::fromStdString(Format.Name).toUpper();
  // Sorted after the upper-casing, so the order is that of the names as shown, whatever order
  // Accepted() gives.
  Formats.sort();
  return tr("【そのほかの機能】\n"
            "・読める画像：%1\n"
            "・保存：BMP、PNG、TIFF、WebP、JPEG を選べます。\n"
            "　JPEG は画素が元のままでなく、透明部分も持てません。\n"
            "・背景の縮小・拡大：Ctrl+ホイール、Ctrl+－ と Ctrl+＋、\n"
            "　Ctrl+0 で等倍\n"
            "・Ctrl+C：表示中のタイルをクリップボードにコピー\n"
            "・画像ファイルをウィンドウにドロップすると開きます。\n"
            "・キー：Ctrl+O 開く、Ctrl+S 保存、F1 ヘルプ、Ctrl+Q 終了、\n"
            "　一覧では ↑↓ で移動、Enter でタイルを表示\n"
            "・継ぎ目なし（Ctrl+M）：タイルの縁の継ぎ目をなくします。\n"
            "・角度検索（Ctrl+F）：角度を入力して Enter を押すと、\n"
            "　その角度に最も近いタイルを一覧にします。\n"
            "・間隔：N か NxM を入力して Enter を押すと、画像の各コピーの\n"
            "　右と下にその画素数の間隔を空けます（隣のボタンで色）。")
      .arg(Formats.join(QStringLiteral(", ")));
}

THelpDlg::THelpDlg(TAboutBox* VersionBox, QWidget* Parent)
    : QDialog(Parent), Form(std::make_unique<Ui::THelpDlg>()), AboutBox(VersionBox) {
  Form->setupUi(this);
  setFont(TJapaneseFont::Make(QStringLiteral("ＭＳ Ｐゴシック"), 12));
  Form->Label1->setFont(TJapaneseFont::Make(QStringLiteral("ＭＳ 明朝"), 16));
  // Lines 16 pixels apart, as the text was laid out for: the fallback
  // fonts' own line spacing is larger and would push the last line out.
  const int Spacing = QFontMetrics(Form->Label1->font()).lineSpacing();
  // A line spacing of 20 gives 100 * 16 / 20 = 80 percent; one of 16 or less stays at 100, so the
  // lines are never spread apart.
  const int Percent = Spacing > 16 ? 100 * 16 / Spacing : 100;
  Form->Label1->setTextFormat(Qt::RichText);
  // The percentage is filled in before the text is appended, so a percent sign in the translation
  // stays as it is. Escaping keeps any markup characters literal, and "pre" keeps the line breaks.
  Form->Label1->setText(QStringLiteral("<div style=\"white-space:pre; line-height:%1%\">").arg(Percent) +
                        QCoreApplication::translate("skewpave::THelpDlg", HelpText).toHtmlEscaped() +
                        QStringLiteral("</div>"));
  // The eight lines keep their place and size; the section below them, the
  // buttons and the dialog grow to fit it.
  Form->Label2->setFont(font());
  Form->Label2->setText(MoreText());
  Form->Label2->adjustSize();
  // bottom() is the last row inside the label, hence the + 1; 16 pixels stay free below it. A
  // label ending at row 299 gives 316, and with OK at 200 everything moves down 116. A negative
  // Shift moves the buttons up.
  const int Below = Form->Label2->geometry().bottom() + 1 + 16;
  const int Shift = Below - Form->OKBtn->y();
  for (QWidget* Button : {static_cast<QWidget*>(Form->OKBtn), static_cast<QWidget*>(Form->VersionInfoBtn)})
    Button->move(Button->x(), Button->y() + Shift);
  const QSize Fits(std::max(width(), Form->Label2->geometry().right() + 1 + 16), height() + Shift);
  // The limits are replaced before the resize, which they would otherwise clamp; equal limits also
  // keep the user from resizing the dialog.
  setMinimumSize(Fits);
  setMaximumSize(Fits);
  resize(Fits);
  Form->OKBtn->setFont(font());
  Form->VersionInfoBtn->setFont(font());
  connect(Form->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(Form->VersionInfoBtn, &QPushButton::clicked, this, &THelpDlg::VersionInfoBtnClick);
}

// Defined here because unique_ptr needs the complete Ui::THelpDlg to delete it.
THelpDlg::~THelpDlg() = default;

void THelpDlg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  TDialogPlacement::Centre(*this);
}

void THelpDlg::VersionInfoBtnClick() {
  // exec() returns once the version box has closed, so this dialog stays open behind it until
  // then. Without a box the button just closes the dialog.
  if (AboutBox) AboutBox->exec();
  reject();
}

}  // namespace skewpave
