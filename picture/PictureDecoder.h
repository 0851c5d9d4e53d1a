#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QIODevice>
#include <QImage>

#include "decode/PictureFormat.h"
#include "decode/PictureHeader.h"

class QImageReader;

namespace skewpave {

// The step after our header checks: Qt's decoder for a PNG, JPEG, GIF,
// TIFF or WebP file whose header TPictureHeader has read, writing 32-bit
// 0xAARRGGBB pixels into storage the caller gives. The same code runs in
// this process (the fuzzers, the comparison in the tests) and in the
// decoder process, so both give the same pixels.
// - The decoder's own view of the header is read first: a decoder that
//   sees another size than our header is refused before it decodes
//   anything. The format's plugin must be loadable (or loaded already:
//   in a sandbox that cannot open files).
// - Qt's allocation limit follows from the checked size.
// - Where the decoder's own format is 32-bit, it decodes straight into the
//   caller's storage, asked for whole (Band(0, Height)); otherwise into a
//   picture of its own, which is converted band by band into Band's rows
//   and handed back to the system as it goes.
// - While a JPEG decodes straight into storage that started zeroed, the
//   rows it has finished can be handed on before the decode ends
//   (FinishedRows).
// Outcomes are codes, not text, so that what a decoder process reports
// cannot put words in the program's mouth.
class TPictureDecoder {
 public:
  enum class TFailure : std::uint8_t { None, SizeDiffers, AllocationLimit, OutOfMemory, Truncated, Unsupported, Damaged };
  enum class TWarning : std::uint8_t { None, Truncated, Corrupt };
  struct TResult {
    TFailure Failure = TFailure::None;
    TWarning Warning = TWarning::None;
    // The decoder's size, where it differs from the header's.
    std::int32_t Width = 0, Height = 0;
  };
  // Rows [Y, Y + Count) of the output, 4 * Width bytes each, no padding.
  using TBand = std::function<std::uint32_t*(int Y, int Count)>;

  TPictureDecoder(QIODevice& File, const TPictureFormat& Format, const TPictureHeader& Header);
  ~TPictureDecoder();
  TPictureDecoder(const TPictureDecoder&) = delete;
  TPictureDecoder& operator=(const TPictureDecoder&) = delete;

  // Converts a decoded picture to 32-bit pixels a band of rows at a time,
  // handing each band of it back to the system once converted where the
  // picture is large and held by nothing else.
  static void Convert(QImage Image, const TBand& Band);

  TResult Decode(const TBand& Band);

  // How many rows from the top of the storage a JPEG decoding straight
  // into it has finished; 0 for any other decode. Meant to be asked from
  // the file's reads, on the decoding thread: libjpeg hands rows out in
  // order, once each, every pixel's alpha byte set, and reads no input
  // while it writes a row, so between reads a row whose first pixel is
  // set in storage that started zeroed is whole and final.
  int FinishedRows();

 private:
  QIODevice& Device;
  const TPictureFormat& Fmt;
  const TPictureHeader& Head;
  std::unique_ptr<QImageReader> Reader;
  const std::uint32_t* InOrder = nullptr;
  int Finished = 0;
};

}  // namespace skewpave
