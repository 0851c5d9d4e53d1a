#include "SkewpaveMainFm.h"

#include <algorithm>
#include <exception>
#include <new>

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "BusyCursor.h"
#include "Glyphs.h"
#include "GridLineDelegate.h"
#include "JapaneseFont.h"
#include "PictureFilters.h"
#include "geometry/RenderTile.h"
#include "picture/ImageView.h"
#include "picture/PictureFile.h"
#include "picture/TileBudget.h"
#include "ui_SkewpaveMainFm.h"

namespace skewpave {

namespace {

constexpr int IdColumn = 4;
constexpr int ColumnWidths[] = {50, 44, 44, 44};
// The panels frame their picture or tile with this much on each side.
constexpr int PanelMargin = 4;

QString NoTileText() {
  return QStringLiteral("There is no tile to save yet: choose an angle in the list first.");
}

QString NoTileToCopyText() {
  return QStringLiteral("There is no tile to copy yet: choose an angle in the list first.");
}

void StartDrag(QWidget* Panel, const QMouseEvent* Event, bool& Dragging, QPoint& DragPos) {
  DragPos = Event->globalPosition().toPoint();
  Dragging = true;
  Panel->raise();
}

// Screen coordinates, because the control under the mouse moves with the
// panel while the mouse moves over it.
void ContinueDrag(QWidget* Panel, const QMouseEvent* Event, bool Dragging, QPoint& DragPos) {
  if (!Dragging) return;
  const QPoint Position = Event->globalPosition().toPoint();
  Panel->move(Panel->pos() + (Position - DragPos));
  DragPos = Position;
}

}  // namespace

TMainFm::TMainFm(QWidget* Parent) : QWidget(Parent), Form(std::make_unique<Ui::TMainFm>()), Renderer(RenderTile) {
  Form->setupUi(this);
  move(200, 107);
  // The form creates the panels before the toolbar and the list; they must
  // lie above both, since the user may drag them anywhere.
  Form->OrgImgPnl->raise();
  Form->TilePnl->raise();
  setFont(TJapaneseFont::Make(QStringLiteral("ＭＳ ゴシック"), 16));
  setWindowIcon(TGlyphs::AppIcon());

  Form->ExitBtn->setIcon(TGlyphs::Icon(TGlyphs::TGlyph::Exit));
  Form->OpenBtn->setIcon(TGlyphs::Icon(TGlyphs::TGlyph::Open));
  Form->SaveBtn->setIcon(TGlyphs::Icon(TGlyphs::TGlyph::Save));
  Form->HelpBtn->setIcon(TGlyphs::Icon(TGlyphs::TGlyph::Help));
  Form->HelpBtn->setEnabled(false);

  QTreeWidget* Lv = Form->TileTypeLv;
  for (int Column = 0; Column < IdColumn; ++Column) Lv->setColumnWidth(Column, ColumnWidths[Column]);
  Lv->setColumnHidden(IdColumn, true);
  Lv->header()->setSectionsClickable(true);
  Lv->header()->setSectionsMovable(false);
  Lv->setItemDelegate(new TGridLineDelegate(Lv));

  Form->OrgImg->SetBuffer(&Picture);
  Form->TilePbx->SetBuffer(&TileBmp);

  OpenDialog1 = new QFileDialog(this, QStringLiteral("開く"));
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setNameFilters(TPictureFilters::Open());
  OpenDialog1->selectNameFilter(TPictureFilters::Bmp());
  SaveDialog1 = new QFileDialog(this, QStringLiteral("名前を付けて保存"));
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setNameFilters(TPictureFilters::Save());
  SaveDialog1->selectNameFilter(TPictureFilters::Bmp());

  // Fixed keys rather than the platform's standard ones: not every
  // platform theme binds Quit, and the hints must name what works.
  BindKey(Form->ExitBtn, QKeySequence(Qt::CTRL | Qt::Key_Q));
  BindKey(Form->OpenBtn, QKeySequence(Qt::CTRL | Qt::Key_O));
  BindKey(Form->SaveBtn, QKeySequence(Qt::CTRL | Qt::Key_S));
  BindKey(Form->HelpBtn, QKeySequence(Qt::Key_F1));
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), this), &QShortcut::activated, this, [this] { CopyTile(); });
  setAcceptDrops(true);

  Form->OrgImg->installEventFilter(this);
  Form->TilePbx->installEventFilter(this);
  Lv->installEventFilter(this);

  connect(Form->ExitBtn, &QPushButton::clicked, this, &TMainFm::Exit1Click);
  connect(Form->OpenBtn, &QPushButton::clicked, this, &TMainFm::OpenBtnClick);
  connect(Form->SaveBtn, &QPushButton::clicked, this, &TMainFm::SaveBtnClick);
  connect(Form->HelpBtn, &QPushButton::clicked, this, &TMainFm::HelpBtnClick);
  connect(Form->OrgBmpDspCbx, &QCheckBox::toggled, this, &TMainFm::OrgBmpDspCbxClick);
  connect(Form->TileBmpDspCbx, &QCheckBox::toggled, this, &TMainFm::TileBmpDspCbxClick);
  connect(Lv, &QTreeWidget::itemClicked, this, &TMainFm::TileTypeLvClick);
  connect(Lv->header(), &QHeaderView::sectionClicked, this, &TMainFm::TileTypeLvColumnClick);
}

