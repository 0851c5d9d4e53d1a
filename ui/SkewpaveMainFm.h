#pragma once

#include <functional>
#include <memory>

#include <QPoint>
#include <QString>
#include <QWidget>

#include "TiledBackground.h"
#include "geometry/PixelBuffer.h"
#include "geometry/TileTypeList.h"

class QDialog;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFileDialog;
class QKeyEvent;
class QKeySequence;
class QMimeData;
class QMouseEvent;
class QPushButton;
class QTreeWidgetItem;
namespace Ui {
class TMainFm;
}

namespace skewpave {

// The main window. It holds the picture, the tile types listed for it and
// the tile rendered from the chosen one; shows picture and tile in two
// panels the user drags anywhere, and covers its background with copies
// of the tile. The list rows point at their tile types only through the
// ID text of their hidden last column. Every command that fails (a file
// that cannot be read or written, a tile too large for memory) says why
// in a message box and leaves the window as it was. A picture file
// dropped on the window opens like one chosen in the open dialog; the
// toolbar commands also have keys (Ctrl+O, Ctrl+S, F1, Ctrl+Q, named in
// the button hints), and Ctrl+C copies the tile to the clipboard.
class TMainFm : public QWidget {
  Q_OBJECT

 public:
  explicit TMainFm(QWidget* Parent = nullptr);
  ~TMainFm() override;

  // Opens FileName as if it had been chosen in the open dialog: the
  // picture panel takes the picture, the list is refilled, the current
  // tile stays. Returns false, after saying why, when it cannot be read.
  bool OpenPicture(const QString& FileName);

  // Writes the current tile to FileName exactly as given: as PNG when the
  // name ends in ".png", as BMP otherwise. Returns false, after saying why,
  // when there is no tile or the file cannot be written; an existing file
  // is then left as it was.
  bool SaveTile(const QString& FileName);

  // Puts a copy of the current tile on the clipboard as an image. Returns
  // false, after saying why, when there is no tile yet.
  bool CopyTile();

  // The dialog the Help button shows; the button is disabled until one is
  // set. Not owned.
  void SetHelpDialog(QDialog* Dialog);

  using TRenderer = std::function<void(const TTileType&, const TPixelBuffer&, TPixelBuffer&)>;
  // Lets a caller swap the tile renderer (RenderTile), e.g. to make it fail.
  void SetRenderer(TRenderer NewRenderer);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void Exit1Click();
  void OpenBtnClick();
  void SaveBtnClick();
  void HelpBtnClick();
  void OrgBmpDspCbxClick();
  void TileBmpDspCbxClick();
  void OrgImgMouseDown(QMouseEvent* Event);
  void OrgImgMouseMove(QMouseEvent* Event);
  void OrgImgMouseUp(QMouseEvent* Event);
  void TilePbxMouseDown(QMouseEvent* Event);
  void TilePbxMouseMove(QMouseEvent* Event);
  void TilePbxMouseUp(QMouseEvent* Event);
  void TileTypeLvClick();
  bool TileTypeLvKeyPress(QKeyEvent* Event);
  void TileTypeLvColumnClick(int Column);
  int TileTypeLvCompare(const QTreeWidgetItem* Row1, const QTreeWidgetItem* Row2) const;

  void MakeTileTypes();
  void SortRows();
  bool DrawTile(const TTileTypeEntry& Entry, QString& Error);
  void ShowError(const QString& Text);
  void BindKey(QPushButton* Button, const QKeySequence& Key);
  static QString DroppedFile(const QMimeData* Data);

  std::unique_ptr<Ui::TMainFm> Form;
  QFileDialog* OpenDialog1 = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  QDialog* HelpDlg = nullptr;

  TPixelBuffer Picture;
  TTileTypeList TileTypeList;
  TPixelBuffer TileBmp;
  TTiledBackground Background;
  // RenderTile unless SetRenderer swapped it.
  TRenderer Renderer;

  bool OrgDragging = false;
  QPoint OrgDragPos;
  bool TileDragging = false;
  QPoint TileDragPos;
  int SortColumn = 0;
  int SortOrder = 1;
};

}  // namespace skewpave
