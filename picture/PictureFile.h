#pragma once

#include <optional>

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "geometry/PixelBuffer.h"

namespace skewpave {

// Reading pictures into pixel buffers and writing tiles as BMP files, the
// one path both front ends use. The format is chosen by the file name's
// extension, never sniffed from the content. Pixels become 0xAARRGGBB
// values (opaque pictures get alpha 0xFF); pictures beyond TPictureLimits
// are refused. BMP tiles are written 24-bit, the form every program reads:
// colour values are kept exactly, an alpha channel is not; PNG tiles keep
// every pixel value whole. Writing goes through a temporary file that
// replaces the target only once it is complete, so a failed save leaves an
// existing file as it was.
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

  // Whether SaveTile writes FileName as PNG.
  static bool WritesPng(const QString& FileName);
  // The error SaveTile would give a Width x Height tile for its size alone
  // (nothing when it fits), so callers can ask before rendering the tile.
  static std::optional<QString> TooLargeToSave(int Width, int Height, const QString& FileName) {
    return TooLargeToSave(Width, Height, FileName, !WritesPng(FileName));
  }

 private:
  static std::optional<QString> TooLargeToSave(int Width, int Height, const QString& FileName, bool Bmp);
  static bool Write(const TPixelBuffer& Tile, const QString& FileName, const char* Format, QString& Error);
};

}  // namespace skewpave
