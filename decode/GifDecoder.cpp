// GIF through giflib: the records walked up to the first frame, whose
// lines giflib decodes one at a time into a row of colour indices that the
// frame's colour map turns into pixels. Only the first frame is shown; an
// animation's later frames are never read. GIF lets a frame's codes start
// at up to 11 bits (12 with the first width step) where giflib stops at 8:
// such a frame's codes are read here (TWideCodes), into the same rows.

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "decode/FormatDecoder.h"
#include "decode/PictureSource.h"

namespace skewpave {

namespace {

// What giflib reads, through the source and nothing else; End is set once
// a read asked for more than the file holds.
struct TGifInput {
  explicit TGifInput(TPictureHeader::TSource& Source) : Reader(Source) {}
  TSequentialReader Reader;
  bool End = false;
};

int ReadInput(GifFileType* Gif, GifByteType* Buffer, int Count) {
  auto* In = static_cast<TGifInput*>(Gif->UserData);
  if (Count <= 0) return 0;
  const std::size_t Got = In->Reader.Read(Buffer, static_cast<std::size_t>(Count));
  if (Got < static_cast<std::size_t>(Count)) In->End = true;
  return static_cast<int>(Got);
}

TDecodeFailure Failure(int Error) {
  switch (Error) {
    case D_GIF_ERR_NOT_ENOUGH_MEM: return TDecodeFailure::OutOfMemory;
    case D_GIF_ERR_READ_FAILED: return TDecodeFailure::Truncated;
    default: return TDecodeFailure::Damaged;
  }
}

// A frame's LZW data of minimum code sizes 9 to 11, which giflib refuses,
// read from its sub-blocks at At on: Line gives up to Count indices (0 to
// 4095), fewer once the data ends or goes wrong (Ended: the file ran out;
// Bad: a code that names no entry, or the end code early).
class TWideCodes {
 public:
  TWideCodes(TPictureHeader::TSource& Source, std::uint64_t At, unsigned MinCodeSize)
      : Src(Source), Next(At), Min(MinCodeSize), Clear(1u << MinCodeSize) {
    Reset();
  }

  int Line(std::uint16_t* Out, int Count) {
    int Given = 0;
    while (Given < Count) {
      if (Pending > 0) {
        Out[Given++] = Stack[--Pending];
        continue;
      }
      if (Done) break;
      const int Code = NextCode();
      if (Code < 0) break;
      if (static_cast<unsigned>(Code) == Clear) {
        Reset();
        continue;
      }
      if (static_cast<unsigned>(Code) == Clear + 1) {
        Done = true;
        break;
      }
      Expand(static_cast<unsigned>(Code));
    }
    return Given;
  }

  bool Ended = false;
  bool Bad = false;

 private:
  void Reset() {
    Width = Min + 1;
    Free = Clear + 2;
    Prev = -1;
  }

  // The next code of the data; -1 where it has none.
  int NextCode() {
    while (Held < Width) {
      if (Used == Size) {
        unsigned char Length = 0;
        if (Src.ReadAt(Next, &Length, 1) != 1) {
          Ended = true;
          Done = true;
          return -1;
        }
        if (Length == 0) {
          // The data's end before the end code: the frame stops here.
          Bad = true;
          Done = true;
          return -1;
        }
        Size = Src.ReadAt(Next + 1, Block.data(), Length);
        Next += 1 + std::uint64_t{Length};
        Used = 0;
        if (Size < Length) Ended = true;
        if (Size == 0) {
          Done = true;
          return -1;
        }
      }
      Bits |= std::uint32_t{Block[Used++]} << Held;
      Held += 8;
    }
    const int Code = static_cast<int>(Bits & ((1u << Width) - 1));
    Bits >>= Width;
    Held -= Width;
    return Code;
  }

