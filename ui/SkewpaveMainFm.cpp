#include "SkewpaveMainFm.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

#include "BusyCursor.h"
#include "DialogPlacement.h"
#include "Glyphs.h"
#include "MessageText.h"
#include "JapaneseFont.h"
#include "PictureFacts.h"
#include "PictureFilters.h"
#include "PictureScaler.h"
#include "ScreenColours.h"
#include "ScreenFit.h"
#include "decode/PictureLimits.h"
#include "picture/ImageView.h"
#include "picture/PictureFile.h"
#include "output/TileSaver.h"
#include "output/TileWriter.h"
#include "ui_SkewpaveMainFm.h"

namespace skewpave {

TMainFm::TMainFm(QWidget* Parent)
    : QWidget(Parent),
      Form(std::make_unique<Ui::TMainFm>()),
      Panels([this] {
        if (layout()) layout()->activate();
        const int Top = Form->Panel1->geometry().bottom() + 1;
        return QRect(0, Top, std::max(1, Form->TileTypeLv->x()), std::max(1, Form->StatusLbl->y() - Top));
      }) {
  Form->setupUi(this);
  move(200, 107);
  new TScreenFit(this);
  // The form creates the panels before the toolbar and the list; they
  // must lie above the background drawn beneath both.
  Form->OrgImgPnl->raise();
  Form->TilePnl->raise();
  Form->FindPnl->raise();
  Shown = new TShownTile(this, {Form->TilePnl, Form->TilePbx, Form->TileScaleLbl},
                         [this](QSize TileSize) { return TilePanelStep(TileSize); });
  connect(Shown, &TShownTile::Changed, this, &TMainFm::TileChanged);
  connect(Shown, &TShownTile::Failed, this, &TMainFm::TileFailed);
  Floating = std::make_unique<TFloatingPanels>(TFloatingPanels::TParts{Form->OrgImgPnl, Form->OrgImg, Form->TilePnl,
                                                                       Form->TilePbx, Form->FindPnl, Form->FindLbl},
                                               Panels);
  connect(Floating.get(), &TFloatingPanels::PutDown, this, &TMainFm::ArrangePanels);
  Opener = new TPictureOpening(this);
  Scaling = new TPictureScaling(this);
  Recent = std::make_unique<TRecentPictures>();
  RecentMenu = new QMenu(this);
  RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
  RecentMenu->setToolTipsVisible(true);
  Form->OpenBtn->setMenu(RecentMenu);
  connect(RecentMenu, &QMenu::aboutToShow, this, &TMainFm::FillRecentMenu);
  setFont(TJapaneseFont::Make(QStringLiteral("ＭＳ ゴシック"), 16));
  setWindowIcon(TGlyphs::AppIcon());

  Form->ExitBtn->setIcon(TGlyphs::Icon(TGlyphs::TGlyph::Exit));
  Form->OpenBtn->setIcon(TGlyphs::Icon(TGlyphs::TGlyph::Open));
  Form->SaveBtn->setIcon(TGlyphs::Icon(TGlyphs::TGlyph::Save));
  Form->HelpBtn->setIcon(TGlyphs::Icon(TGlyphs::TGlyph::Help));
  // Clicking a toolbar control leaves the focus in the list, so that a
  // later Space or Enter never presses Exit unless the user tabbed there.
  for (QWidget* Control : std::initializer_list<QWidget*>{Form->ExitBtn, Form->OpenBtn, Form->SaveBtn, Form->HelpBtn,
                                                           Form->OrgBmpDspCbx, Form->TileBmpDspCbx,
                                                           Form->SeamlessCbx, Form->GapColourBtn})
    Control->setFocusPolicy(Qt::TabFocus);

  // Captions longer than the form made room for (in another language) push
  // the controls after them along.
  const QList<QWidget*> Along{Form->AngleLbl, Form->AngleEdt, Form->GapLbl, Form->GapEdt, Form->GapColourBtn};
  for (QLabel* Caption : {Form->AngleLbl, Form->GapLbl})
    if (const int Grow = Caption->sizeHint().width() - Caption->width(); Grow > 0) {
      Caption->resize(Caption->width() + Grow, Caption->height());
      for (qsizetype After = Along.indexOf(Caption) + 1; After < Along.size(); ++After)
        Along[After]->move(Along[After]->x() + Grow, Along[After]->y());
    }
  BgScaleWidth = Form->BgScaleLbl->width();
  // The background's scale is told at the right end of the status line,
  // which has room for it: the toolbar's row is the commands' and the
  // fields' own.
  Form->BgScaleLbl->setParent(Form->StatusLbl);
  Form->BgScaleLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Toolbar = std::make_unique<TToolbarFlow>(
      Form->Panel1, QList<QList<QWidget*>>{{Form->ExitBtn},
                                          {Form->OpenBtn, Form->SaveBtn},
                                          {Form->HelpBtn},
                                          {Form->OrgBmpDspCbx},
                                          {Form->TileBmpDspCbx},
                                          {Form->SeamlessCbx},
                                          {Form->AngleLbl, Form->AngleEdt},
                                          {Form->GapLbl, Form->GapEdt, Form->GapColourBtn}});

  QTreeWidget* Lv = Form->TileTypeLv;
  TypeList = std::make_unique<TTileTypeListView>(Lv, [this] { RefitPanels(); });
  Lv->setFocus();

  // The find panel's columns fit their widest texts; the panel is as wide
  // as its list, and as tall as the rows of each search.
  FindPanel =
      std::make_unique<TFindPanel>(Form->FindPnl, Form->FindLbl, Form->FindLv, Form->AngleEdt, TPanelArea::Margin);

  OpenDialog1 = new QFileDialog(this, tr("開く"));
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setNameFilters(TPictureFilters::Open());
  OpenDialog1->selectNameFilter(TPictureFilters::AllPictures());
  SaveDialog1 = new QFileDialog(this, tr("名前を付けて保存"));
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setNameFilters(TPictureFilters::Save());
  SaveDialog1->selectNameFilter(TPictureFilters::Bmp());

  Gaps = new TGapControls(Form->GapEdt, Form->GapColourBtn, this, [this] { return PictureSize(); });

  TDialogPlacement::Keep(OpenDialog1);
  TDialogPlacement::Keep(SaveDialog1);

  // Fixed keys rather than the platform's standard ones: not every
  // platform theme binds Quit, and the hints must name what works.
  BindKey(Form->ExitBtn, QKeySequence(Qt::CTRL | Qt::Key_Q));
  BindKey(Form->OpenBtn, QKeySequence(Qt::CTRL | Qt::Key_O));
  BindKey(Form->SaveBtn, QKeySequence(Qt::CTRL | Qt::Key_S));
  BindKey(Form->HelpBtn, QKeySequence(Qt::Key_F1));
  // Always on, even without a tile: the list would otherwise copy a row's
  // text under the same key.
  AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyTile(); });
  BindKey(Form->SeamlessCbx, QKeySequence(Qt::CTRL | Qt::Key_M));
  // The field is disabled, and the key with it, until a picture is open.
  const QKeySequence FindKey(Qt::CTRL | Qt::Key_F);
  AddShortcut(FindKey, [this] {
    if (!Form->AngleEdt->isEnabled()) return;
    Form->AngleEdt->setFocus(Qt::ShortcutFocusReason);
    Form->AngleEdt->selectAll();
  });
  NameKey(Form->AngleEdt, FindKey);
  ZoomKeys << AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { ZoomOut(); })
           << AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { ZoomIn(); })
           << AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { ZoomIn(); })
           << AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { ZoomBackground(1); });
  setAcceptDrops(true);

  Lv->installEventFilter(this);
  Form->AngleEdt->installEventFilter(this);
  Form->FindLv->installEventFilter(this);

  connect(Form->ExitBtn, &QPushButton::clicked, this, &TMainFm::Exit1Click);
  connect(Form->OpenBtn, &QAbstractButton::clicked, this, &TMainFm::OpenBtnClick);
  connect(Form->SaveBtn, &QPushButton::clicked, this, &TMainFm::SaveBtnClick);
  connect(Form->HelpBtn, &QPushButton::clicked, this, &TMainFm::HelpBtnClick);
  connect(Form->OrgBmpDspCbx, &QCheckBox::toggled, this, &TMainFm::OrgBmpDspCbxClick);
  connect(Form->TileBmpDspCbx, &QCheckBox::toggled, this, &TMainFm::TileBmpDspCbxClick);
  connect(Lv, &QTreeWidget::itemClicked, this, &TMainFm::TileTypeLvClick);
  connect(Form->SeamlessCbx, &QCheckBox::toggled, this, &TMainFm::SeamlessCbxClick);
  connect(Form->AngleEdt, &QLineEdit::returnPressed, this, &TMainFm::AngleEdtReturn);
  connect(Form->FindLv, &QTreeWidget::itemClicked, this, &TMainFm::FindLvClick);
  connect(Gaps, &TGapControls::SidesChanged, this, [this] { ListPicture(true); });
  connect(Gaps, &TGapControls::ColourChanged, this, &TMainFm::GapColourChanged);
  connect(Gaps, &TGapControls::Refused, this, &TMainFm::ShowError);
  connect(Gaps, &TGapControls::DialogClosed, this, &TMainFm::ReturnToWindow);
  UpdateCommands();
}

