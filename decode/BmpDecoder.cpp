#include "decode/BmpDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "decode/BmpHeader.h"
#include "decode/PictureSource.h"
#include "geometry/Cores.h"
#include "geometry/ParallelBands.h"

namespace skewpave {

namespace {

using TSource = TPictureHeader::TSource;

// Fewer pixels than this a thread are not worth the thread.
constexpr std::size_t MinBandPixels = std::size_t{1} << 17;
// Rows are read this many bytes at a time (at least a row): small enough
// to stay in the cache until they are converted.
constexpr std::size_t ReadBytes = std::size_t{256} << 10;

constexpr std::uint32_t Opaque = 0xFF000000u;

// What the header check's reason says, as the code the caller gets.
TDecodeFailure FailureOf(const std::string& Reason) {
  if (Reason.rfind("truncated", 0) == 0) return TDecodeFailure::Truncated;
  if (Reason.rfind("unsupported", 0) == 0) return TDecodeFailure::Unsupported;
  if (Reason.rfind("too large", 0) == 0) return TDecodeFailure::AllocationLimit;
  return TDecodeFailure::Damaged;
}

// A colour space's rendering intent as PNG numbers them (0 perceptual,
// 1 relative colorimetric, 2 saturation, 3 absolute colorimetric).
std::uint8_t PngIntent(std::uint32_t Intent) {
  switch (Intent) {
    case TBmpHeader::IntentGraphics: return 1;
    case TBmpHeader::IntentBusiness: return 2;
    case TBmpHeader::IntentAbsolute: return 3;
    default: return 0;
  }
}

double Dpi(std::int32_t PixelsPerMetre) { return PixelsPerMetre > 0 ? PixelsPerMetre * 0.0254 : 0.0; }

std::uint32_t Le16(const unsigned char* P) { return static_cast<std::uint32_t>(P[0] | P[1] << 8); }
std::uint32_t Le32(const unsigned char* P) {
  return static_cast<std::uint32_t>(P[0]) | static_cast<std::uint32_t>(P[1]) << 8 |
         static_cast<std::uint32_t>(P[2]) << 16 | static_cast<std::uint32_t>(P[3]) << 24;
}

// One field of a bit-field pixel, scaled from its own range to 8 bits over
// the full range: v * 255 / (2^n - 1), rounded, so that a field's largest
// value is 255 whatever its width. Fields of up to 16 bits are looked up.
class TField {
 public:
  void Set(std::uint32_t FieldMask) {
    Mask = FieldMask;
    Table.clear();
    if (Mask == 0) return;
    Shift = std::countr_zero(Mask);
    Max = Mask >> Shift;
    if (Max > 0xFFFF) return;
    Table.resize(std::size_t{Max} + 1);
    for (std::uint32_t V = 0; V <= Max; ++V) Table[V] = static_cast<std::uint8_t>(Scale(V));
  }
  bool Present() const { return Mask != 0; }
  std::uint32_t Mask = 0;
  std::uint32_t Of(std::uint32_t Pixel) const {
    const std::uint32_t V = (Pixel & Mask) >> Shift;
    return Table.empty() ? Scale(V) : Table[V];
  }

 private:
  std::uint32_t Scale(std::uint32_t V) const {
    return static_cast<std::uint32_t>((std::uint64_t{V} * 510 + Max) / (std::uint64_t{Max} * 2));
  }
  int Shift = 0;
  std::uint32_t Max = 1;
  std::vector<std::uint8_t> Table;
};

// Bytes of the file front to back, a buffer at a time, for run-length data.
class TByteStream {
 public:
  TByteStream(TSource& Source, std::uint64_t At) : Reader(Source), Buffer(65536) { Reader.Seek(At); }
  // The next byte, or -1 at the end of the file.
  int Next() {
    if (Pos == Filled) {
      Filled = Reader.Read(Buffer.data(), Buffer.size());
      Pos = 0;
      if (Filled == 0) return -1;
    }
    return Buffer[Pos++];
  }