// The children outlive this class's members (QWidget deletes them later),
// so they must stop reporting to it first.
TMainFm::~TMainFm() {
  Form->OrgImg->removeEventFilter(this);
  Form->TilePbx->removeEventFilter(this);
  Form->TileTypeLv->removeEventFilter(this);
}

bool TMainFm::OpenPicture(const QString& FileName) {
  TPixelBuffer Loaded;
  QString Error;
  bool Ok = false;
  try {
    TBusyCursor Busy;
    Ok = TPictureFile::Load(FileName, Loaded, Error);
  } catch (const std::bad_alloc&) {
    Error = QDir::toNativeSeparators(FileName) + QStringLiteral(": not enough memory to open this picture");
  }
  if (!Ok) {
    ShowError(Error);
    return false;
  }
  Picture = std::move(Loaded);
  Form->OrgImg->resize(Picture.Width(), Picture.Height());
  Form->OrgImgPnl->resize(Picture.Width() + 2 * PanelMargin, Picture.Height() + 2 * PanelMargin);
  Form->OrgImg->update();
  MakeTileTypes();
  return true;
}

bool TMainFm::SaveTile(const QString& FileName) {
  if (TileBmp.IsEmpty()) {
    ShowError(NoTileText());
    return false;
  }
  QString Error;
  bool Saved = false;
  try {
    TBusyCursor Busy;
    Saved = TPictureFile::SaveTile(TileBmp, FileName, Error);
  } catch (const std::bad_alloc&) {
    Error = QDir::toNativeSeparators(FileName) + QStringLiteral(": not enough memory to write the tile");
  }
  if (!Saved) ShowError(Error);
  return Saved;
}

bool TMainFm::CopyTile() {
  if (TileBmp.IsEmpty()) {
    ShowError(NoTileToCopyText());
    return false;
  }
  try {
    TBusyCursor Busy;
    QGuiApplication::clipboard()->setImage(ImageView(TileBmp).copy());
  } catch (const std::bad_alloc&) {
    ShowError(QStringLiteral("Not enough memory to copy the %1 × %2 tile.").arg(TileBmp.Width()).arg(TileBmp.Height()));
    return false;
  }
  return true;
}

void TMainFm::SetHelpDialog(QDialog* Dialog) {
  HelpDlg = Dialog;
  Form->HelpBtn->setEnabled(HelpDlg != nullptr);
}

void TMainFm::SetRenderer(TRenderer NewRenderer) { Renderer = std::move(NewRenderer); }

void TMainFm::paintEvent(QPaintEvent* Event) {
  QPainter Painter(this);
  Background.Paint(Painter, Event->region());
}

bool TMainFm::eventFilter(QObject* Watched, QEvent* Event) {
  const bool Press = Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick;
  const bool Move = Event->type() == QEvent::MouseMove;
  const bool Release = Event->type() == QEvent::MouseButtonRelease;
  if (Watched == Form->OrgImg && (Press || Move || Release)) {
    auto* Mouse = static_cast<QMouseEvent*>(Event);
    if (Press) OrgImgMouseDown(Mouse);
    if (Move) OrgImgMouseMove(Mouse);
    if (Release) OrgImgMouseUp(Mouse);
    return true;
  }
  if (Watched == Form->TilePbx && (Press || Move || Release)) {
    auto* Mouse = static_cast<QMouseEvent*>(Event);
    if (Press) TilePbxMouseDown(Mouse);
    if (Move) TilePbxMouseMove(Mouse);
    if (Release) TilePbxMouseUp(Mouse);
    return true;
  }
  if (Watched == Form->TileTypeLv && Event->type() == QEvent::KeyPress)
    return TileTypeLvKeyPress(static_cast<QKeyEvent*>(Event));
  return QWidget::eventFilter(Watched, Event);
}