// The children outlive this class's members (QWidget deletes them later),
// so they must stop reporting to it first.
TMainFm::~TMainFm() {
  // No frames nor pictures may arrive once the members are gone.
  delete Opener;
  Opener = nullptr;
  delete Scaling;
  Scaling = nullptr;
  delete Shown;
  Shown = nullptr;
  Floating.reset();
  Form->TileTypeLv->removeEventFilter(this);
  Form->AngleEdt->removeEventFilter(this);
  Form->FindLv->removeEventFilter(this);
}

bool TMainFm::OpenPicture(const QString& FileName) { return OpenPicture(QFile::encodeName(FileName)); }

bool TMainFm::OpenPicture(const QByteArray& FileName) {
  std::optional<bool> Opened;
  QEventLoop Wait;
  StartOpening(FileName, [&](bool Ok) {
    Opened = Ok;
    Wait.quit();
  });
  if (!Opened) Wait.exec();
  return *Opened;
}

void TMainFm::StartOpening(const QByteArray& FileName, std::function<void(bool)> Then) {
  // The one opening before is abandoned: it never opens.
  if (std::function<void(bool)> Before = std::exchange(OpeningDone, std::move(Then))) Before(false);
  // The picture panel's step comes from where the panels are now, taken
  // here: the found angles close with the open, so only panels the user
  // has put somewhere stand in the picture's way.
  Opener->Start(FileName, Floating->PictureStepFor(),
                [this](TPictureOpening::TOpened Opened) { PictureOpened(std::move(Opened)); });
}

