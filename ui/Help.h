#pragma once

#include <memory>

#include <QDialog>

namespace Ui {
class THelpDlg;
}

namespace skewpave {

class TAboutBox;

// The help dialog: a few lines on how to use the tool, OK (the default
// button, so Enter closes it) and a button that opens the version box and
// then closes this dialog too, returning the user to the main window.
class THelpDlg : public QDialog {
  Q_OBJECT

 public:
  static const char* const HelpText;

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
