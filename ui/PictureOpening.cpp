#include "PictureOpening.h"

#include <exception>
#include <new>
#include <utility>

#include <QCoreApplication>

#include "BusyCursor.h"
#include "PictureScaling.h"
#include "ScreenColours.h"
#include "geometry/TileSeam.h"
#include "picture/PictureFile.h"

namespace skewpave {

TPictureOpening::TPictureOpening(QObject* Parent) : QObject(Parent) {}

TPictureOpening::~TPictureOpening() { SetBusy(false); }

// How far the pattern jumps at each tile's seams.
QStringList TPictureOpening::SeamTips(const TTileTypeList& Types, int Width, int Height) {
  QStringList Tips;
  for (const TTileTypeEntry& Entry : Types.All())
    Tips << QCoreApplication::translate("skewpave::TMainFm", "Seam offset: %1 px")
                .arg(static_cast<double>(TTileSeam(Entry.Type, Width, Height).Drift()), 0, 'f', 2);
  return Tips;
}

TPictureOpening::TOpened TPictureOpening::Open(const QByteArray& File, const TStepFor& StepFor, std::stop_token Stop) {
  TOpened Opened;
  Opened.File = File;
  try {
    auto Loaded = std::make_shared<TPixelBuffer>();
    auto Meta = std::make_shared<TPictureMeta>();
    // 16-bit pictures stay 16-bit: their tiles are saved and copied with
    // every bit, and only what the screen shows is narrowed to 8.
    TPictureFile::TOptions Options;
    Options.KeepDepth = true;
    if (!TPictureFile::Load(File, *Loaded, Opened.Error, Opened.Warning, *Meta, Options)) return Opened;
    Opened.Meta = std::move(Meta);
    const int W = Loaded->Width(), H = Loaded->Height();
    Opened.Types.MakeTileTypes(W, H);
    Opened.SeamTips = SeamTips(Opened.Types, W, H);
    Opened.Step = StepFor ? StepFor(QSize(W, H)) : 0;
    if (Opened.Step > 1) {
      // Straight from the picture's pixels: each shown pixel the mean of
      // those it stands for, without a copy of the picture on the way.
      Opened.Scaled = TPictureScaling::Make(*Loaded, Opened.Step, TScreenColours::SourceOf(*Opened.Meta), Stop);
      if (Opened.Scaled.isNull()) return TOpened();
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
  const unsigned Id = ++Latest;
  SetBusy(true);
  Work.Start(
      [this, Id, File = std::move(File), StepFor = std::move(StepFor), Done = std::move(Done)](std::stop_token Stop) {
        TOpened Opened = Open(File, StepFor, Stop);
        if (!Stop.stop_requested()) Work.Post({Id, Done, std::move(Opened)});
      });
}

void TPictureOpening::Deliver() {
  for (TArrival& Each : Work.Take()) {
    if (Each.Id != Latest || !Running) continue;
    SetBusy(false);
    Each.Done(std::move(Each.Opened));
  }
}

void TPictureOpening::Abandon() {
  Work.StopLatest();
  SetBusy(false);
}

void TPictureOpening::SetBusy(bool On) { TBusyCursor::Keep(Running, On); }

}  // namespace skewpave
