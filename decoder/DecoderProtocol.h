#pragma once

// decoder/: the decoder process, both its sides. The program's side
// (TDecoderProcess) starts it and takes its pixels back, on geometry/
// and POSIX alone; the process's side (TDecoderChild, TDecoderSandbox,
// the allocator) decodes with picture/'s decoder behind its sandbox.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/PictureMeta.h"

namespace skewpave {

// What the program and its decoder process say to each other, declared
// once for both: the descriptors a decode is started with, its words
// (what is decoded, within which limits, how the pixels come back), and
// the one record the process reports through.
struct TDecoderProtocol {
  // What a decoder process may take in all where nothing else is said (its
  // sandbox's tests); a picture's decode takes what its header allows:
  // its pixels, its decoder's work and ProcessBytes for the process's own
  // code, libraries, stacks and the libraries' fixed allocations.
  static constexpr std::uint64_t MaxLoadBytes = 1024ull * 1024 * 1024;
  static constexpr std::uint64_t ProcessBytes = 256ull * 1024 * 1024;

  struct TLimits {
    std::uint64_t MemoryBytes = MaxLoadBytes;
    int CpuSeconds = 10;
    // Kept by the parent, which ends the process past it.
    int WallSeconds = 20;
  };

  // How the pixels come back. Shared: the decoder writes them into shared
  // memory that the program then uses where it lies. Stream: the decoder
  // sends them down a pipe, in row order, into the program's own memory.
  enum class TTransport { Shared, Stream };

  // A decode: the picture's format (TPictureFormat's name), its size and
  // the bytes a pixel the decoder hands back (4: 32-bit pixels; 8: 64-bit
  // ones, a 16-bit picture kept at its depth), as the program's header
  // checks found them; where in its file the picture starts (standard
  // input is read from where it stood); and whether its pixels are kept as
  // stored rather than turned as its orientation says.
  struct TRequest {
    std::string Format;
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    int BytesPerPixel = 4;
    TLimits Limits;
    TTransport Transport = TTransport::Shared;
    std::uint64_t Offset = 0;
    bool KeepStored = false;
    // What the decoder may take beside the pixels, as the header check
    // counted it.
    std::uint64_t WorkBytes = 0;

    // As the process is given them, after its own name.
    std::vector<std::string> Words() const;
    // Nothing for words that are not a request's.
    static std::optional<TRequest> Parse(const std::vector<std::string>& Words);
  };

  enum class TKind : std::uint8_t { None, Decoded, Failed, OutOfMemory, Forbidden, Refused, NoSandbox };
  // The record; the parent reads nothing else from the process but the
  // MetaBytes that follow it (PackMeta's). Failure and Warning are
  // TDecodeFailure's and TDecodeWarning's codes. Width and Height: the
  // picture as shown, turned by Orientation, once decoded; the decoder's
  // own size where it differs from the header's. PixelBytes: the bytes a
  // pixel of what the decoder handed back, once decoded (the request's, or
  // the pixels are not taken).
  struct TReport {
    std::uint32_t Magic = ReportMagic;
    TKind Kind = TKind::None;
    std::uint8_t Failure = 0;
    std::uint8_t Warning = 0;
    std::uint8_t Orientation = 1;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // The system call refused (Forbidden), or the errno of a call that
    // failed inside (Refused).
    std::int64_t Value = 0;
    std::uint32_t MetaBytes = 0;
    std::uint32_t PixelBytes = 0;
  };
  static constexpr std::uint32_t ReportMagic = 0x53504453;

  // What a streamed decode sends down the pixel pipe before its pixels.
  // The rows that follow are the stored picture's, top to bottom (the
  // request's Width x Height, PixelBytes a pixel), which the program lays
  // out as Orientation shows them as they come, so that the process never
  // holds a turned picture whole. Whole: the decoder holds all its rows
  // until its decode ends (rows out of order), and sends them then.
  struct TStreamPreface {
    std::uint32_t Magic = PrefaceMagic;
    std::uint8_t Orientation = 1;
    std::uint8_t PixelBytes = 4;
    std::uint8_t Whole = 0;
    std::uint8_t Reserved = 0;
  };
  static constexpr std::uint32_t PrefaceMagic = 0x53505250;

  // What a picture's file says about its pixels, as it follows the record:
  // fixed fields, then the profile's bytes. Unpack is false for bytes
  // that are not a packing (sizes that disagree, a profile past
  // TPictureMeta::MaxProfileBytes).
  static std::string PackMeta(const TPictureMeta& Meta);
  static bool UnpackMeta(std::string_view Bytes, TPictureMeta& Meta);
  static constexpr std::size_t MaxMetaBytes = TPictureMeta::MaxProfileBytes + 64;

  // The descriptors a decoder process is started with.
  static constexpr int PictureFd = 3;
  static constexpr int PixelsFd = 4;
  static constexpr int ReportFd = 5;
  // The exit status of a process that ended itself after reporting.
  static constexpr int ReportedExit = 3;
  // The exit status of a decoding process that could not place the
  // descriptors it was handed (the system gave it no more).
  static constexpr int NoDescriptorsExit = 4;
};

}  // namespace skewpave
