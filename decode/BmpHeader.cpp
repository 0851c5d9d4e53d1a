#include "decode/BmpHeader.h"

#include <algorithm>

#include "decode/PictureLimits.h"

namespace skewpave {

namespace {

std::uint32_t U16(const unsigned char* P) { return static_cast<std::uint32_t>(P[0] | P[1] << 8); }
std::uint32_t U32(const unsigned char* P) {
  return static_cast<std::uint32_t>(P[0]) | static_cast<std::uint32_t>(P[1]) << 8 |
         static_cast<std::uint32_t>(P[2]) << 16 | static_cast<std::uint32_t>(P[3]) << 24;
}
std::int32_t S32(const unsigned char* P) { return static_cast<std::int32_t>(U32(P)); }
std::int16_t S16(const unsigned char* P) { return static_cast<std::int16_t>(U16(P)); }

std::string Num(std::uint64_t V) { return std::to_string(V); }

std::string Truncated(const char* Where, std::uint64_t Have, std::uint64_t Need) {
  return std::string("truncated: ") + Where + " " + Num(Have) + " of " + Num(Need) + " bytes";
}

}  // namespace

std::optional<std::string> TBmpHeader::Parse(const unsigned char* Prefix, std::size_t Count, std::uint64_t FileSize) {
  *this = TBmpHeader();
  Count = static_cast<std::size_t>(std::min<std::uint64_t>(Count, FileSize));
  if (Count < 2 || Prefix[0] != 'B' || Prefix[1] != 'M') return "not a BMP file";
  if (Count < 18) return Truncated("the file header has", Count, 18);
  DataOffset = U32(Prefix + 10);
  HeaderSize = U32(Prefix + 14);
  // 52 and 56: Windows 3's header with the bit-field masks (and the alpha
  // mask) inside it, as some writers make it.
  const std::uint32_t Sizes[] = {12, 40, 52, 56, 64, 108, 124};
  if (std::find(std::begin(Sizes), std::end(Sizes), HeaderSize) == std::end(Sizes))
    return "unsupported BMP header size " + Num(HeaderSize);
  if (Count < 14 + HeaderSize) return Truncated("the picture header has", Count - 14, HeaderSize);

  const unsigned char* H = Prefix + 14;
  std::uint32_t Planes = 0;
  std::uint32_t Used = 0;
  if (HeaderSize == 12) {
    Width = S16(H + 4);
    Height = S16(H + 6);
    Planes = U16(H + 8);
    BitCount = static_cast<std::uint16_t>(U16(H + 10));
    Compression = Rgb;
  } else {
    Width = S32(H + 4);
    Height = S32(H + 8);
    Planes = U16(H + 12);
    BitCount = static_cast<std::uint16_t>(U16(H + 14));
    Compression = U32(H + 16);
    XPixelsPerMetre = S32(H + 24);
    YPixelsPerMetre = S32(H + 28);
    Used = U32(H + 32);
  }
  if (HeaderSize >= 108) ColourSpace = U32(H + 56);
  if (HeaderSize >= 124) {
    Intent = U32(H + 108);
    ProfileOffset = U32(H + 112);
    ProfileSize = U32(H + 116);
  }
  if (Planes != 1) return "damaged header: " + Num(Planes) + " colour planes (a BMP file has 1)";
  if (BitCount != 1 && BitCount != 2 && BitCount != 4 && BitCount != 8 && BitCount != 16 && BitCount != 24 &&
      BitCount != 32)
    return "unsupported bit depth " + Num(BitCount);
  const bool Fields = Compression == BitFields || Compression == AlphaBitFields;
  const bool Fits = Compression == Rgb || (Compression == Rle8 && BitCount == 8) ||
                    (Compression == Rle4 && BitCount == 4) || (Fields && (BitCount == 16 || BitCount == 32));
  // In the OS/2 header compression 3 means Huffman coding, not bit fields.
  if (!Fits || (HeaderSize == 64 && Fields)) return "unsupported compression " + Num(Compression) + " with " + Num(BitCount) + " bits per pixel";

  TopDown = Height < 0;
  if (TopDown && Compression != Rgb && !Fields)
    return "damaged header: run-length data must be stored bottom-up";
  Height = TopDown ? -Height : Height;
  if (Width < 0) return "damaged header: negative width " + std::to_string(Width);
  if (Width == 0 || Height == 0) return TPictureLimits::EmptyPicture(Width, Height);
  if (auto TooLarge = TPictureLimits::PictureProblem(Width, Height)) return TooLarge;

  std::uint64_t TableAt = 14 + HeaderSize;
  if (Fields) {
    // A Windows 3 header is followed by the three masks (four with alpha);
    // the 52- and 56-byte headers and versions 4 and 5 hold them (the
    // longer ones the alpha mask too) themselves.
    const unsigned char* Masks = H + 40;
    if (HeaderSize == 40) {
      const std::uint64_t MaskBytes = Compression == AlphaBitFields ? 16 : 12;
      if (Count < TableAt + MaskBytes) return Truncated("the colour masks have", Count - TableAt, MaskBytes);
      Masks = Prefix + TableAt;
      TableAt += MaskBytes;
    }
    RedMask = U32(Masks);
    GreenMask = U32(Masks + 4);
    BlueMask = U32(Masks + 8);
    AlphaMask = HeaderSize == 56 || HeaderSize >= 108 || Compression == AlphaBitFields ? U32(Masks + 12) : 0;
    if (RedMask == 0 || GreenMask == 0 || BlueMask == 0) return "damaged header: a colour mask is zero";
    if (RedMask == 0xFFFFFFFF || GreenMask == 0xFFFFFFFF || BlueMask == 0xFFFFFFFF || AlphaMask == 0xFFFFFFFF)
      return "damaged header: a colour mask covers the whole pixel";
    if (BitCount == 16 && ((RedMask | GreenMask | BlueMask | AlphaMask) >> 16) != 0)
      return "damaged header: a colour mask is wider than the 16-bit pixel";
  }

  std::uint64_t TableEnd = TableAt;
  PaletteAt = TableAt;
  PaletteEntryBytes = HeaderSize == 12 ? 3 : 4;
  if (BitCount <= 8) {
    const std::uint32_t Most = 1u << BitCount;
    Colours = Used ? Used : Most;
    if (Colours > Most)
      return "damaged header: a palette of " + Num(Colours) + " colours for " + Num(BitCount) + " bits per pixel";
    const std::uint64_t Entry = PaletteEntryBytes;
    // A palette whose size the header leaves implied (a core header has no
    // field for it) ends where the pixel data starts: files with fewer
    // entries than the bit depth allows are common enough.
    if (Used == 0 && DataOffset > TableAt && DataOffset - TableAt >= Entry && DataOffset < TableAt + Colours * Entry)
      Colours = static_cast<std::uint32_t>((DataOffset - TableAt) / Entry);
    TableEnd = TableAt + Colours * Entry;
    if (TableEnd > FileSize) return Truncated("the palette has", FileSize > TableAt ? FileSize - TableAt : 0, TableEnd - TableAt);
  }

  if (DataOffset >= FileSize)
    return "damaged header: the pixel data would start at byte " + Num(DataOffset) + ", past the end of the file (" +
           Num(FileSize) + " bytes)";
  // An offset that points back into the headers is not followed: the rows
  // are then read from the end of the palette on.
  const std::uint64_t Start = std::max<std::uint64_t>(DataOffset, TableEnd);
  if (Start >= FileSize) return Truncated("the pixel data has", 0, 1);
  PixelsAt = Start;
  if (Compression == Rgb || Fields) {
    const std::uint64_t Stride = (static_cast<std::uint64_t>(Width) * BitCount + 31) / 32 * 4;
    const std::uint64_t Need = Stride * static_cast<std::uint64_t>(Height);
    const std::uint64_t Have = FileSize - Start;
    if (Have < Need) return Truncated("the pixel data has", Have, Need);
  }
  return std::nullopt;
}

}  // namespace skewpave
