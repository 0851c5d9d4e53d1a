/*
 * Renders a tile's panel image and background on a worker and hands them to a callback on the
 * owner's thread. Start numbers the order and queues Run, which posts one or two sets of frames;
 * Deliver passes on those of the current order. Latest and Running are used on the owner's thread
 * alone, the worker carrying its own copy of the number.
 */
#include "FrameRenderer.h"

#include <exception>
#include <new>

#include <QCoreApplication>
#include <QRect>

#include "ScreenColours.h"

namespace skewpave {

TFrameRenderer::TFrameRenderer(QObject* Parent) : QObject(Parent) {}

TFrameRenderer::~TFrameRenderer() = default;

// Frames from a stopped run are dropped whole, so the caller gets either everything or null
// images.
TFrameRenderer::TFrames TFrameRenderer::Make(const TOrder& Order, std::stop_token Stop, int Samples) {
  TFrames Made;
  const TTileView& View = *Order.View;
  Made.Panel = View.Part(Order.PanelStep, QRect(QPoint(0, 0), View.ScaledSize(Order.PanelStep)), Stop, Samples);
  if (Made.Panel.isNull()) return {};
  Made.Background = TTiledBackground::Make(View, Order.BackgroundStep, Order.Area, Stop, Samples);
  // An empty area has no pixels to make, so a null background means a stop only when an area was
  // asked for.
  if (Made.Background.Pixels.isNull() && !Order.Area.isEmpty()) return {};
  Made.Background.Magnify = Order.Magnify;
  ToScreen(Made, Order.Space);
  return Made;
}

// Converts in place, so each image must pass through here, or through TScreenColours, just once.
void TFrameRenderer::ToScreen(TFrames& Frames, const QColorSpace& Space) {
  TScreenColours::ToScreen(Frames.Panel, Space);
  TScreenColours::ToScreen(Frames.Background.Pixels, Space);
}

double TFrameRenderer::CostOf(const TOrder& Order, int Samples) {
  const TTileView& View = *Order.View;
  return TTileView::CostOf(Order.PanelStep, View.ScaledSize(Order.PanelStep), Samples) +
         TTiledBackground::CostOf(View, Order.BackgroundStep, Order.Area, Samples);
}

void TFrameRenderer::Run(const TOrder& Order, std::stop_token Stop,
                         const std::function<void(TFrames, const QString&, bool)>& Report) {
  try {
    // A first look pays when it costs a small part of the averaged frames.
    if (CostOf(Order, 1) * 2 < CostOf(Order)) {
      // With a coarse cost of 100, the averaged frames must cost more than 200 to get here; at 150
      // they are made directly.
      TFrames Coarse = Make(Order, Stop, 1);
      // A stopped Make returns null frames, which must not be reported as a result.
      if (Stop.stop_requested()) return;
      // Report takes the frames by value, so Coarse is still whole when its background is reused
      // below.
      Report(Coarse, QString(), false);
      TFrames Final;
      Final.Panel = Order.View->Part(Order.PanelStep, QRect(QPoint(0, 0), Order.View->ScaledSize(Order.PanelStep)),
                                     Stop);
      // At 1:1 the background has no samples to average: the coarse one
      // is the final one.
      Final.Background = Order.BackgroundStep == 1
                             ? Coarse.Background
                             : TTiledBackground::Make(*Order.View, Order.BackgroundStep, Order.Area, Stop);
      Final.Background.Magnify = Order.Magnify;
      // The coarse background reused at 1:1 is on the screen's colours
      // already.
      TScreenColours::ToScreen(Final.Panel, Order.Space);
      if (Order.BackgroundStep != 1) TScreenColours::ToScreen(Final.Background.Pixels, Order.Space);
      if (!Stop.stop_requested()) Report(Final, QString(), true);
      return;
    }
    TFrames Made = Make(Order, Stop);
    if (!Stop.stop_requested()) Report(Made, QString(), true);
  } catch (const std::bad_alloc&) {
    // A failure is reported as final, even after coarse frames, so that Deliver clears Running.
    Report({},
           QCoreApplication::translate("skewpave::TMainFm", "Not enough memory to show the %1 × %2 tile.")
               .arg(Order.View->Width())
               .arg(Order.View->Height()),
           true);
  } catch (const std::exception& Failure) {
    Report({},
           QCoreApplication::translate("skewpave::TMainFm", "The tile could not be rendered: %1")
               .arg(QString::fromLocal8Bit(Failure.what())),
           true);
  }
}

// Each arrival carries its own copies of the order and the callback, so they remain valid after a
// newer order has replaced this one.
void TFrameRenderer::Start(TOrder Order, TDone Done) {
  Abandon();
  const unsigned Id = ++Latest;
  Running = true;
  Work.Start([this, Id, Order = std::move(Order), Done = std::move(Done)](std::stop_token Stop) {
    Run(Order, Stop, [&](TFrames Made, const QString& Error, bool Final) {
      if (!Stop.stop_requested()) Work.Post({Id, Order, Done, std::move(Made), Error, Final});
    });
  });
}

void TFrameRenderer::Deliver() {
  for (TArrival& Each : Work.Take()) {
    // The number drops frames left over from an earlier order. Running drops those of an abandoned
    // one, since Abandon leaves Latest as it is.
    if (Each.Id != Latest || !Running) continue;
    // Cleared before the callback, which may call Start: clearing it afterwards would mark the new
    // order as not running.
    if (Each.Final) Running = false;
    Each.Done(Each.Order, std::move(Each.Made), Each.Error, Each.Final);
  }
}

void TFrameRenderer::Abandon() {
  Work.StopLatest();
  Running = false;
}

}  // namespace skewpave