void TMainFm::PictureOpened(TPictureOpening::TOpened Opened) {
  std::function<void(bool)> Then = std::exchange(OpeningDone, nullptr);
  if (!Opened.Picture) {
    ShowError(Opened.Error);
    ReplayHeldKeys();
    if (Then) Then(false);
    return;
  }
  // The panel may show a view of the old picture's pixels: let go of it
  // first, and of the old picture being scaled. The tile's view keeps its
  // own share of the picture it came from.
  Scaling->Abandon();
  Form->OrgImg->SetImage(QImage());
  Picture = std::move(Opened.Picture);
  PictureFile = Opened.File;
  PictureMeta = Opened.Meta ? Opened.Meta : std::make_shared<const TPictureMeta>();
  Form->OrgImg->setToolTip(TPictureFacts::Hint(*PictureMeta, Picture->Wide()));
  Recent->Opened(PictureFile);
  // What the decoder warned of (a file cut short) stays in sight, in place
  // of the name it begins with.
  ShowStatus(tr("%1 (%2 × %3 pixels)")
                 .arg(Opened.Warning.isEmpty() ? ShownFileName(PictureFile) : Opened.Warning)
                 .arg(Picture->Width())
                 .arg(Picture->Height()));
  // The picture scaled already goes in first: the list that follows may
  // widen and so arrange the panels again.
  PictureStep = 0;
  if (Opened.Step > 0) ShowPicture(Opened.Step, Opened.Scaled);
  // A gap that would take this picture past the limits is set aside, and
  // the user told so.
  if (const std::optional<QString> Problem = Gaps->DropIfTooLarge())
    ShowError(*Problem + QLatin1Char('\n') + tr("The picture is listed without a gap."));
  if (Gap().IsEmpty())
    TypeList->Fill(std::move(Opened.Types), Opened.SeamTips);
  else
    ListPicture(false);
  // What was found belongs to the old picture's size.
  CloseFound();
  ArrangePanels();
  // The first row is current, so that the arrow keys and Enter work on the
  // list straight away; it is shown, not yet drawn.
  QTreeWidget* Lv = Form->TileTypeLv;
  if (Lv->topLevelItemCount() > 0) Lv->setCurrentItem(Lv->topLevelItem(0));
  Lv->scrollToTop();
  UpdateCommands();
  // The empty background's hint goes.
  update();
  ReplayHeldKeys();
  if (Then) Then(true);
}

// In the order they came, as if they had come now.
void TMainFm::ReplayHeldKeys() {
  std::vector<std::unique_ptr<QKeyEvent>> Keys = std::exchange(HeldKeys, {});
  for (const std::unique_ptr<QKeyEvent>& Key : Keys) QApplication::sendEvent(Form->TileTypeLv, Key.get());
}

bool TMainFm::SaveTile(const QString& FileName) { return SaveTile(FileName, std::nullopt); }

bool TMainFm::SaveTile(const QString& FileName, std::optional<TTileFormat> Format) {
  const std::shared_ptr<const TTileView> Saved = Shown->Shown();
  if (!Saved) {
    ShowError(tr("There is no tile to save yet: choose an angle in the list first."));
    return false;
  }
  std::optional<std::string> Problem;
  const std::string Name = QFile::encodeName(FileName).toStdString();
  // The picture's profile and resolution go into the file.
  const TTileMeta Meta = Shown->Meta() ? TPictureFile::TileMeta(*Shown->Meta()) : TTileMeta();
  try {
    TBusyCursor Busy;
    // A tile its format cannot hold is refused before the progress
    // dialog shows.
    const TTileFormat Chosen = Format.value_or(TTileSaver::FormatFor(Name));
    const bool Alpha = TTileSaver::TileHasAlpha(Saved->Picture(), Saved->Gap());
    // JPEG holds no alpha: a tile with some is laid over the gap's colour
    // where that shows at all.
    TTileEncoding Encoding;
    if (const std::uint32_t GapColour = Saved->Gap().NarrowColour();
        Chosen == TTileFormat::Jpeg && !Saved->Gap().IsEmpty() && GapColour >> 24 != 0)
      Encoding.Flatten = GapColour & 0xFFFFFFu;
    if (!(Problem = TTileSaver::EncodingProblem(Chosen, Alpha, Encoding)))
      Problem = TTileSaver::SizeProblem(Saved->Width(), Saved->Height(), Chosen, Alpha, Encoding);
    const bool Finished =
        Problem || RunWithProgress(
                       tr("Saving the %1 × %2 tile…").arg(Saved->Width()).arg(Saved->Height()), Saved->Height(),
                       [&](const std::function<bool(int)>& Progress) {
                         Problem = TTileSaver::SaveRendered(Saved->Type(), Saved->Picture(), Name, Progress,
                                                            Saved->Kind(), Format, Meta, Encoding, Saved->Gap());
                       },
                       tr("%1 is still being saved. Stop saving and close the window? Nothing will be written.")
                           .arg(ShownFileName(QFile::encodeName(FileName))));
    if (!Finished && !Problem) Problem = TTileWriter::Cancelled;
  } catch (const std::bad_alloc&) {
    Problem = tr("not enough memory to write the tile").toStdString();
  } catch (const std::exception& Failure) {
    Problem = Failure.what();
  }
  const QString Written = ShownFileName(QFile::encodeName(FileName));
  if (!Problem) {
    QString Status = tr("Saved %1 (%2 × %3)").arg(Written).arg(Saved->Width()).arg(Saved->Height());
    // A 16-bit picture's tile in a format of 8 bits a channel loses its
    // low bits: said where the user looks for what the save came to, in
    // the command line's words.
    if (const TTileFormat Kept = Format ? *Format : TTileSaver::FormatFor(Name);
        Saved->Picture().Wide() && !TTileSaver::KeepsSixteenBits(Kept))
      Status +=
          QStringLiteral(" — ") + tr("%1 holds 8 bits a channel: the tile is written with 8 (PNG and TIFF keep 16)")
                                      .arg(QString::fromStdString(TTileSaver::FormatName(Kept)));
    ShowStatus(Status);
    return true;
  }
  if (*Problem == TTileWriter::Cancelled) {
    ShowStatus(tr("Saving %1 was cancelled: nothing was written.").arg(Written));
    return false;
  }
  const std::string_view Prefix = TTileSaver::CannotWrite;
  const QString Reason = Problem->starts_with(Prefix)
                             ? tr("cannot write: %1").arg(QString::fromStdString(Problem->substr(Prefix.size())))
                             : QString::fromStdString(*Problem);
  ShowError(TPictureFile::ShownName(QFile::encodeName(FileName)) + QStringLiteral(": ") + Reason);
  return false;
}

