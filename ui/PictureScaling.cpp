/*
 * Runs Make on a worker thread and hands its image to Done on the owner's thread, unless a later
 * Start or Abandon has come between.
 */
#include "PictureScaling.h"

#include <new>
#include <utility>

#include "BusyCursor.h"
#include "PictureScaler.h"
#include "ScreenColours.h"

namespace skewpave {

TPictureScaling::TPictureScaling(QObject* Parent) : QObject(Parent) {}

TPictureScaling::~TPictureScaling() { SetBusy(false); }

QImage TPictureScaling::Make(const TPixelBuffer& Picture, int Step, const QColorSpace& Space, std::stop_token Stop) {
  QImage Scaled = TPictureScaler::Scaled(Picture, Step, std::move(Stop));
  TScreenColours::ToScreen(Scaled, Space);
  return Scaled;
}

void TPictureScaling::Start(std::shared_ptr<const TPixelBuffer> Picture, int Step, QColorSpace Space, TDone Done) {
  Abandon();
  const unsigned Id = ++Latest;
  SetBusy(true);
  Work.Start([this, Id, Picture = std::move(Picture), Step, Space = std::move(Space),
              Done = std::move(Done)](std::stop_token Stop) {
    QImage Scaled;
    try {
      Scaled = Make(*Picture, Step, Space, Stop);
    } catch (const std::bad_alloc&) {
      // Null: the panel keeps what it shows.
    }
    // After a bad_alloc the null image is posted too, so that Done is called and the busy state
    // ends.
    if (!Stop.stop_requested()) Work.Post({Id, Done, std::move(Scaled)});
  });
}

void TPictureScaling::Deliver() {
  for (TArrival& Each : Work.Take()) {
    // Abandon leaves Latest as it was: after Start gives 1 and Abandon follows, a late arrival 1
    // still matches, and only Running turns it away.
    if (Each.Id != Latest || !Running) continue;
    // Before Done, which may call Start and set it again.
    SetBusy(false);
    Each.Done(std::move(Each.Scaled));
  }
}

void TPictureScaling::Abandon() {
  Work.StopLatest();
  SetBusy(false);
}

void TPictureScaling::SetBusy(bool On) { TBusyCursor::Keep(Running, On); }

}  // namespace skewpave
