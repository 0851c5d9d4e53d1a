#include "PictureOpening.h"

#include <exception>
#include <new>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include "BusyCursor.h"
#include "geometry/TileSeam.h"
#include "picture/ImageView.h"
#include "picture/PictureFile.h"

namespace skewpave {

TPictureOpening::TPictureOpening(QObject* Parent) : QObject(Parent) {}

TPictureOpening::~TPictureOpening() {
  for (TWorker& Worker : Workers) Worker.Thread.request_stop();
  Workers.clear();
  SetBusy(false);
}

TPictureOpening::TOpened TPictureOpening::Open(const QByteArray& File, const TStepFor& StepFor) {
  TOpened Opened;
  Opened.File = File;
  try {
    auto Loaded = std::make_shared<TPixelBuffer>();
    if (!TPictureFile::Load(File, *Loaded, Opened.Error, Opened.Warning)) return Opened;
    const int W = Loaded->Width(), H = Loaded->Height();
    Opened.Types.MakeTileTypes(W, H);
    // How far the pattern jumps at each tile's seams.
    for (const TTileTypeEntry& Entry : Opened.Types.All())
      Opened.SeamTips << QCoreApplication::translate("skewpave::TMainFm", "Seam offset: %1 px")
                             .arg(static_cast<double>(TTileSeam(Entry.Type, W, H).Drift()), 0, 'f', 2);
    Opened.Step = StepFor ? StepFor(QSize(W, H)) : 0;
    if (Opened.Step > 1) {
      const QSize Shown((W + Opened.Step - 1) / Opened.Step, (H + Opened.Step - 1) / Opened.Step);
      // Qt's smooth scaling averages the pixels each shown pixel stands
      // for.
      Opened.Scaled = ImageView(*Loaded).scaled(Shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      if (Opened.Scaled.isNull()) throw std::bad_alloc();
    }
    Opened.Picture = std::move(Loaded);
  } catch (const std::bad_alloc&) {
    Opened = TOpened();
    Opened.File = File;
    Opened.Error = TPictureFile::ShownName(File) + QStringLiteral(": ") +
                   QCoreApplication::translate("skewpave::TMainFm", "not enough memory to open this picture");
  }
  return Opened;
}

void TPictureOpening::Start(QByteArray File, TStepFor StepFor, TDone Done) {
  Abandon();
  std::erase_if(Workers, [](const TWorker& Worker) { return Worker.Finished->load(); });
  const unsigned Id = ++Latest;
  SetBusy(true);
  auto Finished = std::make_shared<std::atomic<bool>>(false);
  std::jthread Thread([this, Id, File = std::move(File), StepFor = std::move(StepFor), Done = std::move(Done),
                       Finished](std::stop_token Stop) {
    TOpened Opened = Open(File, StepFor);
    if (!Stop.stop_requested()) {
      // Handed over through a lock of the standard library's, which the
      // thread checker sees, and only then announced through Qt's queue.
      {
        const std::lock_guard Guard(Lock);
        Arrived.push_back({Id, Done, std::move(Opened)});
      }
      QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
    }
    *Finished = true;
  });
  Workers.push_back({std::move(Thread), std::move(Finished)});
}

void TPictureOpening::Deliver() {
  std::vector<TArrival> Taken;
  {
    const std::lock_guard Guard(Lock);
    Taken.swap(Arrived);
  }
  for (TArrival& Each : Taken) {
    if (Each.Id != Latest || !Running) continue;
    SetBusy(false);
    Each.Done(std::move(Each.Opened));
  }
}

void TPictureOpening::Abandon() {
  if (!Workers.empty()) Workers.back().Thread.request_stop();
  SetBusy(false);
}

void TPictureOpening::SetBusy(bool On) { TBusyCursor::Keep(Running, On); }

}  // namespace skewpave
