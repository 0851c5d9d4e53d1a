#pragma once

#include <functional>
#include <memory>

#include <QColorSpace>
#include <QImage>
#include <QObject>

#include "LatestWork.h"
#include "geometry/PixelBuffer.h"

namespace skewpave {

// Scales a picture for its panel at another step on a thread of its own
// (TPictureScaler, on the screen's colours), so that a panel that is
// laid out anew never holds up the window, however large the picture.
// One scaling runs at a time: a new one abandons the one still running,
// which never reports. The image reaches Done on the thread that owns
// this object, through its event loop, under the busy cursor.
class TPictureScaling : public QObject {
  Q_OBJECT

 public:
  // Scaled is null when there was not enough memory for it.
  using TDone = std::function<void(QImage Scaled)>;

  explicit TPictureScaling(QObject* Parent = nullptr);
  // Abandons the scaling and waits for every thread to end.
  ~TPictureScaling() override;

  void Start(std::shared_ptr<const TPixelBuffer> Picture, int Step, QColorSpace Space, TDone Done);
  void Abandon();
  bool Busy() const { return Running; }

  // What Start makes, on the calling thread: Picture at 1/Step converted
  // from Space to the screen's colours; null when Stop is requested
  // first. Throws std::bad_alloc.
  static QImage Make(const TPixelBuffer& Picture, int Step, const QColorSpace& Space, std::stop_token Stop = {});

 private:
  void SetBusy(bool On);
  Q_INVOKABLE void Deliver();

  struct TArrival {
    unsigned Id = 0;
    TDone Done;
    QImage Scaled;
  };
  unsigned Latest = 0;
  bool Running = false;
  // Last, so that its threads are stopped and joined before the rest goes.
  TLatestWork<TArrival> Work{this};
};

}  // namespace skewpave
