#pragma once

#include <QCoreApplication>
#include <QIODevice>
#include <QString>

#include "geometry/PixelBuffer.h"
#include "picture/PictureFormat.h"

namespace skewpave {

// Reading pictures into pixel buffers, the one path both front ends use,
// and saving a tile already held in memory.
// Reading: only regular files are read (a device, FIFO or folder named as
// a picture is refused before it is opened for reading), and standard
// input. The format is the one TPictureFormat accepts for the name's
// extension, and the content must hold that format; standard input's
// format is decided by its content. Every picture's size, and what its
// decoder will need, is checked against TPictureLimits before the decoder
// allocates anything (TBmpHeader, TPictureHeader); Qt's decoders are then
// given an allocation limit that follows from the checked size. What the
// decoders and their libraries say is caught (TDecoderMessages) and turned
// into a reason of our own. Pixels become 0xAARRGGBB values (opaque
// pictures get alpha 0xFF), converted band by band while the decoded
// picture is handed back to the system, so the two are never held whole
// side by side.
// Writing: SaveTile hands a tile held in memory to TTileSaver (24-bit BMP,
// or PNG by name), for the tests and benchmarks; the programs never hold a
// tile whole and save through TTileSaver::SaveRendered instead. A regular
// file is replaced only once the new one is complete, so a failed save
// leaves it as it was.
// Every failure returns false with one line that names the file and the
// reason, fit to show a user as it stands. Damage that the decoder reads
// through the same way every time (a JPEG cut short) loads, with one line
// of Warning. Messages go through the translation context
// "skewpave::TPictureFile".
class TPictureFile {
  Q_DECLARE_TR_FUNCTIONS(skewpave::TPictureFile)

 public:
  static bool Load(const QString& FileName, TPixelBuffer& Picture, QString& Error);
  static bool Load(const QString& FileName, TPixelBuffer& Picture, QString& Error, QString& Warning);
  // Standard input; messages name it "standard input".
  static bool LoadStandardInput(TPixelBuffer& Picture, QString& Error, QString& Warning);
  // The decoding step of Load, on an open device that can seek: Format is
  // the format the name gave, or null to decide by content. Reason and
  // Warning are set without a file name.
  static bool Decode(QIODevice& Device, const TPictureFormat* Format, TPixelBuffer& Picture, QString& Reason,
                     QString& Warning);
  // PNG when the name ends in ".png" (any case), BMP otherwise.
  static bool SaveTile(const TPixelBuffer& Tile, const QString& FileName, QString& Error);
};

}  // namespace skewpave