// Other programs are given the tile as PNG bytes made once, here, off the
// window's thread: asked for an image, the clipboard would otherwise
// encode it anew on the window's thread for every paste.
bool TMainFm::CopyTile() {
  const std::shared_ptr<const TTileView> Copied = Shown->Shown();
  if (!Copied) {
    ShowError(tr("There is no tile to copy yet: choose an angle in the list first."));
    return false;
  }
  const int W = Copied->Width(), H = Copied->Height();
  if (static_cast<long long>(W) * H > MaxCopyPixels) {
    const QString Refused = tr("The %1 × %2 tile is too large for the clipboard: save it as a file instead.").arg(W).arg(H);
    ShowStatus(Refused);
    ShowError(Refused);
    return false;
  }
  std::string Png;
  const TTileMeta Meta = Shown->Meta() ? TPictureFile::TileMeta(*Shown->Meta()) : TTileMeta();
  try {
    TBusyCursor Busy;
    const bool Finished =
        RunWithProgress(tr("Copying the %1 × %2 tile…").arg(W).arg(H), H,
                          [&](const std::function<bool(int)>& Progress) {
          TPixelBuffer Pixels;
          Copied->Renderer().Render(Pixels);
          if (!Progress(H / 2)) return;
          // The second half of the rows: the encoding.
          Png = TTileSaver::PngBytes(Pixels, [&](int Rows) { return Progress(H / 2 + Rows / 2); }, Meta);
        },
        tr("The tile is still being copied. Stop copying and close the window?"));
    if (!Finished) return false;
  } catch (const std::bad_alloc&) {
    ShowError(tr("Not enough memory to copy the %1 × %2 tile.").arg(W).arg(H));
    return false;
  }
  auto* Data = new QMimeData;
  Data->setData(QStringLiteral("image/png"), QByteArray(Png.data(), static_cast<qsizetype>(Png.size())));
  QGuiApplication::clipboard()->setMimeData(Data);
  ShowStatus(tr("Copied the %1 × %2 tile to the clipboard.").arg(W).arg(H));
  return true;
}

bool TMainFm::RunWithProgress(const QString& Label, int Total, const TProgressRun::TWork& Work,
                              const QString& Question) {
  StopQuestion = Question;
  const bool Finished = TProgressRun::Run(this, ProgressHook, Label, Total, Work, &CancelRun);
  // Closed once what was written is gone, and the status said so.
  if (CloseWhenStopped) QTimer::singleShot(0, this, &QWidget::close);
  return Finished;
}

void TMainFm::closeEvent(QCloseEvent* Event) {
  if (!CancelRun) {
    QWidget::closeEvent(Event);
    return;
  }
  Event->ignore();
  if (CloseWhenStopped) return;
  QMessageBox Ask(QMessageBox::Question, QStringLiteral("Skewpave"), TMessageText::Lines(StopQuestion),
                  QMessageBox::Yes | QMessageBox::No, this);
  Ask.setDefaultButton(QMessageBox::No);
  TDialogPlacement::Keep(&Ask);
  // The work may end while the question is up; then there is nothing to
  // stop, and the window closes all the same.
  if (Ask.exec() != QMessageBox::Yes) return;
  CloseWhenStopped = true;
  if (CancelRun)
    CancelRun();
  else
    QTimer::singleShot(0, this, &QWidget::close);
}

void TMainFm::SetHelpDialog(QDialog* Dialog) {
  HelpDlg = Dialog;
  UpdateCommands();
}

void TMainFm::SetViewMaker(TViewMaker Maker) { Shown->SetViewMaker(std::move(Maker)); }

void TMainFm::SetMemoryBudget(std::size_t Bytes) { Shown->SetMemoryBudget(Bytes); }

bool TMainFm::Drawing() const { return Shown->Drawing() || Scaling->Busy(); }

int TMainFm::BackgroundStep() const { return Shown->BackgroundStep(); }

int TMainFm::BackgroundMagnify() const { return Shown->Magnify(); }

int TMainFm::MaxBackgroundStep() const { return Shown->MaxBackgroundStep(); }

void TMainFm::ZoomBackground(int Step) {
  if (Shown->ZoomTo(Step)) UpdateCommands();
}

void TMainFm::ZoomIn() {
  if (Shown->ZoomIn()) UpdateCommands();
}

void TMainFm::ZoomOut() {
  if (Shown->ZoomOut()) UpdateCommands();
}

void TMainFm::paintEvent(QPaintEvent* Event) {
  QPainter Painter(this);
  try {
    Shown->PaintBackground(Painter, Event->region());
  } catch (const std::bad_alloc&) {
    // The background is decoration: without memory for it the window
    // stays usable, and the next paint tries again.
  }
  // Until a picture is open, the empty background says how to get one,
  // below the panels that are still empty.
  const QString Hint = EmptyHint();
  if (Hint.isEmpty()) return;
  QRect Room = Panels.Free();
  Room.setTop(std::max(Form->OrgImgPnl->geometry().bottom(), Form->TilePnl->geometry().bottom()) + 1);
  Painter.setPen(palette().color(QPalette::WindowText));
  Painter.drawText(Room, Qt::AlignCenter | Qt::TextSingleLine, Hint);
}

