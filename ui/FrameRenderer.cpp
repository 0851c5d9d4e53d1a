#include "FrameRenderer.h"

#include <exception>
#include <new>

#include <QCoreApplication>
#include <QMetaObject>
#include <QRect>

namespace skewpave {

TFrameRenderer::TFrameRenderer(QObject* Parent) : QObject(Parent) {}

TFrameRenderer::~TFrameRenderer() {
  for (TWorker& Worker : Workers) Worker.Thread.request_stop();
  Workers.clear();
}

TFrameRenderer::TFrames TFrameRenderer::Make(const TOrder& Order, std::stop_token Stop) {
  TFrames Made;
  const TTileView& View = *Order.View;
  Made.Panel = View.Part(Order.PanelStep, QRect(QPoint(0, 0), View.ScaledSize(Order.PanelStep)), Stop);
  if (Made.Panel.isNull()) return {};
  Made.Background = TTiledBackground::Make(View, Order.BackgroundStep, Order.Area, Stop);
  if (Made.Background.Pixels.isNull() && !Order.Area.isEmpty()) return {};
  return Made;
}

double TFrameRenderer::CostOf(const TOrder& Order) {
  const TTileView& View = *Order.View;
  return TTileView::CostOf(Order.PanelStep, View.ScaledSize(Order.PanelStep)) +
         TTiledBackground::CostOf(View, Order.BackgroundStep, Order.Area);
}

void TFrameRenderer::Start(TOrder Order, TDone Done) {
  Abandon();
  Reap();
  const unsigned Id = ++Latest;
  Running = true;
  auto Finished = std::make_shared<std::atomic<bool>>(false);
  std::jthread Thread([this, Id, Order = std::move(Order), Done = std::move(Done), Finished](std::stop_token Stop) {
    TFrames Made;
    QString Error;
    try {
      Made = Make(Order, Stop);
    } catch (const std::bad_alloc&) {
      Error = QCoreApplication::translate("skewpave::TMainFm", "Not enough memory to show the %1 × %2 tile.")
                  .arg(Order.View->Width())
                  .arg(Order.View->Height());
    } catch (const std::exception& Failure) {
      Error = QCoreApplication::translate("skewpave::TMainFm", "The tile could not be rendered: %1")
                  .arg(QString::fromLocal8Bit(Failure.what()));
    }
    if (!Stop.stop_requested())
      QMetaObject::invokeMethod(
          this,
          [this, Id, Order, Done, Made = std::move(Made), Error] {
            if (Id != Latest || !Running) return;
            Running = false;
            Done(Order, Made, Error);
          },
          Qt::QueuedConnection);
    *Finished = true;
  });
  Workers.push_back({std::move(Thread), std::move(Finished)});
}

void TFrameRenderer::Abandon() {
  if (!Workers.empty()) Workers.back().Thread.request_stop();
  Running = false;
}

void TFrameRenderer::Reap() {
  std::erase_if(Workers, [](const TWorker& Worker) { return Worker.Finished->load(); });
}

}  // namespace skewpave
