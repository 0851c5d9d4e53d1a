#pragma once

#include <memory>

#include <QDialog>
#include <QString>

namespace Ui {
class TAboutBox;
}

namespace skewpave {

// The version box: product name, "Version " and the file version, and the
// copyright line, read once from the version block of the given program
// file when the box is created. Texts the block lacks stay empty.
class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(const QString& ExecutableFile, QWidget* Parent = nullptr);
  ~TAboutBox() override;

  QString ProductNameText() const;
  QString VersionText() const;
  QString CopyrightText() const;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void FormCreate(const QString& ExecutableFile);

  std::unique_ptr<Ui::TAboutBox> Form;
};

}  // namespace skewpave