QString TMainFm::EmptyHint() const {
  return Picture ? QString() : tr("Open a picture (Ctrl+O), or drop one on the window.");
}

void TMainFm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Rows of controls for the width, before the panels find their room
  // below them.
  if (Toolbar) Toolbar->Arrange(width());
  RefitPanels();
}

void TMainFm::wheelEvent(QWheelEvent* Event) {
  if (!(Event->modifiers() & Qt::ControlModifier) || Event->angleDelta().y() == 0) {
    QWidget::wheelEvent(Event);
    return;
  }
  if (Event->angleDelta().y() > 0)
    ZoomIn();
  else
    ZoomOut();
  Event->accept();
}

bool TMainFm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* Key = static_cast<QKeyEvent*>(Event);
    // Keys for the list while a picture opens are meant for its rows,
    // which are not there yet: they wait for them.
    if (Watched == Form->TileTypeLv && Opener && Opener->Busy()) {
      HeldKeys.emplace_back(Key->clone());
      return true;
    }
    if (Watched == Form->TileTypeLv) return TileTypeLvKeyPress(Key);
    if (Watched == Form->AngleEdt) return AngleEdtKeyPress(Key);
    if (Watched == Form->FindLv) return FindLvKeyPress(Key);
  }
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
  const QByteArray FileName = DroppedFile(Event->mimeData());
  if (FileName.isEmpty()) return;
  Event->acceptProposedAction();
  QTimer::singleShot(0, this, [this, FileName] { StartOpening(FileName); });
}

void TMainFm::Exit1Click() { close(); }

void TMainFm::OpenBtnClick() {
  // Where the last picture came from, the folders of the others at hand.
  if (const QString Folder = Recent->LastFolder(); !Folder.isEmpty() && QFileInfo(Folder).isDir())
    OpenDialog1->setDirectory(Folder);
  QStringList Folders;
  for (const QByteArray& File : Recent->Files())
    if (const QString Folder = QFileInfo(QFile::decodeName(File)).absolutePath(); !Folders.contains(Folder))
      Folders << Folder;
  OpenDialog1->setHistory(Folders);
  const bool Accepted = OpenDialog1->exec() == QDialog::Accepted;
  ReturnToWindow();
  if (!Accepted) return;
  const QStringList Files = OpenDialog1->selectedFiles();
  if (!Files.isEmpty()) StartOpening(QFile::encodeName(Files.first()));
}

void TMainFm::FillRecentMenu() {
  RecentMenu->clear();
  const QList<QByteArray> Files = Recent->Files();
  if (Files.isEmpty()) RecentMenu->addAction(tr("No recent pictures"))->setEnabled(false);
  for (int At = 0; At < Files.size(); ++At) {
    const QByteArray File = Files[At];
    // 1 to 9, then 0, as the keys to choose them.
    const QString Key = At < 9 ? QString::number(At + 1) : QStringLiteral("0");
    QAction* Entry =
        RecentMenu->addAction(QStringLiteral("&%1  %2").arg(Key, ShownFileName(File).replace(QLatin1Char('&'), QStringLiteral("&&"))));
    Entry->setToolTip(TPictureFile::ShownName(File));
    connect(Entry, &QAction::triggered, this, [this, File] {
      StartOpening(File, [this, File](bool Opened) {
        if (!Opened && !QFileInfo::exists(QFile::decodeName(File))) Recent->Forget(File);
      });
    });
  }
}

// The type chosen in the dialog decides the format, and its extension is
// added to a name without one (asking before that name is replaced, and
// back in the dialog with the name as typed when the answer is no). A
// name that ends in the other type's extension keeps it and its format,
// so no file holds one format under the other's name; any other
// extension gets the chosen one after it.
void TMainFm::SaveBtnClick() {
  const std::shared_ptr<const TTileView> Tile = Shown->Shown();
  if (!Tile) return;
  // Beside the picture the tile came from, named after both as --all
  // names tiles: "photo-018.4deg-190x63", the type's extension to come.
  if (!Shown->File().isEmpty()) {
    const QFileInfo Source(QFile::decodeName(Shown->File()));
    SaveDialog1->setDirectory(Source.absolutePath());
    SaveDialog1->selectFile(Source.completeBaseName() + QLatin1Char('-') +
                            QString::fromStdString(TileNameStem(Tile->Type())));
  }
  for (;;) {
    const bool Accepted = SaveDialog1->exec() == QDialog::Accepted;
    ReturnToWindow();
    if (!Accepted) return;
    const QStringList Files = SaveDialog1->selectedFiles();
    if (Files.isEmpty()) return;
    const QString Filter = SaveDialog1->selectedNameFilter();
    const TTileFormat Chosen = Filter == TPictureFilters::Png()    ? TTileFormat::Png
                               : Filter == TPictureFilters::Tiff() ? TTileFormat::Tiff
                               : Filter == TPictureFilters::Webp() ? TTileFormat::Webp
                               : Filter == TPictureFilters::Jpeg() ? TTileFormat::Jpeg
                                                                   : TTileFormat::Bmp;
    QString Name = Files.first();
    std::optional<TTileFormat> Named = TTileSaver::NamedFormat(QFile::encodeName(Name).toStdString());
    if (!Named || !QFileInfo(Name).fileName().contains(QLatin1Char('.'))) {
      Name += Chosen == TTileFormat::Png    ? QStringLiteral(".png")
              : Chosen == TTileFormat::Tiff ? QStringLiteral(".tif")
              : Chosen == TTileFormat::Webp ? QStringLiteral(".webp")
              : Chosen == TTileFormat::Jpeg ? QStringLiteral(".jpg")
                                            : QStringLiteral(".bmp");
      Named = Chosen;
      if (QFileInfo::exists(Name)) {
        QMessageBox Ask(QMessageBox::Warning, SaveDialog1->windowTitle(),
                        tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(Name).fileName()),
                        QMessageBox::Yes | QMessageBox::No, this);
        Ask.setDefaultButton(QMessageBox::No);
        TDialogPlacement::Keep(&Ask);
        const bool Replace = Ask.exec() == QMessageBox::Yes;
        ReturnToWindow();
        if (!Replace) {
          SaveDialog1->selectFile(Files.first());
          continue;
        }
      }
    }
    SaveTile(Name, Named);
    return;
  }
}