  // Puts Code's string on the stack (last index first) and adds the entry
  // the code makes.
  void Expand(unsigned Code) {
    unsigned Walk = Code, Firstof = 0;
    if (Prev < 0) {
      if (Code >= Clear) {
        Bad = Done = true;
        return;
      }
      Stack[Pending++] = static_cast<std::uint16_t>(Code);
      Prev = static_cast<int>(Code);
      return;
    }
    if (Code > Free || (Code == Free && Free >= 4096)) {
      Bad = Done = true;
      return;
    }
    const bool Known = Code < Free;
    if (!Known) Walk = static_cast<unsigned>(Prev);
    const std::size_t Bottom = Pending;
    if (!Known) ++Pending;  // room for the first index of Prev's string, at the end
    while (Walk >= Clear) {
      Stack[Pending++] = Suffix[Walk];
      Walk = Prefix[Walk];
    }
    Stack[Pending++] = static_cast<std::uint16_t>(Walk);
    Firstof = Walk;
    if (!Known) Stack[Bottom] = static_cast<std::uint16_t>(Firstof);
    if (Free < 4096) {
      Prefix[Free] = static_cast<std::uint16_t>(Prev);
      Suffix[Free] = static_cast<std::uint16_t>(Firstof);
      ++Free;
      if (Free == (1u << Width) && Width < 12) ++Width;
    }
    Prev = static_cast<int>(Code);
  }

  TPictureHeader::TSource& Src;
  std::uint64_t Next;
  unsigned Min, Clear, Width = 0, Free = 0;
  int Prev = -1;
  std::uint32_t Bits = 0;
  unsigned Held = 0;
  std::array<unsigned char, 255> Block{};
  std::size_t Size = 0, Used = 0;
  std::array<std::uint16_t, 4096> Prefix{}, Suffix{};
  std::array<std::uint16_t, 4097> Stack{};
  std::size_t Pending = 0;
  bool Done = false;
};

// The ICC profile a GIF carries in the application extension "ICCRGBG1"
// with the code "012": the extension's data blocks, one after another.
constexpr char IccApplication[] = "ICCRGBG1012";

class TGifDecoder : public TFormatDecoder {
 public:
  TGifDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header) : Input(Source), Head(Header) {}
  ~TGifDecoder() override {
    int Error = 0;
    if (Gif) DGifCloseFile(Gif, &Error);
  }
  TGifDecoder(const TGifDecoder&) = delete;
  TGifDecoder& operator=(const TGifDecoder&) = delete;

  TDecodeResult Start(TPictureMeta& Meta) override {
    int Error = 0;
    Gif = DGifOpen(&Input, ReadInput, &Error);
    if (!Gif) return Failed(Error);
    int Transparent = NO_TRANSPARENT_COLOR;
    bool Controlled = false;
    for (;;) {
      GifRecordType Record = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(Gif, &Record) != GIF_OK) return Failed(Gif->Error);
      if (Record == IMAGE_DESC_RECORD_TYPE) break;
      if (Record != EXTENSION_RECORD_TYPE) return TDecodeResult::Failed(TDecodeFailure::Damaged);
      int Code = 0;
      GifByteType* Block = nullptr;
      if (DGifGetExtension(Gif, &Code, &Block) != GIF_OK) return Failed(Gif->Error);
      bool Profile = false;
      if (Code == GRAPHICS_EXT_FUNC_CODE && Block && !Controlled) {
        // One graphic control goes with a frame; of more than one before
        // the frame, the first is taken.
        GraphicsControlBlock Control;
        if (DGifExtensionToGCB(Block[0], Block + 1, &Control) == GIF_OK) Transparent = Control.TransparentColor;
        Controlled = true;
      }
      if (Code == APPLICATION_EXT_FUNC_CODE && Block && Block[0] == 11 &&
          std::memcmp(Block + 1, IccApplication, 11) == 0 && Meta.Profile.empty()) {
        Profile = true;
      }
      std::vector<std::uint8_t> Collected;
      bool TooLarge = false;
      for (;;) {
        if (DGifGetExtensionNext(Gif, &Block) != GIF_OK) return Failed(Gif->Error);
        if (!Block) break;
        if (!Profile || TooLarge) continue;
        if (Collected.size() + Block[0] > TPictureMeta::MaxProfileBytes) {
          TooLarge = true;
          Collected = {};
          continue;
        }
        Collected.insert(Collected.end(), Block + 1, Block + 1 + Block[0]);
      }
      if (Profile && !TooLarge) Meta.Profile = std::move(Collected);
    }
    if (DGifGetImageDesc(Gif) != GIF_OK && !WideCodesFollow()) return Failed(Gif->Error);
    const GifImageDesc& Frame = Gif->Image;
    // The picture is the logical screen, or the frame's extent where the
    // screen is given as zero, as the header check reads it.
    const std::int64_t W = Gif->SWidth > 0 ? Gif->SWidth : std::int64_t{Frame.Left} + Frame.Width;
    const std::int64_t H = Gif->SHeight > 0 ? Gif->SHeight : std::int64_t{Frame.Top} + Frame.Height;
    if (W != Head.Width || H != Head.Height) {
      TDecodeResult Differs = TDecodeResult::Failed(TDecodeFailure::SizeDiffers);
      Differs.Width = static_cast<std::int32_t>(W);
      Differs.Height = static_cast<std::int32_t>(H);
      return Differs;
    }
    MakePalette(Frame.ColorMap ? Frame.ColorMap : Gif->SColorMap, Transparent);
    return {};
  }

