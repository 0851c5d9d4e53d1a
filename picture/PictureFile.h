#pragma once

// picture/: reading pictures, checked against the limits before they are
// decoded: BMP here, the other formats by the decoder process (decoder/).
// Qt's image readers on top of geometry/; a tile it holds goes to output/.

#include <QCoreApplication>
#include <QIODevice>
#include <QString>

#include "decode/PictureFormat.h"
#include "decode/PictureMeta.h"
#include "geometry/PixelBuffer.h"
#include "output/TileMeta.h"

namespace skewpave {

// Reading pictures into pixel buffers, the one path both front ends use,
// and saving a tile already held in memory.
// Reading: only regular files are read (a device, FIFO or folder named as
// a picture is refused before it is opened for reading), and standard
// input. The format is the one TPictureFormat accepts for the name's
// extension, and the content must hold that format; standard input's
// format is decided by its content. Every picture's size, and what its
// decoder will need, is checked against TPictureLimits before the decoder
// allocates anything (TBmpHeader, TPictureHeader). PNG, JPEG, GIF, TIFF and
// WebP pictures are then decoded by Qt's decoders in a decoder process of
// their own (TDecoderProcess, TDecoderSandbox), which gets the open file
// and hands the pixels back in shared memory that becomes the picture
// without a copy; a limit it breaches or a crash is one line of reason.
// BMP files, whose every field our own header check has read, are decoded
// here. What the decoders and their libraries say is caught
// (TDecoderMessages) and turned into a reason of our own. Pixels become
// 0xAARRGGBB values (opaque pictures get alpha 0xFF), or 0xAAAARRRRGGGGBBBB
// ones for a 16-bit picture loaded with KeepDepth. File names are used
// as the bytes given and shown escaped (ShownName).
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
// How a picture is loaded.
struct TLoadOptions {
  // The pixels as the file stores them, not turned or mirrored as its
  // orientation says.
  bool KeepStored = false;
  // A 16-bit PNG or TIFF picture kept at 16 bits a channel, in a wide
  // buffer (TPixelBuffer::Wide, 0xAAAARRRRGGGGBBBB); every other picture
  // is 32-bit whatever this says. Off, 16-bit samples are rounded to 8
  // ((v * 255 + 32767) / 65535). Meta.ChannelBits tells the file's depth
  // either way.
  bool KeepDepth = false;
};

class TPictureFile {
  Q_DECLARE_TR_FUNCTIONS(skewpave::TPictureFile)

 public:
  using TOptions = TLoadOptions;
  // Meta: what the file says about its pixels (profile, resolution,
  // orientation and the turn applied).
  static bool Load(const QByteArray& FileName, TPixelBuffer& Picture, QString& Error, QString& Warning,
                   TPictureMeta& Meta, const TOptions& Options = {});
  static bool LoadStandardInput(TPixelBuffer& Picture, QString& Error, QString& Warning, TPictureMeta& Meta,
                                const TOptions& Options = {});
  static bool Decode(QIODevice& Device, const TPictureFormat* Format, TPixelBuffer& Picture, QString& Reason,
                     QString& Warning, TPictureMeta& Meta, const TOptions& Options = {});

  static bool Load(const QString& FileName, TPixelBuffer& Picture, QString& Error);
  static bool Load(const QString& FileName, TPixelBuffer& Picture, QString& Error, QString& Warning);
  // The name as the bytes the user gave, whatever their encoding.
  static bool Load(const QByteArray& FileName, TPixelBuffer& Picture, QString& Error, QString& Warning);
  // Standard input; messages name it "standard input".
  static bool LoadStandardInput(TPixelBuffer& Picture, QString& Error, QString& Warning);
  // The decoding step of Load, in this process, on an open device that
  // can seek: Format is the format the name gave, or null to decide by
  // content. Reason and Warning are set without a file name. For the
  // fuzzers and for comparison; the programs decode in a decoder process.
  static bool Decode(QIODevice& Device, const TPictureFormat* Format, TPixelBuffer& Picture, QString& Reason,
                     QString& Warning);
  // A file name fit for a message: its bytes as UTF-8, with control
  // characters, marks that reorder text and bytes that are not UTF-8
  // shown as \xNN, so that it stays on its line and nothing of it
  // reaches a terminal as a command.
  static QString ShownName(const QByteArray& FileName);
  // What a tile of a picture keeps of what its file said: the profile (or
  // sRGB by name) and the resolution; never the orientation, which its
  // pixels already follow.
  static TTileMeta TileMeta(const TPictureMeta& Meta);
  // As TTileSaver::SaveBuffer: PNG or TIFF by the name's ending (any
  // case), BMP otherwise; a wide tile is a 16-bit PNG or TIFF, rounded to
  // 8 bits in BMP.
  static bool SaveTile(const TPixelBuffer& Tile, const QString& FileName, QString& Error);
};

}  // namespace skewpave