 private:
  TSequentialReader Reader;
  std::vector<unsigned char> Buffer;
  std::size_t Pos = 0, Filled = 0;
};

class TBmpDecoder final : public TFormatDecoder {
 public:
  TBmpDecoder(TSource& Source, const TPictureHeader& Header, int ThreadCount)
      : Src(Source), Checked(Header), Threads(std::max(1, ThreadCount)) {}
  TDecodeResult Start(TPictureMeta& Meta) override;
  TDecodeResult Decode(TRowTarget& Target) override;

 private:
  enum class TKind { Indexed, Bgr24, Bgrx32, Bgra32, Fields16, Fields32 };

  void ReadProfile(TPictureMeta& Meta);
  TDecodeResult DecodeRows(std::uint32_t* Pixels);
  TDecodeResult DecodeRuns(std::uint32_t* Pixels);
  // One stored row into Out; true where it names a colour beyond the
  // palette.
  bool Row(const unsigned char* In, std::uint32_t* Out) const;
  std::uint32_t FromFields(std::uint32_t Pixel) const {
    return (Alpha.Present() ? Alpha.Of(Pixel) << 24 : Opaque) | Red.Of(Pixel) << 16 | Green.Of(Pixel) << 8 |
           Blue.Of(Pixel);
  }

  TSource& Src;
  const TPictureHeader& Checked;
  int Threads;
  TBmpHeader Bmp;
  TKind Kind = TKind::Indexed;
  int W = 0, H = 0;
  // Entries beyond the file's palette are opaque black.
  std::array<std::uint32_t, 256> Palette{};
  TField Red, Green, Blue, Alpha;
};

TDecodeResult TBmpDecoder::Start(TPictureMeta& Meta) {
  std::array<unsigned char, TBmpHeader::PrefixBytes> Prefix{};
  const std::size_t Got = Src.ReadAt(0, Prefix.data(), Prefix.size());
  if (Got < std::min<std::uint64_t>(Prefix.size(), Src.Size())) return TDecodeResult::Failed(TDecodeFailure::Truncated);
  if (const auto Problem = Bmp.Parse(Prefix.data(), Got, Src.Size())) return TDecodeResult::Failed(FailureOf(*Problem));
  if (Bmp.Width != Checked.Width || Bmp.Height != Checked.Height) {
    TDecodeResult Differs = TDecodeResult::Failed(TDecodeFailure::SizeDiffers);
    Differs.Width = static_cast<std::int32_t>(Bmp.Width);
    Differs.Height = static_cast<std::int32_t>(Bmp.Height);
    return Differs;
  }
  W = static_cast<int>(Bmp.Width);
  H = static_cast<int>(Bmp.Height);

  Palette.fill(Opaque);
  if (Bmp.BitCount <= 8) {
    if (Bmp.PaletteAt + std::uint64_t{Bmp.Colours} * Bmp.PaletteEntryBytes > Got)
      return TDecodeResult::Failed(TDecodeFailure::Truncated);
    for (std::uint32_t I = 0; I < Bmp.Colours; ++I) {
      const unsigned char* P = Prefix.data() + Bmp.PaletteAt + std::uint64_t{I} * Bmp.PaletteEntryBytes;
      Palette[I] = Opaque | static_cast<std::uint32_t>(P[2]) << 16 | static_cast<std::uint32_t>(P[1]) << 8 | P[0];
    }
  }

  const bool Fields = Bmp.Compression == TBmpHeader::BitFields || Bmp.Compression == TBmpHeader::AlphaBitFields;
  try {
    if (Bmp.BitCount == 16) {
      // Without masks a 16-bit pixel is 5-5-5 with its top bit unused.
      Red.Set(Fields ? Bmp.RedMask : 0x7C00);
      Green.Set(Fields ? Bmp.GreenMask : 0x03E0);
      Blue.Set(Fields ? Bmp.BlueMask : 0x001F);
      Alpha.Set(Fields ? Bmp.AlphaMask : 0);
      Kind = TKind::Fields16;
    } else if (Bmp.BitCount == 32) {
      // Without masks 8-8-8 with the top byte unused.
      Red.Set(Fields ? Bmp.RedMask : 0x00FF0000);
      Green.Set(Fields ? Bmp.GreenMask : 0x0000FF00);
      Blue.Set(Fields ? Bmp.BlueMask : 0x000000FF);
      Alpha.Set(Fields ? Bmp.AlphaMask : 0);
      const bool Plain = Red.Mask == 0x00FF0000 && Green.Mask == 0x0000FF00 && Blue.Mask == 0x000000FF;
      Kind = !Plain                     ? TKind::Fields32
             : Alpha.Mask == 0          ? TKind::Bgrx32
             : Alpha.Mask == 0xFF000000 ? TKind::Bgra32
                                        : TKind::Fields32;
    } else if (Bmp.BitCount == 24) {
      Kind = TKind::Bgr24;
    }

    Meta.XDpi = Dpi(Bmp.XPixelsPerMetre);
    Meta.YDpi = Dpi(Bmp.YPixelsPerMetre);
    if (Bmp.ColourSpace == TBmpHeader::SpaceSrgb || Bmp.ColourSpace == TBmpHeader::SpaceWindows) {
      Meta.Srgb = true;
      Meta.SrgbIntent = PngIntent(Bmp.Intent);
    } else if (Bmp.ColourSpace == TBmpHeader::SpaceEmbedded && Bmp.HeaderSize >= 124) {
      ReadProfile(Meta);
    }
    // A linked profile names a file on the system that wrote the picture:
    // never opened.
  } catch (const std::bad_alloc&) {
    return TDecodeResult::Failed(TDecodeFailure::OutOfMemory);
  }
  return {};
}

void TBmpDecoder::ReadProfile(TPictureMeta& Meta) {
  const std::uint64_t At = 14 + std::uint64_t{Bmp.ProfileOffset};
  const std::uint64_t Size = Bmp.ProfileSize;
  if (Size == 0 || Size > TPictureMeta::MaxProfileBytes || At > Src.Size() || Size > Src.Size() - At) return;
  Meta.Profile.resize(static_cast<std::size_t>(Size));
  if (Src.ReadAt(At, Meta.Profile.data(), Meta.Profile.size()) != Meta.Profile.size()) Meta.Profile.clear();
}

TDecodeResult TBmpDecoder::Decode(TRowTarget& Target) {
  // Asked for whole: bands of rows are written on several threads at once,
  // and run-length data leaves the pixels it skips as the target starts, 0.
  std::uint32_t* Pixels = Target.Rows(0, H);
  if (!Pixels) return TDecodeResult::Failed(TDecodeFailure::OutOfMemory);
  try {
    const bool Runs = Bmp.Compression == TBmpHeader::Rle8 || Bmp.Compression == TBmpHeader::Rle4;
    return Runs ? DecodeRuns(Pixels) : DecodeRows(Pixels);
  } catch (const std::bad_alloc&) {
    return TDecodeResult::Failed(TDecodeFailure::OutOfMemory);
  }
}

bool TBmpDecoder::Row(const unsigned char* In, std::uint32_t* Out) const {
  const auto Width = static_cast<std::size_t>(W);
  switch (Kind) {
    case TKind::Indexed: {
      const std::uint32_t Colours = Bmp.Colours;
      bool Beyond = false;
      if (Bmp.BitCount == 8) {
        for (std::size_t X = 0; X < Width; ++X) {
          const unsigned I = In[X];
          Out[X] = Palette[I];
          Beyond |= I >= Colours;
        }
        return Beyond;
      }
      const unsigned Bits = Bmp.BitCount, PerByte = 8 / Bits, Mask = (1u << Bits) - 1;
      for (std::size_t X = 0; X < Width; ++X) {
        const unsigned Shift = 8 - Bits * (static_cast<unsigned>(X % PerByte) + 1);
        const unsigned I = static_cast<unsigned>(In[X / PerByte] >> Shift) & Mask;
        Out[X] = Palette[I];
        Beyond |= I >= Colours;
      }
      return Beyond;
    }
    case TKind::Bgr24: {
      // Four pixels from three whole words at a time: a third of the loads
      // of byte by byte, and the bulk of a 24-bit photo's decode.
      std::size_t X = 0;
      for (; X + 4 <= Width; X += 4, In += 12) {
        const std::uint32_t A = Le32(In), B = Le32(In + 4), C = Le32(In + 8);
        Out[X] = Opaque | (A & 0xFFFFFF);
        Out[X + 1] = Opaque | A >> 24 | (B & 0xFFFF) << 8;
        Out[X + 2] = Opaque | B >> 16 | (C & 0xFF) << 16;
        Out[X + 3] = Opaque | C >> 8;
      }
      for (; X < Width; ++X, In += 3)
        Out[X] = Opaque | static_cast<std::uint32_t>(In[2]) << 16 | static_cast<std::uint32_t>(In[1]) << 8 | In[0];
      return false;
    }
    case TKind::Bgrx32:
      for (std::size_t X = 0; X < Width; ++X) Out[X] = Opaque | Le32(In + 4 * X);
      return false;
    case TKind::Bgra32:
      for (std::size_t X = 0; X < Width; ++X) Out[X] = Le32(In + 4 * X);
      return false;
    case TKind::Fields16:
      for (std::size_t X = 0; X < Width; ++X) Out[X] = FromFields(Le16(In + 2 * X));
      return false;
    case TKind::Fields32:
      for (std::size_t X = 0; X < Width; ++X) Out[X] = FromFields(Le32(In + 4 * X));
      return false;
  }
  return false;
}

TDecodeResult TBmpDecoder::DecodeRows(std::uint32_t* Pixels) {
  const auto Width = static_cast<std::size_t>(W);
  const std::size_t Stride = (Width * Bmp.BitCount + 31) / 32 * 4;
  const std::size_t Count = Width * static_cast<std::size_t>(H);
  const int Most = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::min(Threads, H)),
                                                          std::max<std::size_t>(1, Count / MinBandPixels)));
  const int BandRows = (H + Most - 1) / Most;
  const int Bands = (H + BandRows - 1) / BandRows;
  // Sources that read by offset without a position of their own can be
  // read from every band at once; any other is read one band at a time.
  const bool Concurrent = dynamic_cast<TFdSource*>(&Src) || dynamic_cast<TMemorySource*>(&Src);
  std::mutex Reading;
  std::vector<unsigned char> Beyond(static_cast<std::size_t>(Bands)), Short(static_cast<std::size_t>(Bands));

  RunBands(Bands, [&](int Band) {
    const int Y0 = Band * BandRows, Rows = std::min(H, Y0 + BandRows) - Y0;
    // The band's rows lie together in the file, bottom row first unless
    // the picture is stored top-down.
    const int First = Bmp.TopDown ? Y0 : H - (Y0 + Rows);
    const int Chunk = static_cast<int>(std::max<std::size_t>(1, ReadBytes / Stride));
    std::vector<unsigned char> Buffer(static_cast<std::size_t>(std::min(Chunk, Rows)) * Stride);
    for (int R = 0; R < Rows; R += Chunk) {
      const int N = std::min(Chunk, Rows - R);
      const std::uint64_t At = Bmp.PixelsAt + static_cast<std::uint64_t>(First + R) * Stride;
      std::size_t Got = 0;
      {
        std::unique_lock Lock(Reading, std::defer_lock);
        if (!Concurrent) Lock.lock();
        Got = Src.ReadAt(At, Buffer.data(), static_cast<std::size_t>(N) * Stride);
      }
      for (int K = 0; K < N; ++K) {
        const int Stored = First + R + K;
        const int Y = Bmp.TopDown ? Stored : H - 1 - Stored;
        std::uint32_t* Out = Pixels + static_cast<std::size_t>(Y) * Width;
        // The header check saw every row in the file; a file cut short
        // since leaves the rows it lacks transparent black.
        if (static_cast<std::size_t>(K + 1) * Stride <= Got) {
          if (Row(Buffer.data() + static_cast<std::size_t>(K) * Stride, Out))
            Beyond[static_cast<std::size_t>(Band)] = 1;
        } else {
          std::fill_n(Out, Width, 0u);
          Short[static_cast<std::size_t>(Band)] = 1;
        }
      }
    }
  });

  TDecodeResult Result;
  for (int Band = 0; Band < Bands; ++Band) {
    if (Short[static_cast<std::size_t>(Band)]) Result.Warn(TDecodeWarning::Truncated);
    if (Beyond[static_cast<std::size_t>(Band)]) Result.Warn(TDecodeWarning::PaletteIndex);
  }
  return Result;
}