void TMainFm::HelpBtnClick() {
  if (!HelpDlg) return;
  HelpDlg->exec();
  ReturnToWindow();
}

// After a dialog the window is active again and the keys reach it, even
// where the window manager leaves the focus elsewhere: with the focus
// widget it had, else the list.
void TMainFm::ReturnToWindow() {
  QWidget* Focus = focusWidget();
  activateWindow();
  raise();
  if (Focus && Focus->isEnabled() && Focus->isVisible())
    Focus->setFocus(Qt::ActiveWindowFocusReason);
  else
    Form->TileTypeLv->setFocus(Qt::ActiveWindowFocusReason);
}

void TMainFm::OrgBmpDspCbxClick() {
  Form->OrgImgPnl->setVisible(Form->OrgBmpDspCbx->isChecked());
  ArrangePanels();
}

void TMainFm::TileBmpDspCbxClick() {
  Form->TilePnl->setVisible(Form->TileBmpDspCbx->isChecked());
  ArrangePanels();
}

// The current row: the one the click or the keys put the cursor on.
void TMainFm::TileTypeLvClick() {
  const QTreeWidgetItem* Row = Form->TileTypeLv->currentItem();
  const TTileType* Type = Row ? TypeList->TypeOf(Row) : nullptr;
  if (Type) ChooseTile(*Type);
}

// Enter shows the current row's tile like a click; the arrow keys only
// move the selection.
bool TMainFm::TileTypeLvKeyPress(QKeyEvent* Event) {
  if (Event->key() != Qt::Key_Return && Event->key() != Qt::Key_Enter) return false;
  TileTypeLvClick();
  return true;
}

// The tile shown (or still being drawn) is drawn anew with the other map.
// When that fails the box goes back to the map still shown, which Save
// and Copy keep using.
void TMainFm::SeamlessCbxClick() {
  QString Error;
  if (!Shown->Remap(MapKind(), Error)) TileFailed(Error);
}

void TMainFm::AngleEdtReturn() {
  if (!Picture) return;
  QString Reason;
  const TFindPanel::TSearch Done = FindPanel->Search(PaddedSize().width(), PaddedSize().height(), Reason);
  if (Done == TFindPanel::TSearch::Listed) {
    MarkShownRows();
    ShowFound();
    return;
  }
  ShowError(Reason);
  if (Done == TFindPanel::TSearch::NotAnAngle) {
    // Back in the field, ready to type over, whichever window manager
    // decides where the focus goes when the message closes.
    activateWindow();
    Form->AngleEdt->setFocus(Qt::OtherFocusReason);
    Form->AngleEdt->selectAll();
  }
}

bool TMainFm::AngleEdtKeyPress(QKeyEvent* Event) { return ActOnFindKey(FindPanel->FieldKey(*Event)); }

void TMainFm::FindLvClick() {
  const QTreeWidgetItem* Row = Form->FindLv->currentItem();
  const TTileType* Type = Row ? FindPanel->TypeOf(Row) : nullptr;
  if (Type) ChooseTile(*Type);
}

bool TMainFm::FindLvKeyPress(QKeyEvent* Event) { return ActOnFindKey(FindPanel->ListKey(*Event)); }

// Does what a key in the find panel asks of the window; false where the
// field or the list keeps the key.
bool TMainFm::ActOnFindKey(TFindPanel::TKey Key) {
  switch (Key) {
    case TFindPanel::TKey::Kept: return false;
    case TFindPanel::TKey::Moved: return true;
    case TFindPanel::TKey::Close: CloseFound(); return true;
    case TFindPanel::TKey::Choose: FindLvClick(); return true;
  }
  return false;
}

