#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "TileTypeListView.h"
#include "FindPanel.h"
#include "FloatingPanels.h"
#include "GapControls.h"
#include "PanelArea.h"
#include "PictureOpening.h"
#include "PictureScaling.h"
#include "ProgressRun.h"
#include "RecentPictures.h"
#include "ShownTile.h"
#include "ToolbarFlow.h"
#include "TileView.h"
#include "geometry/Gap.h"
#include "geometry/PixelBuffer.h"
#include "geometry/TileMap.h"
#include "geometry/TileTypeList.h"
#include "output/TileSaver.h"

class QAbstractButton;
class QCloseEvent;
class QColor;
class QDialog;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFileDialog;
class QKeyEvent;
class QKeySequence;
class QLabel;
class QMenu;
class QMimeData;
class QMouseEvent;
class QShortcut;
class QTreeWidgetItem;
class QWheelEvent;
namespace Ui {
class TMainFm;
}

namespace skewpave {

// The main window. It holds the picture and the tile types listed for it,
// shows picture and chosen tile in two panels the user drags about the
// free area (left of the list, below the toolbar), and covers its
// background with copies of the tile. The panels never cover each other:
// each is placed again, and shown halved as far as its room asks, when a
// tile's shape or the window's size changes, until the user drags it.
// The tile is never made whole to be shown: the panel shows it scaled
// down to fit (by halvings, the scale in its corner), the background
// renders what is exposed at the background's scale (1:1 unless zoomed
// out to 1/2, 1/4 ... or in to 2:1 ... 16:1 with Ctrl+wheel, Ctrl+minus,
// Ctrl+plus, Ctrl+0), and Save streams it from the renderer to the file.
// The list rows point at their tile types only through the ID text of
// their hidden last column. Every command that fails (a file that cannot
// be read or written, a tile too large to copy) says why in a message
// box and leaves the window as it was; saving or copying that takes a
// while shows its progress and can be cancelled. A picture file dropped
// on the window opens like one chosen in the open dialog; the toolbar
// commands also have keys (Ctrl+O, Ctrl+S, F1, Ctrl+Q, named in the
// button hints), and Ctrl+C copies the tile to the clipboard.
// The Seamless box (Ctrl+M) chooses the map every tile is shown, saved
// and copied with: the literal turn, or the seamless map that closes the
// seam at the tile's edges; switching it redraws the tile shown. The
// angle field (Ctrl+F, enabled once a picture is open) finds the tiles of
// the picture's whole family nearest to the degrees typed, the eight
// nearest with sides of at most 16384 pixels: Enter lists them in a
// panel the user drags by its caption, Down moves into that list, Up
// from its first row back to the field, Escape closes it. A row chosen
// there (click or Enter) is shown as a row of the tile type list is,
// whether listed there or not; each list then marks the row of the tile
// shown in bold, or none, leaving its cursor where the keys put it. The
// tile shown stays the tile of the picture it was chosen from, for
// drawing, the Seamless box, Save and Copy, until another is chosen. The
// gap field (N or NxM, then Enter) puts empty pixels right of and below
// every copy of the picture: the list becomes that of the picture padded
// by them, in the same order, the row of the same entry (Mag, Lap and
// variant) stays current, and the tile shown, where it is that entry, is
// drawn again with the gap; the swatch beside the field gives the gap
// its colour, which the tile shown takes at once. The background's scale
// shows at the right end of the status line.
class TMainFm : public QWidget {
  Q_OBJECT

 public:
  explicit TMainFm(QWidget* Parent = nullptr);
  ~TMainFm() override;

  // Opens FileName as if it had been chosen in the open dialog: the
  // picture panel takes the picture, the list is refilled and shows its
  // first row, the current tile stays. Returns false, after saying why,
  // when it cannot be read, or when another picture is opened before it
  // is. The window paints and takes keys meanwhile.
  bool OpenPicture(const QString& FileName);
  // The name as the bytes the user gave (command line, drop).
  bool OpenPicture(const QByteArray& FileName);
  // The same without waiting: the picture is read on a thread of its own
  // under the busy cursor, and Then, where given, told whether it opened.
  void StartOpening(const QByteArray& FileName, std::function<void(bool)> Then = {});
  // Whether a picture is being opened.
  bool Opening() const { return Opener->Busy(); }