void TMainFm::dragEnterEvent(QDragEnterEvent* Event) {
  if (!DroppedFile(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TMainFm::dragMoveEvent(QDragMoveEvent* Event) {
  if (!DroppedFile(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

// The file opens once the drop is over: the program it was dragged from
// is not kept waiting while the picture loads, and a message about a file
// that cannot be read does not appear in the middle of the drag.
void TMainFm::dropEvent(QDropEvent* Event) {
  const QString FileName = DroppedFile(Event->mimeData());
  if (FileName.isEmpty()) return;
  Event->acceptProposedAction();
  QTimer::singleShot(0, this, [this, FileName] { OpenPicture(FileName); });
}

void TMainFm::Exit1Click() { close(); }

void TMainFm::OpenBtnClick() {
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  const QStringList Files = OpenDialog1->selectedFiles();
  if (!Files.isEmpty()) OpenPicture(Files.first());
}

void TMainFm::SaveBtnClick() {
  if (TileBmp.IsEmpty()) {
    ShowError(NoTileText());
    return;
  }
  if (SaveDialog1->exec() != QDialog::Accepted) return;
  const QStringList Files = SaveDialog1->selectedFiles();
  if (!Files.isEmpty()) SaveTile(Files.first());
}

void TMainFm::HelpBtnClick() {
  if (HelpDlg) HelpDlg->exec();
}

void TMainFm::OrgBmpDspCbxClick() { Form->OrgImgPnl->setVisible(Form->OrgBmpDspCbx->isChecked()); }

void TMainFm::TileBmpDspCbxClick() { Form->TilePnl->setVisible(Form->TileBmpDspCbx->isChecked()); }

void TMainFm::OrgImgMouseDown(QMouseEvent* Event) { StartDrag(Form->OrgImgPnl, Event, OrgDragging, OrgDragPos); }

void TMainFm::OrgImgMouseMove(QMouseEvent* Event) { ContinueDrag(Form->OrgImgPnl, Event, OrgDragging, OrgDragPos); }

void TMainFm::OrgImgMouseUp(QMouseEvent*) { OrgDragging = false; }

void TMainFm::TilePbxMouseDown(QMouseEvent* Event) { StartDrag(Form->TilePnl, Event, TileDragging, TileDragPos); }

void TMainFm::TilePbxMouseMove(QMouseEvent* Event) { ContinueDrag(Form->TilePnl, Event, TileDragging, TileDragPos); }

void TMainFm::TilePbxMouseUp(QMouseEvent*) { TileDragging = false; }

void TMainFm::TileTypeLvClick() {
  const QList<QTreeWidgetItem*> Selected = Form->TileTypeLv->selectedItems();
  if (Selected.isEmpty()) return;
  bool IsNumber = false;
  int Id = Selected.first()->text(IdColumn).toInt(&IsNumber);
  if (!IsNumber) Id = 0;
  if (Id < 0 || Id >= TileTypeList.Count()) return;
  QString Error;
  bool Drawn = false;
  {
    TBusyCursor Busy;
    Drawn = DrawTile(TileTypeList[Id], Error);
  }
  if (!Drawn) ShowError(Error);
}

// Enter renders the selected row like a click; the arrow keys only move
// the selection, since rendering a large tile can take seconds.
bool TMainFm::TileTypeLvKeyPress(QKeyEvent* Event) {
  if (Event->key() != Qt::Key_Return && Event->key() != Qt::Key_Enter) return false;
  TileTypeLvClick();
  return true;
}

void TMainFm::TileTypeLvColumnClick(int Column) {
  if (Column == SortColumn) {
    SortOrder = -SortOrder;
  } else {
    SortColumn = Column;
    SortOrder = 1;
  }
  SortRows();
}

// Ordinal comparison of the texts in the sort column, code unit by code
// unit, a text before any longer one it begins: numbers compare as text,
// so "1044" comes before "190"; the angle captions are space-padded to
// one width and therefore still order by value.
int TMainFm::TileTypeLvCompare(const QTreeWidgetItem* Row1, const QTreeWidgetItem* Row2) const {
  const int Order = QString::compare(Row1->text(SortColumn), Row2->text(SortColumn), Qt::CaseSensitive);
  return (Order < 0 ? -1 : Order > 0 ? 1 : 0) * SortOrder;
}

void TMainFm::MakeTileTypes() {
  TileTypeList.MakeTileTypes(Picture.Width(), Picture.Height());
  QTreeWidget* Lv = Form->TileTypeLv;
  Lv->clear();
  const QTreeWidgetItem* Header = Lv->headerItem();
  QList<QTreeWidgetItem*> Rows;
  for (const TTileTypeEntry& Entry : TileTypeList.All()) {
    auto* Row = new QTreeWidgetItem(QStringList{
        QString::fromStdString(Entry.AngleCaption), QString::fromStdString(Entry.WidthText),
        QString::fromStdString(Entry.HeightText), QString::fromStdString(Entry.CopiesText),
        QString::fromStdString(Entry.IdText)});
    for (int Column = 0; Column < Lv->columnCount(); ++Column)
      Row->setTextAlignment(Column, Qt::Alignment(Header->textAlignment(Column)));
    Rows << Row;
  }
  Lv->addTopLevelItems(Rows);
  // While the angle column orders the list, rows are kept in order as they
  // are added; any other sort column waits for the next header click, so
  // the rows then stand in ID order.
  if (SortColumn == 0) SortRows();
}

void TMainFm::SortRows() {
  QTreeWidget* Lv = Form->TileTypeLv;
  QTreeWidgetItem* Current = Lv->currentItem();
  const QList<QTreeWidgetItem*> Selected = Lv->selectedItems();
  QList<QTreeWidgetItem*> Rows = Lv->invisibleRootItem()->takeChildren();
  std::stable_sort(Rows.begin(), Rows.end(),
                   [this](const QTreeWidgetItem* A, const QTreeWidgetItem* B) { return TileTypeLvCompare(A, B) < 0; });
  Lv->addTopLevelItems(Rows);
  if (Current) Lv->setCurrentItem(Current, 0, QItemSelectionModel::NoUpdate);
  for (QTreeWidgetItem* Row : Selected) Row->setSelected(true);
}

// Sets the caption and sizes the tile panel for the entry, then renders.
// A failed render puts caption and panel back and keeps the previous tile,
// so the window never claims a tile it does not show.
bool TMainFm::DrawTile(const TTileTypeEntry& Entry, QString& Error) {
  const TTileType& Type = Entry.Type;
  const QString OldCaption = windowTitle();
  const QSize OldPanelSize = Form->TilePnl->size();
  const QSize OldBoxSize = Form->TilePbx->size();

  // A tile beyond the memory available is refused before anything
  // changes, rather than left to fail (or to be killed) half-way.
  if (const auto TooLarge = TTileBudget::Check(Type.Width, Type.Height)) {
    Error = QString::fromStdString(*TooLarge);
    return false;
  }
  setWindowTitle(QString::asprintf("角度：%s  幅：%d  高さ：%d  Size：×%d", Entry.AngleCaption.c_str(), Type.Width,
                                   Type.Height, Type.Mag));
  Form->TilePnl->resize(Type.Width + 2 * PanelMargin, Type.Height + 2 * PanelMargin);
  Form->TilePbx->resize(Type.Width, Type.Height);
  try {
    TPixelBuffer Rendered;
    Renderer(Type, Picture, Rendered);
    TileBmp = std::move(Rendered);
  } catch (const std::bad_alloc&) {
    Error = QStringLiteral("Not enough memory to render the %1 × %2 tile.").arg(Type.Width).arg(Type.Height);
  } catch (const std::exception& Failure) {
    Error = QStringLiteral("The tile could not be rendered: %1").arg(QString::fromLocal8Bit(Failure.what()));
  }
  if (!Error.isEmpty()) {
    setWindowTitle(OldCaption);
    Form->TilePnl->resize(OldPanelSize);
    Form->TilePbx->resize(OldBoxSize);
    return false;
  }
  Background.SetTile(&TileBmp);
  Form->TilePbx->update();
  update();
  return true;
}

void TMainFm::ShowError(const QString& Text) { QMessageBox::warning(this, QStringLiteral("Skewpave"), Text); }

// The key does what a click does, so a disabled button (Help before its
// dialog is set) ignores its key too.
void TMainFm::BindKey(QPushButton* Button, const QKeySequence& Key) {
  connect(new QShortcut(Key, this), &QShortcut::activated, Button, &QPushButton::click);
  Button->setToolTip(Button->toolTip() + QStringLiteral(" (") + Key.toString(QKeySequence::NativeText) +
                     QLatin1Char(')'));
}

// The first local file among the dropped URLs; empty when there is none
// (text, or addresses of remote files, which the window does not fetch).
QString TMainFm::DroppedFile(const QMimeData* Data) {
  if (!Data || !Data->hasUrls()) return {};
  const QList<QUrl> Urls = Data->urls();
  for (const QUrl& Url : Urls)
    if (Url.isLocalFile()) return Url.toLocalFile();
  return {};
}

}  // namespace skewpave