void TMainFm::ListPicture(bool KeepChoice) {
  if (!Picture) return;
  QTreeWidget* Lv = Form->TileTypeLv;
  // The entry of the current row, and whether the tile shown is of this
  // picture: both are looked for among the new entries by Mag, Lap and
  // variant, which name the same way of laying the copies at any gap.
  // Mag, Lap and variant; Mag 0 for none.
  struct TWay {
    int Mag = 0, Lap = 0, TypeNo = 0;
  };
  const auto WayOf = [](const TTileType* Type) { return Type ? TWay{Type->Mag, Type->Lap, Type->TypeNo} : TWay{}; };
  const QTreeWidgetItem* Current = Lv->currentItem();
  const TWay Was = WayOf(KeepChoice && Current ? TypeList->TypeOf(Current) : nullptr);
  const std::shared_ptr<const TTileView> Tile = Shown->Wanted();
  const TWay ShownWas = WayOf(KeepChoice && Tile && Tile->SharedPicture() == Picture ? &Tile->Type() : nullptr);
  const QSize Size = PaddedSize();
  TTileTypeList Types;
  Types.MakeTileTypes(Size.width(), Size.height());
  const QStringList Tips = TPictureOpening::SeamTips(Types, Size.width(), Size.height());
  TypeList->Fill(std::move(Types), Tips);
  // What was found belongs to the size before.
  CloseFound();
  const auto RowOf = [&](const TWay& Way) -> QTreeWidgetItem* {
    for (int Row = 0; Way.Mag > 0 && Row < Lv->topLevelItemCount(); ++Row) {
      const TTileType* Listed = TypeList->TypeOf(Lv->topLevelItem(Row));
      if (Listed && Listed->Mag == Way.Mag && Listed->Lap == Way.Lap && Listed->TypeNo == Way.TypeNo)
        return Lv->topLevelItem(Row);
    }
    return nullptr;
  };
  QTreeWidgetItem* Again = RowOf(Was);
  if (!Again && Lv->topLevelItemCount() > 0) Again = Lv->topLevelItem(0);
  if (Again) {
    Lv->setCurrentItem(Again);
    Lv->scrollToItem(Again);
  }
  if (const QTreeWidgetItem* Row = RowOf(ShownWas)) ChooseTile(*TypeList->TypeOf(Row));
  MarkShownRows();
  UpdateCommands();
}

void TMainFm::SetGapColour(const QColor& Colour) { Gaps->SetColour(Colour); }

void TMainFm::GapColourChanged() {
  // Only a tile of the picture and gap listed takes the new colour: one
  // kept from another picture or gap stays as it was chosen.
  const TGap& Spacing = Gap();
  const std::shared_ptr<const TTileView> Tile = Shown->Wanted();
  if (!Tile || Tile->SharedPicture() != Picture || Tile->Gap().Right != Spacing.Right ||
      Tile->Gap().Below != Spacing.Below)
    return;
  QString Error;
  if (!Shown->Recolour(Spacing.Colour, Error)) TileFailed(Error);
}

TMapKind TMainFm::MapKind() const { return Form->SeamlessCbx->isChecked() ? TMapKind::Seamless : TMapKind::Literal; }

void TMainFm::ChooseTile(const TTileType& Type) {
  QString Error;
  if (Shown->Choose(Type, MapKind(), Gap(), Picture, PictureFile, PictureMeta, Error)) return;
  MarkShownRows();
  ShowError(Error);
}

void TMainFm::TileChanged(bool NewTile) {
  if (NewTile) {
    setWindowTitle(Shown->Caption());
    Form->TilePnl->raise();
    MarkShownRows();
  }
  ArrangePanels();
  UpdateCommands();
  update();
}

// The box goes back to the map still shown, which Save and Copy keep
// using.
void TMainFm::TileFailed(const QString& Error) {
  MarkShownRows();
  if (const std::shared_ptr<const TTileView> Tile = Shown->Shown(); Tile && Tile->Kind() != MapKind()) {
    const QSignalBlocker Quiet(Form->SeamlessCbx);
    Form->SeamlessCbx->setChecked(Tile->Kind() == TMapKind::Seamless);
  }
  ShowError(Error);
}

// Each list marks the row of the tile shown, in bold, and no other, so
// that neither seems to show another tile than the one the window shows,
// saves and copies.
void TMainFm::MarkShownRows() {
  Shown->MarkRow(
      Form->TileTypeLv, [this](const QTreeWidgetItem* Row) { return TypeList->TypeOf(Row); }, Picture.get(), Gap());
  Shown->MarkRow(
      Form->FindLv, [this](const QTreeWidgetItem* Row) { return FindPanel->TypeOf(Row); }, Picture.get(), Gap());
}

// Puts the panel with the tiles just found above the others, at the top
// right of the free area below the angle field, or where the user left it.
void TMainFm::ShowFound() {
  Floating->ShowingFound();
  Form->FindPnl->show();
  Form->FindPnl->raise();
  ArrangePanels();
}

// Empties and hides the find panel; the focus goes back to the list.
void TMainFm::CloseFound() {
  const bool HadFocus =
      Form->FindPnl->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == Form->AngleEdt;
  const bool WasShown = !Form->FindPnl->isHidden();
  Form->FindPnl->hide();
  FindPanel->Clear();
  if (HadFocus) Form->TileTypeLv->setFocus(Qt::OtherFocusReason);
  if (WasShown) ArrangePanels();
}

// The one place that decides what can be used now.
void TMainFm::UpdateCommands() {
  const bool HasTile = Shown->Shown() != nullptr;
  Form->SaveBtn->setEnabled(HasTile);
  Form->AngleLbl->setEnabled(Picture != nullptr);
  Form->AngleEdt->setEnabled(Picture != nullptr);
  Form->HelpBtn->setEnabled(HelpDlg != nullptr);
  for (QShortcut* Key : ZoomKeys) Key->setEnabled(HasTile);
  Form->BgScaleLbl->setVisible(HasTile);
  Form->BgScaleLbl->setText(tr("Background %1").arg(TPanelArea::ScaleText(BackgroundStep(), BackgroundMagnify())));
  QLabel* Status = Form->StatusLbl;
  QLabel* Scale = Form->BgScaleLbl;
  Scale->resize(std::max(BgScaleWidth, Scale->sizeHint().width()), Scale->height());
  Scale->move(Status->width() - Scale->width() - ScaleMargin, (Status->height() - Scale->height()) / 2);
  // The status text stops short of the scale.
  Status->setContentsMargins(0, 0, HasTile ? Scale->width() + 2 * ScaleMargin : 0, 0);
  if (Toolbar) Toolbar->Arrange(width());
}