  // Writes the current tile to FileName exactly as given: as PNG when the
  // name ends in ".png", as BMP otherwise. Returns false, after saying why,
  // when there is no tile or the file cannot be written, and false without
  // a word when the user cancels; an existing file is then left as it was.
  bool SaveTile(const QString& FileName);
  // The same in Format whatever the name; nothing: as the name says.
  bool SaveTile(const QString& FileName, std::optional<TTileFormat> Format);

  // Puts a copy of the current tile on the clipboard as an image. Returns
  // false, after saying why, when there is no tile or it is too large.
  bool CopyTile();

  // The gap between the copies of the picture: its sides, as the gap
  // field last took them, and the colour the swatch shows. The list and
  // every tile chosen since are those of the picture padded by it.
  const TGap& Gap() const { return Gaps->Gap(); }
  // Gives the gap Colour, as the colour dialog does: the tile shown, when
  // it is of the picture open with the gap's sides, is drawn anew with it.
  void SetGapColour(const QColor& Colour);

  // The dialog the Help button shows; the button is disabled until one is
  // set. Not owned.
  void SetHelpDialog(QDialog* Dialog);

  // Makes the view of a chosen entry; replaceable, e.g. to make it fail.
  using TViewMaker = TShownTile::TViewMaker;
  void SetViewMaker(TViewMaker Maker);

  // Memory the window may use to keep a tile whole at some scale; a tile
  // beyond it is only ever drawn in parts. Takes effect with the next
  // tile.
  void SetMemoryBudget(std::size_t Bytes);

  // Called on the worker thread each time a save or copy reports the rows
  // it has done, before the work asks whether it was cancelled; it may
  // hold the work there (to cancel a save at a known point).
  using TProgressHook = TProgressRun::THook;
  void SetProgressHook(TProgressHook Hook) { ProgressHook = std::move(Hook); }

  // The background shows the tile at 1/BackgroundStep(): 1, 2, 4, ... up
  // to the first step at which three copies fit across the window; or at
  // 1:1 magnified BackgroundMagnify() times, 2 to 16, each tile pixel a
  // square of screen pixels.
  int BackgroundStep() const;
  int BackgroundMagnify() const;
  int MaxBackgroundStep() const;
  void ZoomBackground(int Step);
  // One zoom step nearer (Ctrl+plus: 1/4, 1/2, 1:1, 2:1 ... 16:1) or
  // farther (Ctrl+minus).
  void ZoomIn();
  void ZoomOut();

  // What the empty background says until a picture is open; nothing
  // after.
  QString EmptyHint() const;

  // Whether a chosen tile, a new zoom or size, or the picture at a new
  // step, is still being made on its own thread; the window shows the
  // last one made until then.
  bool Drawing() const;

