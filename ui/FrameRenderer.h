#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include <QColorSpace>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include "LatestWork.h"
#include "TileView.h"
#include "TiledBackground.h"

namespace skewpave {

// Makes what the window shows of a tile, the panel's image and the
// background, on a thread of its own, so that choosing a tile of any size
// never holds up the window. When the frames are scaled down and costly,
// coarse ones (a pixel per block) come first, then the averaged ones. One
// order is made at a time: a new one abandons the one still running,
// which stops between rows and never reports again. The frames reach
// Done on the thread that owns this object, through its event loop.
// Orders cheap enough to make at once are for the caller to make with
// Make instead.
class TFrameRenderer : public QObject {
  Q_OBJECT

 public:
  struct TOrder {
    std::shared_ptr<const TTileView> View;
    int PanelStep = 1;
    int BackgroundStep = 1;
    // Each pixel of the background's frame is painted as a square of
    // Magnify screen pixels (at BackgroundStep 1).
    int Magnify = 1;
    QSize Area;  // the background's frame, from the origin
    // The picture's colour space, which the frames are converted from to
    // the screen's; invalid: none to convert.
    QColorSpace Space;
  };
  struct TFrames {
    QImage Panel;  // the whole tile at 1/PanelStep
    TTiledBackground::TImage Background;
  };
  // Error is empty when the frames were made, else why they were not;
  // Final is false for the coarse frames, which the final ones follow.
  using TDone = std::function<void(const TOrder& Order, TFrames Frames, const QString& Error, bool Final)>;

  explicit TFrameRenderer(QObject* Parent = nullptr);
  // Abandons the running order and waits for every thread to end.
  ~TFrameRenderer() override;

  // Null frames when Stop is requested first. Throws std::bad_alloc, and
  // what the renderer throws.
  static TFrames Make(const TOrder& Order, std::stop_token Stop = {}, int Samples = TTileView::MaxSamples);
  // Pixels the renderer settles for Make.
  static double CostOf(const TOrder& Order, int Samples = TTileView::MaxSamples);

  void Start(TOrder Order, TDone Done);
  void Abandon();
  // Whether an order is running and will report.
  bool Busy() const { return Running; }

 private:
  // The frames from the picture's colours to the screen's.
  static void ToScreen(TFrames& Frames, const QColorSpace& Space);
  // Makes Order's frames on a worker: Report hands them over.
  static void Run(const TOrder& Order, std::stop_token Stop,
                  const std::function<void(TFrames, const QString&, bool)>& Report);

  // On the owner's thread: hands the frames the workers have made to
  // their Done, the latest order's only.
  Q_INVOKABLE void Deliver();

  struct TArrival {
    unsigned Id = 0;
    TOrder Order;
    TDone Done;
    TFrames Made;
    QString Error;
    bool Final = false;
  };
  unsigned Latest = 0;
  bool Running = false;
  // Last, so that its threads are stopped and joined before the rest goes.
  TLatestWork<TArrival> Work{this};
};

}  // namespace skewpave