void TMainFm::ShowStatus(const QString& Text) {
  Form->StatusLbl->setText(Text);
  // The whole line, where the window is too narrow for it.
  Form->StatusLbl->setToolTip(Text);
}

QString TMainFm::ShownFileName(const QByteArray& FileName) {
  return TPictureFile::ShownName(FileName.mid(FileName.lastIndexOf('/') + 1));
}

void TMainFm::ShowError(const QString& Text) {
  QMessageBox Box(QMessageBox::Warning, QStringLiteral("Skewpave"), TMessageText::Lines(Text), QMessageBox::Ok, this);
  TDialogPlacement::Keep(&Box);
  Box.exec();
  ReturnToWindow();
}

// The key does what a click does, so a disabled button (Help before its
// dialog is set) ignores its key too.
void TMainFm::BindKey(QAbstractButton* Button, const QKeySequence& Key) {
  connect(new QShortcut(Key, this), &QShortcut::activated, Button, &QAbstractButton::click);
  NameKey(Button, Key);
}

void TMainFm::NameKey(QWidget* Control, const QKeySequence& Key) {
  Control->setToolTip(Control->toolTip() + QStringLiteral(" (") + Key.toString(QKeySequence::NativeText) +
                      QLatin1Char(')'));
}

QShortcut* TMainFm::AddShortcut(const QKeySequence& Key, const std::function<void()>& Action) {
  auto* Shortcut = new QShortcut(Key, this);
  connect(Shortcut, &QShortcut::activated, this, Action);
  return Shortcut;
}

// The first local file among the dropped URLs; empty when there is none
// (text, or addresses of remote files, which the window does not fetch).
// The path's bytes are those the address encodes, UTF-8 or not.
QByteArray TMainFm::DroppedFile(const QMimeData* Data) {
  if (!Data || !Data->hasUrls()) return {};
  const QList<QUrl> Urls = Data->urls();
  for (const QUrl& Url : Urls)
    if (Url.isLocalFile()) return QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1());
  return {};
}

void TMainFm::ArrangePanels() {
  if (Arranging || !Shown || !Floating) return;
  Arranging = true;
  const std::shared_ptr<const TTileView> Wanted = Shown->Wanted();
  // The tile wanted at the step its room allows; the one shown is drawn
  // anew when that step is not the one its frames were ordered at.
  if (Wanted && TilePanelStep(QSize(Wanted->Width(), Wanted->Height())) != Shown->OrderedPanelStep()) Shown->Redraw();
  const std::shared_ptr<const TTileView> Tile = Shown->Shown();
  const TFloatingPanels::TLayout Made =
      Floating->Layout(PictureSize(), Tile ? QSize(Tile->Width(), Tile->Height()) : QSize());
  if (Made.PictureAt != TFloatingPanels::TLayout::None) {
    try {
      ShowPicture(Made.Places[Made.PictureAt].Step);
    } catch (const std::bad_alloc&) {
      // The panel keeps its last image; the next resize tries again.
    }
  }
  Floating->Place(Made);
  Arranging = false;
}

QSize TMainFm::PictureSize() const { return Picture ? QSize(Picture->Width(), Picture->Height()) : QSize(); }

QSize TMainFm::PaddedSize() const {
  return Picture ? QSize(Gap().PaddedWidth(Picture->Width()), Gap().PaddedHeight(Picture->Height())) : QSize();
}

int TMainFm::TilePanelStep(QSize TileSize) const { return Floating->TileStep(PictureSize(), TileSize); }

void TMainFm::ShowPicture(int Step, const QImage& Scaled) {
  if (!Picture || Step == PictureStep) return;
  PictureStep = Step;
  Scaling->Abandon();
  const QSize Size = TPictureScaler::ScaledSize(*Picture, Step);
  const QColorSpace Space = PictureMeta ? TScreenColours::SourceOf(*PictureMeta) : QColorSpace();
  if (!Scaled.isNull()) {
    // Made on the colours of the screen already.
    Form->OrgImg->SetImage(Scaled);
  } else if (Step == 1 && !Picture->Wide()) {
    // The picture itself; converted to the screen's colours it is copied,
    // but a picture shown at 1:1 is no larger than the window.
    QImage Panel = ImageView(*Picture);
    TScreenColours::ToScreen(Panel, Space);
    Form->OrgImg->SetImage(Panel);
  } else if (static_cast<long long>(Picture->PixelCount()) <= TPictureScaler::AtOnce) {
    Form->OrgImg->SetImage(TPictureScaling::Make(*Picture, Step, Space));
  } else {
    // Until the picture is scaled off the window's thread, the panel
    // stretches what it showed to its new size.
    if (const QImage Before = Form->OrgImg->Image(); !Before.isNull())
      Form->OrgImg->SetImage(Before.scaled(Size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    Scaling->Start(Picture, Step, Space, [this, Of = Picture, Step](QImage Made) {
      if (!Made.isNull() && Of == Picture && Step == PictureStep) Form->OrgImg->SetImage(Made);
    });
  }
  TPanelArea::Size(Form->OrgImgPnl, Form->OrgImg, Form->OrgScaleLbl, Size, Step);
}

// The frames follow the window's size, and the panels their room.
void TMainFm::RefitPanels() {
  if (!Shown) return;
  Shown->Zoom(Shown->BackgroundStep(), Shown->Magnify());
  ArrangePanels();
  UpdateCommands();
}

}  // namespace skewpave