  TDecodeResult Decode(TRowTarget& Target) override {
    const GifImageDesc& Frame = Gif->Image;
    const int W = static_cast<int>(Head.Width), H = static_cast<int>(Head.Height);
    // The frame's rectangle clipped to the picture. The picture is the
    // logical screen, and what the first frame does not cover of it is
    // transparent black (0): nothing has been drawn there yet, and the
    // screen's background colour is a hint that readers of animations
    // have long ignored.
    Left = std::min(Frame.Left, W);
    Top = std::min(Frame.Top, H);
    Right = static_cast<int>(std::min<std::int64_t>(std::int64_t{Frame.Left} + Frame.Width, W));
    Bottom = static_cast<int>(std::min<std::int64_t>(std::int64_t{Frame.Top} + Frame.Height, H));
    Indices.assign(static_cast<std::size_t>(std::max(Frame.Width, 1)), 0);
    Bytes.assign(Indices.size(), 0);
    TDecodeResult Result;
    if (Frame.Interlace)
      Interlaced(Target, Result);
    else
      InOrder(Target, W, H, Result);
    if (Beyond) Result.Warn(TDecodeWarning::PaletteIndex);
    // Damage the header check saw and giflib read through without a word
    // (codes that name no entry, which it makes pixels of): still damage.
    if (!Head.Warning.empty()) Result.Warn(TDecodeWarning::Corrupt);
    return Result;
  }

 private:
  // Whether giflib refused the frame for its code size alone, having read
  // the frame's header and the code size: its codes are then read here.
  bool WideCodesFollow() {
    const std::uint64_t At = Input.Reader.Position();
    unsigned char Size = 0;
    if (At == 0 || Input.End || Input.Reader.Source().ReadAt(At - 1, &Size, 1) != 1 || Size < 9 || Size > 11 ||
        Gif->Image.Width <= 0 || Gif->Image.Height <= 0)
      return false;
    Wide.emplace(Input.Reader.Source(), At, Size);
    return true;
  }

  TDecodeResult Failed(int Error) {
    // A read that ran out of file is a cut file, whatever giflib calls it.
    if (Input.End) return TDecodeResult::Failed(TDecodeFailure::Truncated);
    return TDecodeResult::Failed(Failure(Error));
  }

  // Index to pixel: the map's colours opaque, the transparent index 0,
  // indices beyond the map opaque black (and noted when met).
  void MakePalette(const ColorMapObject* Map, int Transparent) {
    const int Count = Map ? std::clamp(Map->ColorCount, 0, 256) : 0;
    for (int I = 0; I < static_cast<int>(Palette.size()); ++I) {
      if (I < Count) {
        const GifColorType& C = Map->Colors[I];
        Palette[static_cast<std::size_t>(I)] =
            0xFF000000u | std::uint32_t{C.Red} << 16 | std::uint32_t{C.Green} << 8 | C.Blue;
      } else {
        Palette[static_cast<std::size_t>(I)] = 0xFF000000u;
      }
      OutOfMap[static_cast<std::size_t>(I)] = I >= Count;
    }
    if (Transparent >= 0 && Transparent < 256) {
      Palette[static_cast<std::size_t>(Transparent)] = 0;
      OutOfMap[static_cast<std::size_t>(Transparent)] = false;
    }
    // Before each line the row is filled with an index giflib will
    // overwrite, so that after a failed line the pixels it did give can be
    // told from those it did not: the transparent index, whose pixels are
    // 0 either way, else one beyond the map (the last where the map has
    // all 256: such pixels at the very end of a failed line show as 0).
    Unwritten = Transparent >= 0 && Transparent < 256 ? Transparent : std::min(Count, 255);
  }

