// PNG on libpng: the pixels as the file stores them (no gamma, no colour
// conversion), into the target's own rows: 16-bit samples kept whole in
// 64-bit pixels where the header asks for them, else rounded to 8.

#include <png.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "decode/Exif.h"
#include "decode/FormatDecoder.h"
#include "decode/PictureSource.h"

namespace skewpave {

namespace {

// Rows asked of the target at a time where the rows come in order.
constexpr int BandRows = 32;
// What libpng is handed at a time from the source: its own reads are of a
// chunk's 8-byte head, its data in pieces and its 4-byte checksum, which
// should not each become a read of the file.
constexpr std::size_t ReadAheadBytes = std::size_t{64} << 10;
// Ancillary chunks libpng keeps (text, unknown ones we never ask for).
constexpr png_uint_32 ChunkCacheMax = 128;
// Memory libpng may use beside its rows: its structures, zlib's window
// and state, and the colour profile twice (decompressed, then its copy in
// the info), with the eXIf block.
constexpr std::size_t FixedBudget = 3 * TPictureMeta::MaxProfileBytes + (std::size_t{2} << 20);

// Where in an 8 x 8 block each Adam7 pass puts its pixels: pass number
// (0 to 6) at [Y % 8][X % 8].
constexpr std::uint8_t Adam7Pass[8][8] = {
    {0, 5, 3, 5, 1, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
    {2, 5, 3, 5, 2, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
};

bool Contains(std::string_view Text, std::string_view Part) { return Text.find(Part) != std::string_view::npos; }

// What libpng said, kept as codes, and the memory it holds.
struct TPngState {
  TDecodeFailure Failure = TDecodeFailure::None;
  TDecodeResult Seen;                // the warnings of the step under way
  bool ProfileWarned = false;        // libpng refused or doubted an iCCP chunk
  bool SizeBeyond = false;           // the file's size is beyond the checked header's
  bool OverBudget = false;           // an allocation was refused by Budget, not by the system
  std::size_t Budget = FixedBudget;  // bytes libpng may hold at once
  std::size_t Held = 0;
};

TPngState& State(png_structp Png) { return *static_cast<TPngState*>(png_get_error_ptr(Png)); }

// libpng says what went wrong only in words; these are the words it uses.
TDecodeFailure FailureOf(std::string_view Message, const TPngState& S) {
  if (S.SizeBeyond) return TDecodeFailure::SizeDiffers;
  if (S.OverBudget) return TDecodeFailure::AllocationLimit;
  if (Contains(Message, "memory")) return TDecodeFailure::OutOfMemory;
  if (Contains(Message, "Not enough image data")) return TDecodeFailure::Truncated;
  if (Contains(Message, "unknown critical chunk")) return TDecodeFailure::Unsupported;
  return TDecodeFailure::Damaged;
}

[[noreturn]] void OnError(png_structp Png, png_const_charp Message) {
  TPngState& S = State(Png);
  if (S.Failure == TDecodeFailure::None) S.Failure = FailureOf(Message ? Message : "", S);
  png_longjmp(Png, 1);
}

// libpng's warnings and the benign errors it reads past: damage, except
// its doubts about a colour profile, whose worth Run judges itself.
void OnWarning(png_structp Png, png_const_charp Message) {
  TPngState& S = State(Png);
  // An allocation refused here was read past (a chunk left out): not
  // what a later error is about.
  S.OverBudget = false;
  const std::string_view Text = Message ? Message : "";
  // The header's size is libpng's limit: beyond it libpng warns, then
  // gives up on the header.
  if (Contains(Text, "exceeds user limit"))
    S.SizeBeyond = true;
  else if (Text.starts_with("iCCP"))
    S.ProfileWarned = true;
  else if (!Contains(Text, "profile"))
    S.Seen.Warn(TDecodeWarning::Corrupt);
}

// libpng's memory, counted against the budget. Each block carries its
// size in front, a max_align_t apart so that what follows stays aligned.
constexpr std::size_t SizeHead = alignof(std::max_align_t);

png_voidp Allocate(png_structp Png, png_alloc_size_t Size) {
  auto& S = *static_cast<TPngState*>(png_get_mem_ptr(Png));
  if (Size > S.Budget - S.Held) {
    S.OverBudget = true;
    return nullptr;
  }
  auto* Block = static_cast<unsigned char*>(std::malloc(Size + SizeHead));
  if (!Block) return nullptr;
  std::memcpy(Block, &Size, sizeof Size);
  S.Held += Size;
  return Block + SizeHead;
}

void Release(png_structp Png, png_voidp Pointer) {
  if (!Pointer) return;
  auto& S = *static_cast<TPngState*>(png_get_mem_ptr(Png));
  unsigned char* Block = static_cast<unsigned char*>(Pointer) - SizeHead;
  std::size_t Size = 0;
  std::memcpy(&Size, Block, sizeof Size);
  S.Held -= Size;
  std::free(Block);
}

// The source front to back through a buffer of its own.
class TReadAhead {
 public:
  explicit TReadAhead(TPictureHeader::TSource& Source) : Reader(Source), Buffer(ReadAheadBytes) {}
  // False where the file ends first.
  bool Read(unsigned char* Out, std::size_t Count) {
    while (Count > 0) {
      if (At == Filled) {
        if (Count >= Buffer.size()) return Reader.Read(Out, Count) == Count;
        At = 0;
        Filled = Reader.Read(Buffer.data(), Buffer.size());
        if (Filled == 0) return false;
      }
      const std::size_t Take = std::min(Count, Filled - At);
      std::memcpy(Out, Buffer.data() + At, Take);
      At += Take;
      Out += Take;
      Count -= Take;
    }
    return true;
  }

 private:
  TSequentialReader Reader;
  std::vector<unsigned char> Buffer;
  std::size_t At = 0, Filled = 0;
};

void OnRead(png_structp Png, png_bytep Out, std::size_t Count) {
  if (!static_cast<TReadAhead*>(png_get_io_ptr(Png))->Read(Out, Count)) {
    TPngState& S = State(Png);
    if (S.Failure == TDecodeFailure::None) S.Failure = TDecodeFailure::Truncated;
    png_error(Png, "the file ends early");
  }
}

// Runs Body where libpng may jump back out of it on an error: false then.
// Body and what it calls own nothing that needs destroying, since the
// jump skips their ends.
template <class TBody>
bool Guarded(png_structp Png, const TBody& Body) {
  if (setjmp(png_jmpbuf(Png))) return false;
  Body();
  return true;
}

class TPngDecoder final : public TFormatDecoder {
 public:
  TPngDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Checked)
      : Header(Checked), Input(Source), W(static_cast<std::size_t>(Checked.Width)) {
    S.Budget = FixedBudget + 2 * (8 * W + 64);
  }
  ~TPngDecoder() override {
    if (Png) png_destroy_read_struct(&Png, &Info, nullptr);
  }

  TDecodeResult Start(TPictureMeta& Meta) override;
  TDecodeResult Decode(TRowTarget& Target) override;
  bool Wide() const override { return WidePixels; }

 private:
  void ReadInfo();
  void Transform();
  void ReadMeta(TPictureMeta& Meta);
  TDecodeResult Failed() const;
  // Palette pictures come out of libpng as one index a byte at the start
  // of each row; they are looked up in place, from the right.
  void Expand(std::uint32_t* Row) {
    const auto* Index = reinterpret_cast<const std::uint8_t*>(Row);
    std::uint8_t Max = 0;
    for (std::size_t X = W; X-- > 0;) {
      const std::uint8_t I = Index[X];
      Max = std::max(Max, I);
      Row[X] = Colours[I];
    }
    MaxIndex = std::max(MaxIndex, Max);
  }
  void ExpandWritten(std::uint32_t* Rows, int FailedPass, int FailedRow);
  // The rows Y to Y + Count of the target, of either width of pixel.
  unsigned char* Ask(TRowTarget& Target, int Y, int Count) {
    if (WidePixels) return reinterpret_cast<unsigned char*>(Target.WideRows(Y, Count));
    return reinterpret_cast<unsigned char*>(Target.Rows(Y, Count));
  }

  const TPictureHeader& Header;
  TPngState S;
  TReadAhead Input;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  std::size_t W;
  bool Interlaced = false;
  int Passes = 1;
  bool Palette = false;
  // 16-bit samples kept: 64-bit pixels, PixelBytes 8.
  bool WidePixels = false;
  std::size_t PixelBytes = 4;
  int PaletteSize = 0;
  std::array<std::uint32_t, 256> Colours{};
  std::uint8_t MaxIndex = 0;
  // Where the rows stood when libpng stopped: read back after a jump.
  unsigned char* Band = nullptr;
  int Done = 0, Pass = 0;
};

TDecodeResult TPngDecoder::Failed() const {
  TDecodeResult R = TDecodeResult::Failed(S.Failure == TDecodeFailure::None ? TDecodeFailure::Damaged : S.Failure);
  if (R.Failure == TDecodeFailure::SizeDiffers && Info) {
    R.Width = static_cast<std::int32_t>(png_get_image_width(Png, Info));
    R.Height = static_cast<std::int32_t>(png_get_image_height(Png, Info));
  }
  return R;
}

TDecodeResult TPngDecoder::Start(TPictureMeta& Meta) {
  Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &S, OnError, OnWarning, &S, Allocate, Release);
  if (!Png) return TDecodeResult::Failed(S.OverBudget ? TDecodeFailure::AllocationLimit : TDecodeFailure::OutOfMemory);
  if (!Guarded(Png, [this] { Info = png_create_info_struct(Png); }) || !Info) {
    if (S.Failure == TDecodeFailure::None) S.Failure = TDecodeFailure::OutOfMemory;
    return Failed();
  }
  png_set_read_fn(Png, &Input, OnRead);
  if (!Guarded(Png, [this] { ReadInfo(); })) return Failed();
  if (png_get_image_width(Png, Info) != static_cast<png_uint_32>(Header.Width) ||
      png_get_image_height(Png, Info) != static_cast<png_uint_32>(Header.Height)) {
    S.Failure = TDecodeFailure::SizeDiffers;
    return Failed();
  }
  if (!Guarded(Png, [this] { Transform(); })) return Failed();
  const std::size_t RowBytes = png_get_rowbytes(Png, Info);
  if (RowBytes != (Palette ? W : PixelBytes * W)) return TDecodeResult::Failed(TDecodeFailure::Unsupported);
  ReadMeta(Meta);
  TDecodeResult Started = S.Seen;
  if (S.ProfileWarned && Meta.Profile.empty()) Started.Warn(TDecodeWarning::ProfileDropped);
  return Started;
}

void TPngDecoder::ReadInfo() {
  png_set_user_limits(Png, static_cast<png_uint_32>(Header.Width), static_cast<png_uint_32>(Header.Height));
  png_set_chunk_malloc_max(Png, TPictureMeta::MaxProfileBytes + 4096);
  png_set_chunk_cache_max(Png, ChunkCacheMax);
  // Only what the tiles carry is read; text, times, gamma and the rest are
  // passed over (still checksummed) without being inflated or kept.
  png_set_keep_unknown_chunks(Png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  static constexpr png_byte Kept[] = "iCCP\0sRGB\0pHYs\0eXIf";
  png_set_keep_unknown_chunks(Png, PNG_HANDLE_CHUNK_AS_DEFAULT, Kept, 4);
  png_read_info(Png, Info);
}

// The transforms that turn what the file holds into 8-bit 0xAARRGGBB
// pixels (or 16-bit 0xAAAARRRRGGGGBBBB ones), none of which touch what a
// sample means: palettes are looked up by us (so that indices beyond the
// palette are seen), everything else becomes RGBA in libpng: grey to RGB,
// the transparent colour (tRNS) to alpha, low depths widened, 16 bits
// kept or rounded to 8.
void TPngDecoder::Transform() {
  const int Colour = png_get_color_type(Png, Info);
  const int Depth = png_get_bit_depth(Png, Info);
  Interlaced = png_get_interlace_type(Png, Info) != PNG_INTERLACE_NONE;
  if (Interlaced) Passes = png_set_interlace_handling(Png);
  Palette = Colour == PNG_COLOR_TYPE_PALETTE;
  WidePixels = Header.Wide() && Depth == 16 && !Palette;
  PixelBytes = WidePixels ? 8 : 4;
  if (Palette) {
    if (Depth < 8) png_set_packing(Png);
    png_colorp Entries = nullptr;
    int Count = 0;
    png_get_PLTE(Png, Info, &Entries, &Count);
    png_bytep Alpha = nullptr;
    int AlphaCount = 0;
    if (png_get_valid(Png, Info, PNG_INFO_tRNS)) png_get_tRNS(Png, Info, &Alpha, &AlphaCount, nullptr);
    PaletteSize = std::clamp(Count, 0, 256);
    // Beyond the palette: black, opaque, as libpng's own lookup gives.
    Colours.fill(0xFF000000u);
    for (int I = 0; I < PaletteSize; ++I) {
      const std::uint32_t A = Alpha && I < AlphaCount ? Alpha[I] : 0xFFu;
      Colours[static_cast<std::size_t>(I)] =
          A << 24 | std::uint32_t{Entries[I].red} << 16 | std::uint32_t{Entries[I].green} << 8 | Entries[I].blue;
    }
  } else {
    if (png_get_valid(Png, Info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(Png);
    if (Depth < 8) png_set_expand_gray_1_2_4_to_8(Png);
    // Kept 16-bit samples are swapped from the file's order (big-endian)
    // to the machine's, so that each is one 16-bit field of the pixel.
    if (Depth == 16 && !WidePixels) png_set_scale_16(Png);
    if (WidePixels && std::endian::native == std::endian::little) png_set_swap(Png);
    if (!(Colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(Png);
    // 0xAARRGGBB (0xAAAARRRRGGGGBBBB) as the machine stores a 32-bit
    // (64-bit) word; the filler is opaque at either depth.
    if constexpr (std::endian::native == std::endian::little) {
      png_set_bgr(Png);
      png_set_filler(Png, 0xFFFF, PNG_FILLER_AFTER);
    } else {
      png_set_filler(Png, 0xFFFF, PNG_FILLER_BEFORE);
      png_set_swap_alpha(Png);
    }
  }
  png_read_update_info(Png, Info);
}

void TPngDecoder::ReadMeta(TPictureMeta& Meta) {
  png_charp Name = nullptr;
  int Compression = 0;
  png_bytep Profile = nullptr;
  png_uint_32 ProfileBytes = 0;
  if (png_get_iCCP(Png, Info, &Name, &Compression, &Profile, &ProfileBytes) && Profile) {
    if (ProfileBytes <= TPictureMeta::MaxProfileBytes)
      Meta.Profile.assign(Profile, Profile + ProfileBytes);
    else
      S.Seen.Warn(TDecodeWarning::ProfileDropped);
  }
  int Intent = 0;
  if (png_get_sRGB(Png, Info, &Intent)) {
    Meta.Srgb = true;
    Meta.SrgbIntent = static_cast<std::uint8_t>(Intent);
  }
  png_uint_32 X = 0, Y = 0;
  int Unit = 0;
  if (png_get_pHYs(Png, Info, &X, &Y, &Unit) && Unit == PNG_RESOLUTION_METER && X > 0 && Y > 0) {
    Meta.XDpi = X * 0.0254;
    Meta.YDpi = Y * 0.0254;
  }
  // PNG gives its resolution in pHYs; a camera's EXIF copied along often
  // still names the resolution of the picture before it was resized, so
  // only its orientation is taken.
  png_uint_32 ExifBytes = 0;
  png_bytep Exif = nullptr;
  if (png_get_eXIf_1(Png, Info, &ExifBytes, &Exif) && Exif) {
    TPictureMeta FromExif;
    ReadExif(Exif, ExifBytes, FromExif);
    Meta.Orientation = FromExif.Orientation;
  }
}

// After a failed interlaced palette decode: the indices libpng wrote are
// looked up, the pixels of passes it never reached are 0, as the other
// interlaced pictures leave them.
void TPngDecoder::ExpandWritten(std::uint32_t* Rows, int FailedPass, int FailedRow) {
  const int H = static_cast<int>(Header.Height);
  for (int Y = 0; Y < H; ++Y) {
    std::uint32_t* Row = Rows + static_cast<std::size_t>(Y) * W;
    const auto* Index = reinterpret_cast<const std::uint8_t*>(Row);
    for (std::size_t X = W; X-- > 0;) {
      const int P = Adam7Pass[Y & 7][X & 7];
      const bool Written = P < FailedPass || (P == FailedPass && Y < FailedRow);
      Row[X] = Written ? Colours[Index[X]] : 0u;
    }
  }
}

TDecodeResult TPngDecoder::Decode(TRowTarget& Target) {
  S.Seen = {};
  const int H = static_cast<int>(Header.Height);
  const std::size_t RowBytes = W * PixelBytes;
  const auto RowAt = [RowBytes](unsigned char* Rows, int Y) {
    return reinterpret_cast<png_bytep>(Rows + static_cast<std::size_t>(Y) * RowBytes);
  };
  // Palette rows are 32-bit pixels, looked up in place.
  const auto Pixels = [](unsigned char* Row) { return reinterpret_cast<std::uint32_t*>(Row); };
  if (Interlaced) {
    Band = Ask(Target, 0, H);
    if (!Band) return TDecodeResult::Failed(TDecodeFailure::OutOfMemory);
    const bool Read = Guarded(Png, [&] {
      for (Pass = 0; Pass < Passes; ++Pass)
        for (Done = 0; Done < H; ++Done) png_read_row(Png, RowAt(Band, Done), nullptr);
    });
    if (!Read) {
      if (Palette) ExpandWritten(Pixels(Band), Pass, Done);
      return Failed();
    }
    if (Palette)
      for (int Y = 0; Y < H; ++Y) Expand(Pixels(RowAt(Band, Y)));
  } else {
    for (int Y = 0; Y < H; Y += BandRows) {
      const int Count = std::min(BandRows, H - Y);
      Band = Ask(Target, Y, Count);
      if (!Band) return TDecodeResult::Failed(TDecodeFailure::OutOfMemory);
      const bool Read = Guarded(Png, [&] {
        for (Done = 0; Done < Count; ++Done) {
          png_read_row(Png, RowAt(Band, Done), nullptr);
          if (Palette) Expand(Pixels(RowAt(Band, Done)));
        }
      });
      if (!Read) {
        std::fill(RowAt(Band, Done), RowAt(Band, Count), png_byte{0});
        return Failed();
      }
    }
  }
  TDecodeResult Decoded = S.Seen;
  if (Palette && MaxIndex >= PaletteSize) Decoded.Warn(TDecodeWarning::PaletteIndex);
  return Decoded;
}

}  // namespace

std::unique_ptr<TFormatDecoder> MakePngDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header) {
  return std::make_unique<TPngDecoder>(Source, Header);
}

}  // namespace skewpave