  // Tiles larger than this are not put on the clipboard: other programs
  // would each take a copy of hundreds of megabytes.
  static constexpr long long MaxCopyPixels = 32LL << 20;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  // While a save or copy runs, asks whether to stop it; the window closes
  // once it has stopped.
  void closeEvent(QCloseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void Exit1Click();
  void OpenBtnClick();
  // The recent pictures' menu of the open button, made as it opens.
  void FillRecentMenu();
  void SaveBtnClick();
  void HelpBtnClick();
  void OrgBmpDspCbxClick();
  void TileBmpDspCbxClick();
  void TileTypeLvClick();
  bool TileTypeLvKeyPress(QKeyEvent* Event);
  void SeamlessCbxClick();
  void AngleEdtReturn();
  // The gap's new colour: the tile shown, when it is of the picture open
  // with the gap's sides, is drawn anew with it.
  void GapColourChanged();
  // The picture's entries, padded by the gap, in the list (in its order).
  // With KeepChoice, the row of the entry that was current (and the tile
  // shown, when it was of this picture) go to the same entry of the new
  // list, where it has one.
  void ListPicture(bool KeepChoice);
  bool AngleEdtKeyPress(QKeyEvent* Event);
  void FindLvClick();
  bool FindLvKeyPress(QKeyEvent* Event);
  bool ActOnFindKey(TFindPanel::TKey Key);

  void PictureOpened(TPictureOpening::TOpened Opened);
  void ReplayHeldKeys();
  TMapKind MapKind() const;
  // Shows the tile of Type of the picture open, with the map of Kind.
  void ChooseTile(const TTileType& Type);
  // The shown tile's frames changed; NewTile when it is another tile.
  void TileChanged(bool NewTile);
  void TileFailed(const QString& Error);
  void MarkShownRows();
  void ShowFound();
  void CloseFound();
  void UpdateCommands();
  void ShowError(const QString& Text);
  // The status line at the window's foot: the picture open and what the
  // last save or copy came to.
  void ShowStatus(const QString& Text);
  // The last part of a file name, as the user may read it.
  static QString ShownFileName(const QByteArray& FileName);
  void ReturnToWindow();
  void BindKey(QAbstractButton* Button, const QKeySequence& Key);
  static void NameKey(QWidget* Control, const QKeySequence& Key);
  QShortcut* AddShortcut(const QKeySequence& Key, const std::function<void()>& Action);
  static QByteArray DroppedFile(const QMimeData* Data);

  QSize PictureSize() const;
  // The picture's size padded by the gap: the size its entries are of.
  QSize PaddedSize() const;
  // The tile panel's step for a tile of that size, beside the others.
  int TilePanelStep(QSize TileSize) const;
  // Puts every panel where Arrange says, the picture shown at its step;
  // the tile is drawn again where its step changes.
  void ArrangePanels();
  // Scales the picture for its panel at Step, unless Scaled (the picture
  // at that step, made already) is given: at once when that is quick,
  // else off the window's thread, the panel's image stretched meanwhile.
  void ShowPicture(int Step, const QImage& Scaled = QImage());
  void RefitPanels();

  std::unique_ptr<Ui::TMainFm> Form;
  QFileDialog* OpenDialog1 = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  QDialog* HelpDlg = nullptr;
  QList<QShortcut*> ZoomKeys;

  std::shared_ptr<const TPixelBuffer> Picture;
  // The file the open picture came from, and what it says about its pixels.
  QByteArray PictureFile;
  std::shared_ptr<const TPictureMeta> PictureMeta;
  int PictureStep = 0;
  // The gap field and its colour swatch, with the gap in use.
  TGapControls* Gaps = nullptr;
  std::unique_ptr<TTileTypeListView> TypeList;
  // The tile shown, saved and copied, with its picture and file.
  TShownTile* Shown = nullptr;
  TPictureOpening* Opener = nullptr;
  // The picture panel's image at a new step, for pictures too large to
  // scale on the window's thread.
  TPictureScaling* Scaling = nullptr;
  std::unique_ptr<TRecentPictures> Recent;
  QMenu* RecentMenu = nullptr;
  // Told whether the picture opening opened.
  std::function<void(bool)> OpeningDone;
  // The list's keys that came while a picture was opening.
  std::vector<std::unique_ptr<QKeyEvent>> HeldKeys;
  TProgressHook ProgressHook;
  // Cancels the save or copy running, and what to ask before, where one
  // runs; whether the window closes once it has ended.
  std::function<void()> CancelRun;
  QString StopQuestion;
  bool CloseWhenStopped = false;
  // Runs Work with its progress dialog, as the command Question names.
  bool RunWithProgress(const QString& Label, int Total, const TProgressRun::TWork& Work, const QString& Question);

  // The client area left of the list and below the toolbar.
  TPanelArea Panels;
  std::unique_ptr<TToolbarFlow> Toolbar;
  std::unique_ptr<TFloatingPanels> Floating;
  // The form's width of the background's scale label, the least it takes,
  // and the room it keeps to the status line's right edge.
  int BgScaleWidth = 0;
  static constexpr int ScaleMargin = 6;

  std::unique_ptr<TFindPanel> FindPanel;
  // Whether the panels are being arranged, so that a tile drawn anew
  // meanwhile does not arrange them again.
  bool Arranging = false;
};

}  // namespace skewpave
