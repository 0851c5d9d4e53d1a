#include "Help.h"

#include <QFontMetrics>

#include "AboutDlg.h"
#include "DialogPlacement.h"
#include "JapaneseFont.h"
#include "ui_Help.h"

namespace skewpave {

const char* const THelpDlg::HelpText =
    "Ｓｋｅｗｐａｖｅ は画像を斜めに貼り付ける\n"
    "為のタイルパターンを作成します。\n"
    "\n"
    "ＦｉｌｅＯｐｅｎボタンを押して任意のＢＭＰ\n"
    "ファイルを選択し、右の一覧表から任意の角度\n"
    "のデータを選択して下さい。  Ｓａｖｅボタン\n"
    "で表示しているタイルパターンをＢＭＰファイ\n"
    "ルとして保存する事が出来ます。";

THelpDlg::THelpDlg(TAboutBox* VersionBox, QWidget* Parent)
    : QDialog(Parent), Form(std::make_unique<Ui::THelpDlg>()), AboutBox(VersionBox) {
  Form->setupUi(this);
  setFont(TJapaneseFont::Make(QStringLiteral("ＭＳ Ｐゴシック"), 12));
  Form->Label1->setFont(TJapaneseFont::Make(QStringLiteral("ＭＳ 明朝"), 16));
  // Lines 16 pixels apart, as the text was laid out for: the fallback
  // fonts' own line spacing is larger and would push the last line out.
  const int Spacing = QFontMetrics(Form->Label1->font()).lineSpacing();
  const int Percent = Spacing > 16 ? 100 * 16 / Spacing : 100;
  Form->Label1->setTextFormat(Qt::RichText);
  Form->Label1->setText(QStringLiteral("<div style=\"white-space:pre; line-height:%1%\">").arg(Percent) +
                        QString::fromUtf8(HelpText).toHtmlEscaped() + QStringLiteral("</div>"));
  Form->OKBtn->setFont(font());
  Form->VersionInfoBtn->setFont(font());
  connect(Form->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(Form->VersionInfoBtn, &QPushButton::clicked, this, &THelpDlg::VersionInfoBtnClick);
}

THelpDlg::~THelpDlg() = default;

void THelpDlg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  TDialogPlacement::Centre(*this);
}

void THelpDlg::VersionInfoBtnClick() {
  if (AboutBox) AboutBox->exec();
  reject();
}

}  // namespace skewpave
