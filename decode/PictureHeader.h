#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "decode/PictureFormat.h"

namespace skewpave {

// The headers of a PNG, JPEG, GIF, TIFF or WebP file, read by our own code
// before the decoder sees the file, so that a picture too large for
// TPictureLimits, or one whose decoder would need more memory than
// TPictureLimits::MaxWorkBytes beside the picture, is refused before anything is allocated,
// and damage we can see is refused with its reason instead of whatever the
// decoder would print. It reads what the decoder will use:
// - PNG: every chunk's checksum, the critical chunks, and the compressed
//   picture data inflated once (without keeping it) to check that it holds
//   exactly the rows the header promises with valid filter bytes.
// - JPEG: the markers up to the first scan: frame type, precision,
//   components and their sampling, which tell whether the decoder must hold
//   every coefficient of the picture (progressive and multi-scan files).
// - GIF: the blocks up to the end of the first frame, and the size the
//   decoder allocates, which is the logical screen's and not the frame's.
// - TIFF (and BigTIFF): the first directory: size, samples, bits, sample
//   format, strip or tile size.
// - WebP: the RIFF header and the first chunk (VP8, VP8L or VP8X).
// Sizes are read as the format stores them (up to 32 bits a side) and are
// checked in 64 bits. Damage that leaves one reading of the file (a GIF
// whose last data block is cut short) is let through with a Warning;
// everything else that is wrong gives the reason and nothing more.
class TPictureHeader {
 public:
  // Random access to the file's bytes; ReadAt gives fewer bytes than asked
  // only at the end of the file.
  class TSource {
   public:
    virtual ~TSource() = default;
    virtual std::uint64_t Size() const = 0;
    virtual std::size_t ReadAt(std::uint64_t Offset, unsigned char* Buffer, std::size_t Count) = 0;
  };

  // Nothing when the file may be handed to Qt's decoder for Format, else
  // the reason it may not, without a file name.
  std::optional<std::string> Parse(const TPictureFormat& Format, TSource& Source);

  // Off, the checks that read all of a file's data to find damage the
  // decoder finds too are left out: a PNG's compressed data inflated
  // (its chunks are walked, not read), a GIF's LZW codes followed.
  // Everything that bounds what the decoder allocates is still checked.
  // The loaders check quickly, and thoroughly only to word what went wrong
  // once a decoder has failed or warned.
  bool Thorough = true;

  std::int64_t Width = 0;
  std::int64_t Height = 0;
  // Bits a channel the picture has as its file holds it: 16 for 16-bit
  // PNG pictures (every colour type but the palette) and for the 16-bit
  // TIFF layouts the decoder reads raw (grey and RGB of unsigned
  // samples, with or without alpha), which can be decoded keeping them;
  // 8 for every other picture.
  int ChannelBits = 8;
  // Bytes per pixel of the picture the decoder hands back: 8 (64-bit
  // pixels, 16 bits a channel) where ChannelBits is 16, else 4; and the
  // memory the decoder needs beside it, at most
  // TPictureLimits::MaxWorkBytes.
  std::uint32_t DecodedBytesPerPixel = 4;
  std::uint64_t WorkBytes = 0;
  // Keep false: the decoder is to hand back 32-bit pixels whatever the
  // file's depth (16-bit samples rounded to 8), and the budget counts 4
  // bytes a pixel. Set before the decoder is made.
  void KeepDepth(bool Keep) { DecodedBytesPerPixel = Keep && ChannelBits == 16 ? 8 : 4; }
  // Whether the decoder made with this header hands back 64-bit pixels.
  bool Wide() const { return DecodedBytesPerPixel == 8; }
  // Damage the decoder reads through the same way every time, for the user.
  std::string Warning;

  // What the decoder needs at its peak: the decoded picture and its work.
  std::uint64_t DecodeBytes() const;
};

}  // namespace skewpave
