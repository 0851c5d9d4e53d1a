#include "ShownTile.h"

#include <algorithm>
#include <exception>
#include <new>

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>
#include <QWidget>

#include "BusyCursor.h"
#include "PanelArea.h"
#include "PixelView.h"
#include "ScreenColours.h"
#include "picture/PictureFile.h"

namespace skewpave {

namespace {

// Whether two tile types of one picture are the same tile: a listed entry
// and the family's candidate for it agree field for field.
bool SameTile(const TTileType& A, const TTileType& B) {
  return A.TypeNo == B.TypeNo && A.Mag == B.Mag && A.Lap == B.Lap && A.TypeH == B.TypeH && A.Width == B.Width &&
         A.Height == B.Height && A.Angle == B.Angle;
}

std::unique_ptr<TTileView> MakeView(const TTileType& Type, std::shared_ptr<const TPixelBuffer> Picture, TMapKind Kind,
                                    const TGap& Gap, std::size_t CacheBytes) {
  return std::make_unique<TTileView>(Type, std::move(Picture), CacheBytes, Kind, Gap);
}

}  // namespace

TShownTile::TShownTile(QWidget* Owner, TPanel Parts, TPanelStep Step)
    : QObject(Owner), Window(Owner), Panel(Parts), PanelStep(std::move(Step)), ViewMaker(MakeView) {
  Frames = new TFrameRenderer(this);
}

// No frames may arrive once the members are gone.
TShownTile::~TShownTile() {
  delete Frames;
  Frames = nullptr;
  SetDrawingCursor(false);
}

int TShownTile::MaxBackgroundStep() const {
  const std::shared_ptr<const TTileView> View = Wanted();
  return View ? MaxBackgroundStepFor(View->Width()) : 1;
}

int TShownTile::MaxBackgroundStepFor(int TileWidth) const {
  int Step = 1;
  while (Step < TPanelArea::MaxStep && 3LL * ((TileWidth + Step - 1) / Step) > Window->width()) Step *= 2;
  return Step;
}

void TShownTile::Zoom(int Step, int Magnify) {
  BgMagnify = std::clamp(Magnify, 1, TPanelArea::MaxMagnify);
  BgStep = BgMagnify > 1 ? 1 : std::clamp(Step, 1, MaxBackgroundStep());
  Redraw();
}

bool TShownTile::ZoomTo(int Step) {
  if (!Wanted()) return false;
  Step = std::clamp(Step, 1, MaxBackgroundStep());
  if (Step == BgStep && BgMagnify == 1) return false;
  Zoom(Step, 1);
  return true;
}

bool TShownTile::ZoomIn() {
  if (!Wanted()) return false;
  if (BgMagnify == 1 && BgStep > 1) return ZoomTo(BgStep / 2);
  const int Magnify = std::min(2 * BgMagnify, TPanelArea::MaxMagnify);
  if (Magnify == BgMagnify) return false;
  Zoom(1, Magnify);
  return true;
}

bool TShownTile::ZoomOut() {
  if (!Wanted()) return false;
  if (BgMagnify == 1) return ZoomTo(BgStep * 2);
  Zoom(1, BgMagnify / 2);
  return true;
}

// Makes the view of the new tile before anything changes, so a failure
// leaves caption, panel and background on the previous tile; they change
// together once its frames are made. The wait cursor is gone by the time
// the caller says what failed.
bool TShownTile::Choose(const TTileType& Type, TMapKind Kind, const TGap& Gap,
                        std::shared_ptr<const TPixelBuffer> From, const QByteArray& FromFile,
                        std::shared_ptr<const TPictureMeta> FromMeta, QString& Error) {
  TBusyCursor Busy;
  Frames->Abandon();
  Pending = nullptr;
  try {
    Pending = ViewMaker(Type, std::move(From), Kind, Gap, MemoryBudget);
    PendingFile = FromFile;
    PendingMeta = std::move(FromMeta);
    PendingSpace = PendingMeta ? TScreenColours::SourceOf(*PendingMeta) : QColorSpace();
    const TFrameRenderer::TOrder Order = OrderFor(Pending);
    if (TFrameRenderer::CostOf(Order) > DrawAtOnce) {
      Redraw();
      return true;
    }
    const TFrameRenderer::TFrames Made = TFrameRenderer::Make(Order);
    Commit(Order, Made);
    SetDrawingCursor(false);
    return true;
  } catch (const std::bad_alloc&) {
    Error = QCoreApplication::translate("skewpave::TMainFm", "Not enough memory to show the %1 × %2 tile.")
                .arg(Type.Width)
                .arg(Type.Height);
  } catch (const std::exception& Failure) {
    Error = QCoreApplication::translate("skewpave::TMainFm", "The tile could not be rendered: %1")
                .arg(QString::fromLocal8Bit(Failure.what()));
  }
  Pending = nullptr;
  SetDrawingCursor(false);
  return false;
}

bool TShownTile::Remap(TMapKind Kind, QString& Error) {
  // View keeps itself, and so the type, alive while drawing replaces the
  // views held here.
  const std::shared_ptr<const TTileView> View = Wanted();
  if (!View || View->Kind() == Kind) return true;
  const QByteArray File = WantedFile();
  std::shared_ptr<const TPictureMeta> Meta = Pending ? PendingMeta : TileMeta;
  return Choose(View->Type(), Kind, View->Gap(), View->SharedPicture(), File, std::move(Meta), Error);
}

bool TShownTile::Recolour(std::uint64_t Colour, QString& Error) {
  const std::shared_ptr<const TTileView> View = Wanted();
  if (!View || View->Gap().Colour == Colour) return true;
  TGap Gap = View->Gap();
  Gap.Colour = Colour;
  const QByteArray File = WantedFile();
  std::shared_ptr<const TPictureMeta> Meta = Pending ? PendingMeta : TileMeta;
  return Choose(View->Type(), View->Kind(), Gap, View->SharedPicture(), File, std::move(Meta), Error);
}

TFrameRenderer::TOrder TShownTile::OrderFor(std::shared_ptr<const TTileView> View) {
  TFrameRenderer::TOrder Order;
  Order.PanelStep = PanelStep(QSize(View->Width(), View->Height()));
  OrderedStep = Order.PanelStep;
  Order.BackgroundStep = std::min(BgStep, MaxBackgroundStepFor(View->Width()));
  Order.Magnify = BgMagnify;
  // What the magnified pixels cover, whole.
  Order.Area = QSize((Window->width() + BgMagnify - 1) / BgMagnify, (Window->height() + BgMagnify - 1) / BgMagnify);
  Order.Space = View == Pending ? PendingSpace : TileSpace;
  Order.View = std::move(View);
  return Order;
}

void TShownTile::Redraw() {
  std::shared_ptr<const TTileView> View = Wanted();
  if (!View) return;
  const TFrameRenderer::TOrder Order = OrderFor(View);
  if (TFrameRenderer::CostOf(Order) <= DrawAtOnce) {
    Frames->Abandon();
    try {
      Commit(Order, TFrameRenderer::Make(Order));
    } catch (const std::exception&) {
      // The window keeps what it shows; the next resize or zoom tries again.
    }
    SetDrawingCursor(false);
    return;
  }
  Frames->Start(Order, [this](const TFrameRenderer::TOrder& Done, TFrameRenderer::TFrames Made, const QString& Error,
                              bool Final) { FramesDone(Done, std::move(Made), Error, Final); });
  SetDrawingCursor(true);
}

void TShownTile::FramesDone(const TFrameRenderer::TOrder& Order, TFrameRenderer::TFrames Made, const QString& Error,
                            bool Final) {
  if (Final) SetDrawingCursor(false);
  if (Error.isEmpty()) {
    Commit(Order, Made);
    return;
  }
  // A tile shown already keeps its frames; a new one is not shown.
  if (Order.View != Pending) return;
  Pending = nullptr;
  emit Failed(Error);
}

// Caption, panel and background change together, to the tile of Order.
void TShownTile::Commit(const TFrameRenderer::TOrder& Order, const TFrameRenderer::TFrames& Made) {
  const bool NewTile = Order.View != Tile;
  if (Order.View == Pending) {
    Pending = nullptr;
    TileFile = PendingFile;
    TileMeta = PendingMeta;
    TileSpace = PendingSpace;
  }
  Tile = Order.View;
  Panel.View->setToolTip(SizeHint(Tile->Type(), TileMeta.get(), QLocale()));
  Panel.View->SetImage(Made.Panel);
  TPanelArea::Size(Panel.Frame, Panel.View, Panel.Scale, Made.Panel.size(), Order.PanelStep);
  Background.Set(Made.Background);
  BgStep = Order.BackgroundStep;
  emit Changed(NewTile);
}

void TShownTile::SetDrawingCursor(bool On) { TBusyCursor::Keep(DrawingCursor, On); }

void TShownTile::PaintBackground(QPainter& Painter, const QRegion& Region) const { Background.Paint(Painter, Region); }

QString TShownTile::Caption() const {
  if (!Tile) return {};
  const TTileType& Type = Tile->Type();
  // The file the tile came from follows its caption: after another
  // picture is opened the title still names the tile's own.
  return QCoreApplication::translate("skewpave::TMainFm", "角度：%1  幅：%2  高さ：%3  Size：×%4")
             .arg(QString::fromStdString(AngleCaption(Type.Angle)))
             .arg(Type.Width)
             .arg(Type.Height)
             .arg(Type.Mag) +
         (TileFile.isEmpty()
              ? QString()
              : QStringLiteral(" — ") + TPictureFile::ShownName(TileFile.mid(TileFile.lastIndexOf('/') + 1)));
}

QString TShownTile::SizeHint(const TTileType& Type, const TPictureMeta* Meta, const QLocale& Locale) {
  const auto Tr = [](const char* Text) { return QCoreApplication::translate("skewpave::TMainFm", Text); };
  if (!Meta || !Meta->HasResolution())
    return Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Tile: %1 × %2 pixels")).arg(Type.Width).arg(Type.Height);
  const bool Inches = Locale.measurementSystem() != QLocale::MetricSystem;
  const double PerInch = Inches ? 1 : 2.54;
  return (Inches ? Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Tile: %1 × %2 pixels, %3 × %4 in"))
                 : Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Tile: %1 × %2 pixels, %3 × %4 cm")))
      .arg(Type.Width)
      .arg(Type.Height)
      .arg(Locale.toString(Type.Width / Meta->ShownXDpi() * PerInch, 'f', 2))
      .arg(Locale.toString(Type.Height / Meta->ShownYDpi() * PerInch, 'f', 2));
}

// The cursor and the selection stay where the keys put them: frames that
// arrive late must not undo keys pressed meanwhile.
void TShownTile::MarkRow(QTreeWidget* List, const std::function<const TTileType*(const QTreeWidgetItem*)>& TypeOf,
                         const TPixelBuffer* Open, const TGap& OpenGap) const {
  // Rows stand for tiles of the picture open, padded by the gap set; a
  // tile still shown from the picture before it, or with another gap, is
  // none of them, whatever its size.
  const TTileType* ShownType = Tile && Tile->SharedPicture().get() == Open && Tile->Gap().Right == OpenGap.Right &&
                                       Tile->Gap().Below == OpenGap.Below
                                   ? &Tile->Type()
                                   : nullptr;
  for (int Row = 0; Row < List->topLevelItemCount(); ++Row) {
    QTreeWidgetItem* Item = List->topLevelItem(Row);
    const TTileType* Type = TypeOf(Item);
    const bool IsShown = ShownType && Type && SameTile(*Type, *ShownType);
    if (IsShown == Item->font(0).bold()) continue;
    for (int Column = 0; Column < List->columnCount(); ++Column) {
      QFont Font = Item->font(Column);
      Font.setBold(IsShown);
      Item->setFont(Column, Font);
    }
  }
}

}  // namespace skewpave
