#pragma once

#include <memory>

#include <QDialog>

namespace Ui {
class THelpDlg;
}

namespace skewpave {

class TAboutBox;

// The help dialog: a few lines on how to use the tool, below them what the
// window does beyond that (the formats it reads, saving, zoom, copy, drop,
// keys, the seamless switch and the angle search), OK (the default
// button, so Enter closes it) and a button that opens the version box and
// then closes this dialog too, returning the user to the main window. The
// dialog is as large as its text needs.
class THelpDlg : public QDialog {
  Q_OBJECT

 public:
  static const char* const HelpText;
  // The section below HelpText, naming the formats this build reads.
  static QString MoreText();

  explicit THelpDlg(TAboutBox* AboutBox, QWidget* Parent = nullptr);
  ~THelpDlg() override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void VersionInfoBtnClick();

  std::unique_ptr<Ui::THelpDlg> Form;
  TAboutBox* AboutBox;
};

}  // namespace skewpave
