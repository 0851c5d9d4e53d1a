/*
 * Builds the version dialog in one pass: the form is laid out, its fonts are set, and FormCreate
 * fills three labels from the version data of the file passed in. The labels are also the only
 * store for those texts, so the three getters read them back from the form. Placement waits for
 * showEvent, which runs again at every showing.
 */
#include "AboutDlg.h"

#include <QFile>
#include <QFontMetrics>

#include "DialogPlacement.h"
#include "JapaneseFont.h"
#include "ui_AboutDlg.h"
#include "version/Version.h"

namespace skewpave {

TAboutBox::TAboutBox(const QString& ExecutableFile, QWidget* Parent)
    : QDialog(Parent), Form(std::make_unique<Ui::TAboutBox>()) {
  // Creates the labels and the button that the later lines reach through Form, so it must come
  // before them.
  Form->setupUi(this);
  QFont Base = TJapaneseFont::Make(QStringLiteral("ＭＳ Ｐゴシック"), 12);
  setFont(Base);
  QPalette Black = palette();
  Black.setColor(QPalette::WindowText, Qt::black);
  setPalette(Black);
  QFont Product = Form->ProductNameLbl->font();
  Product.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"), QStringLiteral("Nimbus Roman"),
                       QStringLiteral("DejaVu Serif")});
  Product.setPixelSize(48);
  Form->ProductNameLbl->setFont(Product);
  // The version line's box is shorter than its font; grow it to the text
  // height so the line is not cut off at the bottom.
  for (QLabel* Label : {Form->VersionLbl, Form->CopyrightLbl}) {
    Label->setFont(Base);
    const int Needed = QFontMetrics(Base).height();
    if (Label->height() < Needed) Label->resize(Label->width(), Needed);
  }
  Form->OKButton->setFont(Base);
  connect(Form->OKButton, &QPushButton::clicked, this, &QDialog::accept);
  FormCreate(ExecutableFile);
}

// Defined here, where Ui::TAboutBox is a complete type; the header only forward-declares it, and
// unique_ptr cannot delete an incomplete type.
TAboutBox::~TAboutBox() = default;

void TAboutBox::FormCreate(const QString& ExecutableFile) {
  const TVersion Version(QFile::encodeName(ExecutableFile).toStdString());
  Form->ProductNameLbl->setText(QString::fromStdString(Version.ProductName()));
  Form->VersionLbl->setText(QStringLiteral("Version ") + QString::fromStdString(Version.FileVersion()));
  Form->CopyrightLbl->setText(QString::fromStdString(Version.LegalCopyright()));
}

void TAboutBox::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  TDialogPlacement::Centre(*this);
  Form->OKButton->setFocus();
}

QString TAboutBox::ProductNameText() const { return Form->ProductNameLbl->text(); }
QString TAboutBox::VersionText() const { return Form->VersionLbl->text(); }
QString TAboutBox::CopyrightText() const { return Form->CopyrightLbl->text(); }

}  // namespace skewpave
