#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include "LatestWork.h"
#include "decode/PictureMeta.h"
#include "geometry/PixelBuffer.h"
#include "geometry/TileTypeList.h"

namespace skewpave {

// Opens a picture on a thread of its own, so that the window paints and
// takes keys however long a large photo takes: it decodes the file, lists
// the picture's tile types with their seam offsets, and scales the
// picture down for its panel. The result reaches Done on the thread that
// owns this object, through its event loop, under the busy cursor. One
// picture opens at a time: a new one abandons the one still opening,
// which never reports.
class TPictureOpening : public QObject {
  Q_OBJECT

 public:
  struct TOpened {
    QByteArray File;
    // Null when the file could not be read, for Error.
    std::shared_ptr<TPixelBuffer> Picture;
    // What the file says about the picture's pixels.
    std::shared_ptr<const TPictureMeta> Meta;
    QString Error;
    QString Warning;
    TTileTypeList Types;
    // The hint of each of Types' entries.
    QStringList SeamTips;
    // The picture panel's step, and the picture at it (null at 1:1, where
    // the panel shows the picture itself, and at 0: not shown).
    int Step = 0;
    QImage Scaled;
  };
  // The panel's step for a picture of that size; called on the opening
  // thread, so it must use nothing the window's thread changes.
  using TStepFor = std::function<int(QSize Picture)>;
  using TDone = std::function<void(TOpened Opened)>;

  explicit TPictureOpening(QObject* Parent = nullptr);
  // Abandons the picture opening and waits for every thread to end.
  ~TPictureOpening() override;

  void Start(QByteArray File, TStepFor StepFor, TDone Done);
  void Abandon();
  bool Busy() const { return Running; }

  // What opening File gives, on the calling thread; nothing (no picture,
  // no error) when Stop is requested while its panel's image is made.
  static TOpened Open(const QByteArray& File, const TStepFor& StepFor, std::stop_token Stop = {});
  // The hint of each entry of Types, the list of a Width x Height picture.
  static QStringList SeamTips(const TTileTypeList& Types, int Width, int Height);

 private:
  void SetBusy(bool On);
  // On the owner's thread: hands what the opening threads have done to
  // their Done, the latest only.
  Q_INVOKABLE void Deliver();

  struct TArrival {
    unsigned Id = 0;
    TDone Done;
    TOpened Opened;
  };
  unsigned Latest = 0;
  bool Running = false;
  // Last, so that its threads are stopped and joined before the rest goes.
  TLatestWork<TArrival> Work{this};
};

}  // namespace skewpave
