#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QColorSpace>
#include <QObject>
#include <QSize>
#include <QString>

#include "FrameRenderer.h"
#include "TileView.h"
#include "TiledBackground.h"
#include "decode/PictureMeta.h"
#include "geometry/PixelBuffer.h"
#include "geometry/TileMap.h"
#include "geometry/TileType.h"

class QLabel;
class QLocale;
class QPainter;
class QRegion;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace skewpave {

class TPixelView;

// The tile the window shows, saves and copies, and the one chosen after
// it whose frames are still being made. Each is a view of the picture it
// was chosen from, which it keeps whatever picture is opened since. A
// choice changes nothing until its frames are made: then the tile panel,
// the background and the caption change together and Changed is
// emitted; a choice that cannot be drawn leaves the tile shown as it was
// and emits Failed. Frames cheap enough are made at once, the rest on the
// frame renderer's thread under the busy cursor. The background shows
// the tile at 1/BackgroundStep(), or magnified Magnify() times.
class TShownTile : public QObject {
  Q_OBJECT

 public:
  // The tile panel's parts.
  struct TPanel {
    QWidget* Frame = nullptr;
    TPixelView* View = nullptr;
    QLabel* Scale = nullptr;
  };
  // The halving step for the tile panel of a tile of that size.
  using TPanelStep = std::function<int(QSize Tile)>;
  using TViewMaker = std::function<std::unique_ptr<TTileView>(const TTileType&, std::shared_ptr<const TPixelBuffer>,
                                                              TMapKind, const TGap&, std::size_t)>;

  // Window is the background's owner: frames cover its size.
  TShownTile(QWidget* Window, TPanel Panel, TPanelStep PanelStep);
  ~TShownTile() override;

  void SetViewMaker(TViewMaker Maker) { ViewMaker = std::move(Maker); }
  void SetMemoryBudget(std::size_t Bytes) { MemoryBudget = Bytes; }

  // The tile shown; null before the first.
  const std::shared_ptr<const TTileView>& Shown() const { return Tile; }
  // The tile the window will show: the pending one, else the one shown.
  std::shared_ptr<const TTileView> Wanted() const { return Pending ? Pending : Tile; }
  // The file the tile shown came from, and the pending one's.
  const QByteArray& File() const { return TileFile; }
  const QByteArray& WantedFile() const { return Pending ? PendingFile : TileFile; }
  // What the file of the tile shown says about its pixels (its profile
  // and resolution go into the tile's files); null before the first.
  const std::shared_ptr<const TPictureMeta>& Meta() const { return TileMeta; }

  // Shows the tile of Type with the map of Kind, of From, the picture
  // read from FromFile, padded by Gap (Type is an entry of the padded
  // picture). False, with Error, when its view cannot be made or its
  // cheap frames not drawn; the tile shown stays.
  bool Choose(const TTileType& Type, TMapKind Kind, const TGap& Gap, std::shared_ptr<const TPixelBuffer> From,
              const QByteArray& FromFile, std::shared_ptr<const TPictureMeta> FromMeta, QString& Error);
  // Shows the tile wanted with the map of Kind, of the picture it came
  // from whatever picture has been opened since. False, with Error, as
  // Choose; true when it has that map already.
  bool Remap(TMapKind Kind, QString& Error);
  // Shows the tile wanted with its gap in Colour instead (16 bits a
  // channel), as Remap does; true when it has that colour already.
  bool Recolour(std::uint64_t Colour, QString& Error);
  // Makes the frames of the tile wanted again, for the current steps and
  // the window's size.
  void Redraw();
  bool Drawing() const { return Frames->Busy(); }
  // The tile panel's step of the frames last ordered.
  int OrderedPanelStep() const { return OrderedStep; }

  int BackgroundStep() const { return BgStep; }
  int Magnify() const { return BgMagnify; }
  // The coarsest step worth showing: the first at which three copies of
  // the wanted tile fit across the window.
  int MaxBackgroundStep() const;
  // 1/Step for Magnify 1, else Magnify:1 at step 1.
  void Zoom(int Step, int Magnify);
  // Each says whether the zoom changed; none does without a tile. At
  // 1/Step (within 1 and MaxBackgroundStep()), unmagnified:
  bool ZoomTo(int Step);
  // One step nearer, 1/4, 1/2, 1:1, 2:1 ... up to 16:1, or farther.
  bool ZoomIn();
  bool ZoomOut();

  void PaintBackground(QPainter& Painter, const QRegion& Region) const;
  // "角度：… — photo.jpg", the window's title for the tile shown.
  QString Caption() const;
  // The tile panel's tooltip: the tile's size in pixels and, where Meta
  // gives a resolution, on paper, in inches where Locale measures in
  // imperial units and in centimetres elsewhere.
  static QString SizeHint(const TTileType& Type, const TPictureMeta* Meta, const QLocale& Locale);
  // Marks the row of List that stands for the tile shown (through
  // TypeOf) in bold, and no other; none when the tile is not of Open,
  // the picture the list was made for, padded by a gap of OpenGap's
  // sides. The cursor stays where it is.
  void MarkRow(QTreeWidget* List, const std::function<const TTileType*(const QTreeWidgetItem*)>& TypeOf,
               const TPixelBuffer* Open, const TGap& OpenGap) const;

  // What is drawn at once instead of on the renderer's thread: at most
  // this many settled pixels (a few milliseconds of work).
  static constexpr double DrawAtOnce = 1e6;

 signals:
  // The frames of a tile were committed; NewTile when it is another tile
  // than the one shown before (not only another size or zoom of it).
  void Changed(bool NewTile);
  // A pending tile could not be drawn, for Error; the tile shown stays.
  void Failed(const QString& Error);

 private:
  TFrameRenderer::TOrder OrderFor(std::shared_ptr<const TTileView> View);
  int MaxBackgroundStepFor(int TileWidth) const;
  void FramesDone(const TFrameRenderer::TOrder& Order, TFrameRenderer::TFrames Made, const QString& Error, bool Final);
  void Commit(const TFrameRenderer::TOrder& Order, const TFrameRenderer::TFrames& Made);
  void SetDrawingCursor(bool On);

  QWidget* Window;
  TPanel Panel;
  TPanelStep PanelStep;
  TViewMaker ViewMaker;
  std::size_t MemoryBudget = std::size_t{64} << 20;
  std::shared_ptr<const TTileView> Tile;
  std::shared_ptr<const TTileView> Pending;
  QByteArray TileFile;
  QByteArray PendingFile;
  std::shared_ptr<const TPictureMeta> TileMeta;
  std::shared_ptr<const TPictureMeta> PendingMeta;
  // Their pictures' colour spaces, the frames are drawn from.
  QColorSpace TileSpace;
  QColorSpace PendingSpace;
  int BgStep = 1;
  int BgMagnify = 1;
  int OrderedStep = 0;
  TTiledBackground Background;
  TFrameRenderer* Frames = nullptr;
  bool DrawingCursor = false;
};

}  // namespace skewpave
