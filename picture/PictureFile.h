#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "geometry/PixelBuffer.h"

namespace skewpave {

// Reading pictures into pixel buffers and writing tiles, the one path
// both front ends use. The format is chosen by the file name's extension,
// never sniffed from the content. Pixels become 0xAARRGGBB values (opaque
// pictures get alpha 0xFF); pictures beyond TPictureLimits are refused.
// Tiles are written by TTileSaver (24-bit BMP, or PNG by name), through a
// temporary file that replaces the target only once it is complete, so a
// failed save leaves an existing file as it was.
// Every failure returns false with a message that names the file and the
// reason, fit to show a user as it stands.
class TPictureFile {
 public:
  static bool Load(const QString& FileName, TPixelBuffer& Picture, QString& Error);
  // The decoding step of Load, on an open device: Format is the lower-case
  // extension ("bmp"); Reason is set without a file name.
  static bool Decode(QIODevice& Device, const QByteArray& Format, TPixelBuffer& Picture, QString& Reason);
  // PNG when the name ends in ".png" (any case), BMP otherwise.
  static bool SaveTile(const TPixelBuffer& Tile, const QString& FileName, QString& Error);
};

}  // namespace skewpave