  // The next line of the frame into its row of indices, filled first with
  // Unwritten; false once the data has failed, leaving Given at the pixels
  // giflib gave before it failed. No line is read after a failure.
  bool ReadLine(TDecodeResult& Result) {
    const int FrameW = Gif->Image.Width;
    Given = 0;
    if (Broken) return false;
    if (Wide) {
      Given = Wide->Line(Indices.data(), FrameW);
      if (Given == FrameW) return true;
      Broken = true;
      Result.Warn(Wide->Ended ? TDecodeWarning::Truncated : TDecodeWarning::Corrupt);
      return false;
    }
    std::memset(Bytes.data(), Unwritten, Bytes.size());
    Given = FrameW;
    const bool Read = DGifGetLine(Gif, Bytes.data(), FrameW) == GIF_OK;
    std::copy(Bytes.begin(), Bytes.begin() + FrameW, Indices.begin());
    if (Read) return true;
    Broken = true;
    // A read past the end of the file is a cut file; any other failure is
    // data giflib could not follow (a code it refuses, the end code early).
    Result.Warn(Input.End ? TDecodeWarning::Truncated : TDecodeWarning::Corrupt);
    while (Given > 0 && Indices[static_cast<std::size_t>(Given - 1)] == Unwritten) --Given;
    return false;
  }

  // The frame's visible columns of a picture row from the last line read:
  // the pixels giflib gave, 0 past them.
  void MapLine(std::uint32_t* Row) {
    const int Mapped = std::clamp(Given, 0, Right - Left);
    const std::uint16_t* Index = Indices.data();
    bool Outside = false;
    for (int X = 0; X < Mapped; ++X) {
      Row[Left + X] = Palette[Index[X]];
      Outside |= OutOfMap[Index[X]];
    }
    std::fill(Row + Left + Mapped, Row + Right, 0u);
    Beyond |= Outside;
  }

  // Bands top to bottom, every pixel of each written.
  void InOrder(TRowTarget& Target, int W, int H, TDecodeResult& Result) {
    const std::size_t Width = static_cast<std::size_t>(W);
    // Bands of about 256 KB, which stay in the cache while they are
    // written and turned.
    const int Band = std::clamp(static_cast<int>((std::size_t{256} << 10) / (Width * 4)), 1, H);
    for (int Y = 0; Y < H; Y += Band) {
      const int Count = std::min(Band, H - Y);
      std::uint32_t* Rows = Target.Rows(Y, Count);
      for (int R = 0; R < Count; ++R) {
        std::uint32_t* Row = Rows + static_cast<std::size_t>(R) * Width;
        const int At = Y + R;
        if (At < Top || At >= Bottom) {
          std::fill(Row, Row + W, 0u);
          continue;
        }
        std::fill(Row, Row + Left, 0u);
        std::fill(Row + Right, Row + W, 0u);
        ReadLine(Result);
        MapLine(Row);
      }
    }
  }

  // The four passes of an interlaced frame (every 8th row from 0, every
  // 8th from 4, every 4th from 2, every 2nd from 1) into one request for
  // the whole picture, which starts cleared: a pass that starts below a
  // short frame has no rows, and what giflib never gives stays 0.
  void Interlaced(TRowTarget& Target, TDecodeResult& Result) {
    static constexpr int Passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    const std::size_t Width = static_cast<std::size_t>(Head.Width);
    std::uint32_t* Pixels = Target.Rows(0, static_cast<int>(Head.Height));
    const int FrameH = Gif->Image.Height;
    for (const auto& Pass : Passes) {
      for (int R = Pass[0]; R < FrameH; R += Pass[1]) {
        // Rows below the picture are read past.
        const bool Failed = !ReadLine(Result);
        const int At = Gif->Image.Top + R;
        if (At < Bottom) MapLine(Pixels + static_cast<std::size_t>(At) * Width);
        if (Failed) return;
      }
    }
  }

  TGifInput Input;
  const TPictureHeader& Head;
  GifFileType* Gif = nullptr;
  // Every index a frame's codes can give: those beyond the map are black.
  std::array<std::uint32_t, 4096> Palette{};
  std::array<bool, 4096> OutOfMap{};
  int Unwritten = 0;
  std::vector<std::uint16_t> Indices;
  std::vector<GifByteType> Bytes;
  std::optional<TWideCodes> Wide;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Given = 0;
  bool Broken = false;
  bool Beyond = false;
};

}  // namespace

std::unique_ptr<TFormatDecoder> MakeGifDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header) {
  return std::make_unique<TGifDecoder>(Source, Header);
}

}  // namespace skewpave