// Run-length data: pairs of a count and a colour (two alternating colours
// of 4 bits in RLE4), or 0 and a code: 0 ends the row, 1 the picture, 2 is
// followed by a move right and up, and 3 and more by that many colours
// literally (padded to 2 bytes). Rows go bottom up. What runs put beyond a
// row's end is dropped; pixels the data skips or never reaches stay 0.
TDecodeResult TBmpDecoder::DecodeRuns(std::uint32_t* Pixels) {
  const bool Four = Bmp.Compression == TBmpHeader::Rle4;
  const std::uint32_t Colours = Bmp.Colours;
  TByteStream In(Src, Bmp.PixelsAt);
  TDecodeResult Result;
  int X = 0, Y = 0;
  bool Outside = false, Beyond = false;
  std::uint32_t* Line = Pixels + static_cast<std::size_t>(H - 1) * static_cast<std::size_t>(W);
  const auto Put = [&](unsigned Index) {
    if (X < W) {
      Line[X++] = Palette[Index];
      Beyond |= Index >= Colours;
    } else {
      Outside = true;
    }
  };
  const auto NextRow = [&](int Up) {
    Y += Up;
    if (Y < H) Line = Pixels + static_cast<std::size_t>(H - 1 - Y) * static_cast<std::size_t>(W);
  };
  while (Y < H) {
    const int Count = In.Next();
    const int Code = In.Next();
    if (Code < 0) {
      Result.Warn(TDecodeWarning::Truncated);
      break;
    }
    if (Count > 0) {
      for (int I = 0; I < Count; ++I)
        Put(Four ? static_cast<unsigned>(I % 2 == 0 ? Code >> 4 : Code & 15) : static_cast<unsigned>(Code));
      continue;
    }
    if (Code == 0) {
      X = 0;
      NextRow(1);
    } else if (Code == 1) {
      break;
    } else if (Code == 2) {
      const int Right = In.Next(), Up = In.Next();
      if (Up < 0) {
        Result.Warn(TDecodeWarning::Truncated);
        break;
      }
      X = std::min(W, X + Right);
      NextRow(Up);
    } else {
      const int Bytes = Four ? (Code + 1) / 2 : Code;
      bool Ended = false;
      for (int I = 0, Left = Code; I < Bytes; ++I) {
        const int B = In.Next();
        if (B < 0) {
          Ended = true;
          break;
        }
        if (Four) {
          Put(static_cast<unsigned>(B >> 4));
          if (--Left > 0) Put(static_cast<unsigned>(B & 15));
          --Left;
        } else {
          Put(static_cast<unsigned>(B));
        }
      }
      if (Ended || (Bytes % 2 == 1 && In.Next() < 0)) {
        Result.Warn(TDecodeWarning::Truncated);
        break;
      }
    }
  }
  if (Outside) Result.Warn(TDecodeWarning::Corrupt);
  if (Beyond) Result.Warn(TDecodeWarning::PaletteIndex);
  return Result;
}

}  // namespace

std::unique_ptr<TFormatDecoder> MakeBmpDecoder(TSource& Source, const TPictureHeader& Header, int Threads) {
  return std::make_unique<TBmpDecoder>(Source, Header, Threads);
}

std::unique_ptr<TFormatDecoder> MakeBmpDecoder(TSource& Source, const TPictureHeader& Header) {
  return MakeBmpDecoder(Source, Header, TCores::Usable());
}

}  // namespace skewpave
