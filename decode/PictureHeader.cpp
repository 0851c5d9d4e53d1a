#include "decode/PictureHeader.h"

#include <algorithm>
#include <array>
#include <vector>

#include <zlib.h>

#include "decode/JpegDecoder.h"
#include "decode/PictureLimits.h"

namespace skewpave {

namespace {

std::string Num(std::uint64_t V) { return std::to_string(V); }

// The file through a window of its bytes, so that walking thousands of
// small blocks does not become thousands of reads.
class TBytes {
 public:
  explicit TBytes(TPictureHeader::TSource& Source) : Src(Source), FileSize(Source.Size()) {}

  std::uint64_t Size() const { return FileSize; }
  bool Has(std::uint64_t At, std::uint64_t Count) const { return At <= FileSize && Count <= FileSize - At; }

  // Copies Count bytes from At; false when the file ends first.
  bool Read(std::uint64_t At, unsigned char* Out, std::size_t Count) {
    if (!Has(At, Count)) return false;
    if (Count > Window.size()) return Src.ReadAt(At, Out, Count) == Count;
    if (At < Start || At + Count > Start + Filled) {
      Start = At;
      Filled = Src.ReadAt(At, Window.data(), Window.size());
      if (Filled < Count) return false;
    }
    std::copy_n(Window.data() + (At - Start), Count, Out);
    return true;
  }
  std::optional<unsigned> U8(std::uint64_t At) {
    unsigned char B = 0;
    if (!Read(At, &B, 1)) return std::nullopt;
    return B;
  }

 private:
  TPictureHeader::TSource& Src;
  std::uint64_t FileSize;
  std::array<unsigned char, 65536> Window{};
  std::uint64_t Start = 0;
  std::size_t Filled = 0;
};

std::uint32_t Be16(const unsigned char* P) { return static_cast<std::uint32_t>(P[0] << 8 | P[1]); }
std::uint32_t Be32(const unsigned char* P) {
  return static_cast<std::uint32_t>(P[0]) << 24 | static_cast<std::uint32_t>(P[1]) << 16 |
         static_cast<std::uint32_t>(P[2]) << 8 | P[3];
}
std::uint32_t Le16(const unsigned char* P) { return static_cast<std::uint32_t>(P[0] | P[1] << 8); }
std::uint32_t Le24(const unsigned char* P) { return static_cast<std::uint32_t>(P[0] | P[1] << 8 | P[2] << 16); }
std::uint32_t Le32(const unsigned char* P) { return Le24(P) | static_cast<std::uint32_t>(P[3]) << 24; }

std::uint64_t RoundUp(std::uint64_t Value, std::uint64_t Step) { return (Value + Step - 1) / Step * Step; }
std::uint64_t CeilDiv(std::uint64_t Value, std::uint64_t By) { return (Value + By - 1) / By; }

// ---------------------------------------------------------------- PNG

bool IsLetter(unsigned char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

// The rows of the filtered picture data, pass by pass for interlaced files.
struct TPngRows {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Passes;  // (rows, bytes per row without the filter byte)
  std::uint64_t Total = 0;

  TPngRows(std::uint64_t W, std::uint64_t H, std::uint64_t BitsPerPixel, bool Interlaced) {
    static constexpr int Adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    if (!Interlaced) {
      Add(W, H, BitsPerPixel);
      return;
    }
    for (const auto& P : Adam7) {
      const std::uint64_t X0 = static_cast<std::uint64_t>(P[0]), Y0 = static_cast<std::uint64_t>(P[1]);
      const std::uint64_t Dx = static_cast<std::uint64_t>(P[2]), Dy = static_cast<std::uint64_t>(P[3]);
      const std::uint64_t PassW = W > X0 ? CeilDiv(W - X0, Dx) : 0;
      const std::uint64_t PassH = H > Y0 ? CeilDiv(H - Y0, Dy) : 0;
      if (PassW > 0 && PassH > 0) Add(PassW, PassH, BitsPerPixel);
    }
  }
  void Add(std::uint64_t W, std::uint64_t H, std::uint64_t BitsPerPixel) {
    const std::uint64_t Bytes = CeilDiv(W * BitsPerPixel, 8);
    Passes.emplace_back(H, Bytes);
    Total += H * (Bytes + 1);
  }
};

// Follows the inflated bytes through the rows and checks each filter byte.
class TPngFilterCheck {
 public:
  explicit TPngFilterCheck(const TPngRows& Layout) : Rows(Layout) {}
  // False at the first filter byte above 4.
  bool Feed(const unsigned char* Data, std::size_t Count) {
    std::size_t At = 0;
    while (At < Count && Pass < Rows.Passes.size()) {
      if (LeftInRow == 0) {
        if (Data[At] > 4) return false;
        ++At;
        LeftInRow = Rows.Passes[Pass].second;
        if (++Row == Rows.Passes[Pass].first) {
          Row = 0;
          ++Pass;
        }
        continue;
      }
      const std::uint64_t Skip = std::min<std::uint64_t>(LeftInRow, Count - At);
      LeftInRow -= Skip;
      At += static_cast<std::size_t>(Skip);
    }
    return true;
  }

 private:
  const TPngRows& Rows;
  std::size_t Pass = 0;
  std::uint64_t Row = 0;
  std::uint64_t LeftInRow = 0;
};

class TInflater {
 public:
  TInflater() { Ok = inflateInit(&Stream) == Z_OK; }
  ~TInflater() {
    if (Ok) inflateEnd(&Stream);
  }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
  z_stream Stream{};
  bool Ok = false;
};

std::optional<std::string> ParsePng(TBytes& File, TPictureHeader& H) {
  unsigned char Head[8 + 8 + 13 + 4];
  if (!File.Read(0, Head, 8)) return "truncated: the file ends inside the PNG signature";
  if (!File.Read(0, Head, sizeof Head)) return "truncated: the file ends inside the PNG header";
  if (Be32(Head + 8) != 13 || std::string(reinterpret_cast<const char*>(Head + 12), 4) != "IHDR")
    return "damaged: a PNG file must begin with its IHDR chunk";
  if (crc32(0, Head + 12, 17) != Be32(Head + 29)) return "damaged: bad checksum in the IHDR chunk";
  const std::uint32_t W = Be32(Head + 16), Ht = Be32(Head + 20);
  const unsigned Depth = Head[24], Colour = Head[25], Interlace = Head[28];
  if (W > 0x7FFFFFFF || Ht > 0x7FFFFFFF) return "damaged: the PNG header gives a size of " + Num(W) + " × " + Num(Ht);
  unsigned Channels = 0;
  bool DepthFits = false;
  switch (Colour) {
    case 0: Channels = 1; DepthFits = Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8 || Depth == 16; break;
    case 2: Channels = 3; DepthFits = Depth == 8 || Depth == 16; break;
    case 3: Channels = 1; DepthFits = Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8; break;
    case 4: Channels = 2; DepthFits = Depth == 8 || Depth == 16; break;
    case 6: Channels = 4; DepthFits = Depth == 8 || Depth == 16; break;
    default: return "unsupported variant: PNG colour type " + Num(Colour);
  }
  if (!DepthFits) return "unsupported variant: PNG colour type " + Num(Colour) + " with " + Num(Depth) + " bits";
  if (Head[26] != 0 || Head[27] != 0 || Interlace > 1)
    return "unsupported variant: PNG compression, filter or interlace method other than 0 and 1";
  H.Width = W;
  H.Height = Ht;
  if (W == 0 || Ht == 0) return TPictureLimits::EmptyPicture(W, Ht);
  if (auto TooLarge = TPictureLimits::PictureProblem(W, Ht)) return TooLarge;
  // libpng hands rows over a row at a time; 16-bit samples are kept (or
  // rounded to 8 bits, when the caller asks for 32-bit pixels).
  H.ChannelBits = Depth == 16 ? 16 : 8;
  H.DecodedBytesPerPixel = Depth == 16 ? 8 : 4;
  if (auto TooMuch = TPictureLimits::DecodeProblem(W, Ht, H.WorkBytes)) return TooMuch;

  const TPngRows Rows(W, Ht, std::uint64_t{Channels} * Depth, Interlace == 1);
  // Deflate gives at most 1032 bytes for one byte it stores: a file whose
  // picture data is shorter than that is cut short, however it is built,
  // and need not be inflated to know it.
  if (Rows.Total / 1032 > File.Size()) return "truncated: the file is too short to hold a " + Num(W) + " × " + Num(Ht) + " PNG picture";

  TInflater Inflater;
  if (!Inflater.Ok) return "not enough memory to check the picture data";
  TPngFilterCheck Filters(Rows);
  std::vector<unsigned char> In(65536), Out(65536);
  std::uint64_t Inflated = 0;
  bool SeenPalette = false, SeenData = false, DataDone = false, StreamEnded = false;
  std::optional<std::string> DataProblem;
  std::uint64_t At = 8 + 25;
  for (;;) {
    unsigned char ChunkHead[8];
    if (!File.Read(At, ChunkHead, 8)) return "truncated: the file ends before the PNG picture's end (IEND)";
    const std::uint32_t Length = Be32(ChunkHead);
    const std::string Type(reinterpret_cast<const char*>(ChunkHead + 4), 4);
    if (!IsLetter(ChunkHead[4]) || !IsLetter(ChunkHead[5]) || !IsLetter(ChunkHead[6]) || !IsLetter(ChunkHead[7]))
      return "damaged: a PNG chunk at byte " + Num(At) + " has no valid type";
    if (Length > 0x7FFFFFFF) return "damaged: the " + Type + " chunk claims " + Num(Length) + " bytes";
    if (!File.Has(At + 8, std::uint64_t{Length} + 4)) return "truncated: the file ends inside the " + Type + " chunk";
    const bool Critical = ChunkHead[4] >= 'A' && ChunkHead[4] <= 'Z';
    const bool Data = Type == "IDAT";

    uLong Crc = crc32(0, ChunkHead + 4, 4);
    std::uint64_t Left = H.Thorough || !Data ? Length : 0;
    std::uint64_t From = At + 8;
    while (Left > 0) {
      const std::size_t Count = static_cast<std::size_t>(std::min<std::uint64_t>(Left, In.size()));
      if (!File.Read(From, In.data(), Count)) return "truncated: the file ends inside the " + Type + " chunk";
      Crc = crc32(Crc, In.data(), static_cast<uInt>(Count));
      if (Data && !StreamEnded) {
        Inflater.Stream.next_in = In.data();
        Inflater.Stream.avail_in = static_cast<uInt>(Count);
        while (Inflater.Stream.avail_in > 0 && !StreamEnded) {
          Inflater.Stream.next_out = Out.data();
          Inflater.Stream.avail_out = static_cast<uInt>(Out.size());
          const int Result = inflate(&Inflater.Stream, Z_NO_FLUSH);
          const std::size_t Produced = Out.size() - Inflater.Stream.avail_out;
          const std::size_t Useful =
              static_cast<std::size_t>(std::min<std::uint64_t>(Produced, Rows.Total - std::min(Inflated, Rows.Total)));
          Inflated += Produced;
          // Told only once the chunk's checksum is known to be right: a
          // damaged byte is damage, whatever it does to the data.
          if (!Filters.Feed(Out.data(), Useful)) DataProblem = "damaged: a row of the picture data has an unknown filter";
          else if (Result == Z_NEED_DICT || Result == Z_DATA_ERROR) DataProblem = "damaged: the compressed picture data is corrupt";
          else if (Result == Z_MEM_ERROR) DataProblem = "not enough memory to check the picture data";
          if (DataProblem || Result == Z_STREAM_END) StreamEnded = true;
          if (Result == Z_BUF_ERROR && Produced == 0) break;
          // Inflating past the rows proves nothing more; the decoder drops the excess.
          if (Inflated >= Rows.Total) StreamEnded = true;
        }
      }
      Left -= Count;
      From += Count;
    }
    unsigned char Stored[4];
    if (!File.Read(At + 8 + Length, Stored, 4)) return "truncated: the file ends inside the " + Type + " chunk";
    // The checksum first: a damaged byte in a chunk's type is damage, not
    // an unknown kind of chunk. (A quick check leaves the picture data's
    // checksums to libpng.)
    if ((H.Thorough || !Data) && Crc != Be32(Stored)) return "damaged: bad checksum in the " + Type + " chunk";
    if (DataProblem) return DataProblem;
    if (Critical && !Data && Type != "PLTE" && Type != "IEND")
      return Type == "IHDR" ? std::string("damaged: a second IHDR chunk")
                            : "unsupported variant: the PNG chunk " + Type + " is required but unknown";
    if (Type == "PLTE") {
      if (SeenData) return "damaged: the palette follows the picture data";
      if (Length % 3 != 0 || Length == 0 || Length > 768)
        return "damaged: a palette of " + Num(Length) + " bytes";
      SeenPalette = true;
    }
    if (Data && DataDone) return "damaged: the picture data is split by other chunks";
    if (SeenData && !Data) DataDone = true;
    if (Data && Colour == 3 && !SeenPalette) return "damaged: the picture data comes before its palette";
    if (Data) SeenData = true;
    if (Type == "IEND") break;
    At += 12 + std::uint64_t{Length};
  }
  if (!SeenData) return "damaged: the PNG file holds no picture data";
  if (H.Thorough && Inflated < Rows.Total)
    return "damaged: the picture data ends after " + Num(Inflated) + " of " + Num(Rows.Total) + " bytes";
  return std::nullopt;
}

// ---------------------------------------------------------------- JPEG

// The scans from the one whose marker is at At on, counted up to
// MaxJpegScans + 1: the markers are found by skipping each segment and
// the entropy-coded data after each scan header, where 0xFF is followed
// by 0 (a stuffed byte), a restart marker or another fill byte.
std::uint64_t JpegScans(TBytes& File, std::uint64_t At) {
  std::uint64_t Scans = 0;
  std::array<unsigned char, 65536> Chunk{};
  while (Scans <= MaxJpegScans) {
    unsigned char Head[4];
    if (!File.Read(At, Head, 4)) return Scans;
    // Stray bytes between segments, which libjpeg skips.
    if (Head[0] != 0xFF) {
      ++At;
      continue;
    }
    if (Head[1] == 0xD9) return Scans;
    if (Head[1] == 0xFF || Head[1] == 0x00 || Head[1] == 0x01 || (Head[1] >= 0xD0 && Head[1] <= 0xD7)) {
      At += Head[1] == 0xFF ? 1 : 2;
      continue;
    }
    At += 2 + Be16(Head + 2);
    if (Head[1] != 0xDA) continue;
    ++Scans;
    // The entropy-coded data, up to the next marker.
    for (bool Found = false; !Found;) {
      const std::size_t Count = static_cast<std::size_t>(std::min<std::uint64_t>(Chunk.size(), File.Size() - std::min(File.Size(), At)));
      if (Count < 2 || !File.Read(At, Chunk.data(), Count)) return Scans;
      std::size_t I = 0;
      for (; I + 1 < Count; ++I) {
        if (Chunk[I] != 0xFF) continue;
        const unsigned char Next = Chunk[I + 1];
        if (Next != 0 && Next != 0xFF && (Next < 0xD0 || Next > 0xD7)) {
          Found = true;
          break;
        }
      }
      At += I;
    }
  }
  return Scans;
}

std::optional<std::string> ParseJpeg(TBytes& File, TPictureHeader& H) {
  unsigned char B[2];
  if (!File.Read(0, B, 2) || B[0] != 0xFF || B[1] != 0xD8) return "not a JPEG file";
  std::uint64_t At = 2;
  bool Frame = false;
  bool Progressive = false;
  unsigned Components = 0;
  struct TComponent {
    unsigned H = 1, V = 1;
  };
  std::array<TComponent, 4> Sampling{};
  for (;;) {
    // A marker: 0xFF, any number of fill bytes 0xFF, then its code.
    // libjpeg skips stray bytes before a marker (and 0xFF 0x00, which is
    // none), with a warning; so do we.
    auto First = File.U8(At);
    while (First && *First != 0xFF) First = File.U8(++At);
    if (!First) return Frame ? "truncated: the file ends before the picture data" : "truncated: the file ends before the JPEG frame header";
    std::optional<unsigned> Code;
    do Code = File.U8(++At);
    while (Code && *Code == 0xFF);
    if (!Code) return "truncated: the file ends inside a JPEG marker";
    ++At;
    const unsigned M = *Code;
    if (M == 0xD9) return "damaged: the JPEG file ends before its picture data";
    if (M == 0x00 || M == 0x01 || (M >= 0xD0 && M <= 0xD7)) continue;  // stray, or markers without a length
    if (M == 0xD8) return "damaged: unexpected JPEG marker " + Num(M) + " at byte " + Num(At - 2);
    unsigned char L[2];
    if (!File.Read(At, L, 2)) return "truncated: the file ends inside a JPEG marker";
    const std::uint32_t Length = Be16(L);
    if (Length < 2) return "damaged: a JPEG segment of length " + Num(Length);
    if (!File.Has(At, Length)) return Frame ? "truncated: the file ends before the picture data" : "truncated: the file ends before the JPEG frame header";
    const bool IsFrame = M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC;
    if (IsFrame) {
      if (Frame) return "damaged: a second JPEG frame header";
      if (M == 0xC3 || M == 0xCB) return std::string("unsupported variant: lossless JPEG");
      if ((M >= 0xC5 && M <= 0xC7) || M >= 0xCD) return std::string("unsupported variant: hierarchical JPEG");
      unsigned char F[6 + 4 * 3];
      if (Length < 8 || !File.Read(At + 2, F, 6)) return "damaged: a JPEG frame header of " + Num(Length) + " bytes";
      if (F[0] != 8) return "unsupported variant: " + Num(F[0]) + "-bit JPEG";
      H.Height = Be16(F + 1);
      H.Width = Be16(F + 3);
      Components = F[5];
      if (Components != 1 && Components != 3 && Components != 4)
        return "unsupported variant: a JPEG picture of " + Num(Components) + " colour components";
      if (Length != 8 + 3 * Components || !File.Read(At + 2, F, 6 + 3 * Components))
        return "damaged: a JPEG frame header of " + Num(Length) + " bytes";
      for (unsigned C = 0; C < Components; ++C) {
        Sampling[C].H = F[6 + 3 * C + 1] >> 4;
        Sampling[C].V = F[6 + 3 * C + 1] & 15;
        if (Sampling[C].H < 1 || Sampling[C].H > 4 || Sampling[C].V < 1 || Sampling[C].V > 4)
          return std::string("damaged: a JPEG colour component with sampling factors out of range");
      }
      if (H.Height == 0) return std::string("unsupported variant: a JPEG picture whose height follows its data");
      if (H.Width == 0) return TPictureLimits::EmptyPicture(H.Width, H.Height);
      if (auto TooLarge = TPictureLimits::PictureProblem(H.Width, H.Height)) return TooLarge;
      if (H.Width > 65500 || H.Height > 65500)
        return std::string("unsupported variant: a JPEG picture with a side of more than 65500 pixels");
      Progressive = M == 0xC2 || M == 0xCA;
      Frame = true;
    }
    if (M == 0xDA) {
      if (!Frame) return std::string("damaged: JPEG picture data before its frame header");
      const auto InScan = File.U8(At + 2);
      if (!InScan) return "truncated: the file ends before the picture data";
      // A progressive file, or one whose first scan leaves components out,
      // is decoded from a buffer of every coefficient of the picture.
      if (Progressive || *InScan < Components) {
        unsigned MaxH = 1, MaxV = 1;
        for (unsigned C = 0; C < Components; ++C) {
          MaxH = std::max(MaxH, Sampling[C].H);
          MaxV = std::max(MaxV, Sampling[C].V);
        }
        for (unsigned C = 0; C < Components; ++C) {
          const std::uint64_t Cols = CeilDiv(CeilDiv(static_cast<std::uint64_t>(H.Width) * Sampling[C].H, MaxH), 8);
          const std::uint64_t Rows = CeilDiv(CeilDiv(static_cast<std::uint64_t>(H.Height) * Sampling[C].V, MaxV), 8);
          H.WorkBytes += RoundUp(Cols, Sampling[C].H) * RoundUp(Rows, Sampling[C].V) * 64 * 2;
        }
      }
      H.DecodedBytesPerPixel = 4;
      if (auto TooMuch = TPictureLimits::DecodeProblem(H.Width, H.Height, H.WorkBytes)) return TooMuch;
      // A file of one interleaved sequential scan has nothing to count.
      if ((Progressive || *InScan < Components) && JpegScans(File, At - 2) > MaxJpegScans)
        return "unsupported variant: a JPEG file of more than " + Num(MaxJpegScans) +
               " scans, more than any encoder writes";
      return std::nullopt;
    }
    At += Length;
  }
}

// ---------------------------------------------------------------- GIF

// Skips a run of sub-blocks; the offset after its terminator, or nothing
// when the file ends first. Data counts the bytes the blocks hold.
std::optional<std::uint64_t> SkipBlocks(TBytes& File, std::uint64_t At, std::uint64_t* Data = nullptr) {
  for (;;) {
    const auto Size = File.U8(At);
    if (!Size) return std::nullopt;
    if (*Size == 0) return At + 1;
    if (Data) *Data += std::min<std::uint64_t>(*Size, File.Size() - std::min(File.Size(), At + 1));
    At += 1 + *Size;
  }
}

// The pixels the LZW data of a frame gives, counted up to Want by
// following its codes as the decoder does, without producing any; the
// count stops at the end code, where the data blocks end, or at a code
// that names no entry of the table yet (Undefined), which giflib reads
// through as pixels of its own making.
std::uint64_t GifPixels(TBytes& File, std::uint64_t At, unsigned MinCodeSize, std::uint64_t Want, bool& Undefined) {
  const unsigned Clear = 1u << MinCodeSize, End = Clear + 1;
  std::vector<std::uint32_t> Lengths(4096, 1);
  unsigned CodeSize = MinCodeSize + 1, Next = Clear + 2;
  int Prev = -1;
  std::uint32_t Bits = 0;
  unsigned Held = 0;
  std::uint64_t Pixels = 0;
  unsigned char Block[255];
  for (;;) {
    const auto Size = File.U8(At);
    if (!Size || *Size == 0) return Pixels;
    const std::size_t Count = std::min<std::uint64_t>(*Size, File.Size() - std::min(File.Size(), At + 1));
    if (!File.Read(At + 1, Block, Count)) return Pixels;
    At += 1 + *Size;
    for (std::size_t I = 0; I < Count; ++I) {
      Bits |= std::uint32_t{Block[I]} << Held;
      Held += 8;
      while (Held >= CodeSize) {
        const unsigned Code = Bits & ((1u << CodeSize) - 1);
        Bits >>= CodeSize;
        Held -= CodeSize;
        if (Code == Clear) {
          CodeSize = MinCodeSize + 1;
          Next = Clear + 2;
          Prev = -1;
          continue;
        }
        if (Code == End) return Pixels;
        std::uint32_t Length = 0;
        if (Prev < 0) {
          if (Code > Clear) {
            Undefined = true;
            return Pixels;
          }
          Length = 1;
        } else if (Code <= Next) {
          const std::uint32_t Before = static_cast<unsigned>(Prev) < Clear ? 1 : Lengths[static_cast<unsigned>(Prev)];
          Length = Code < Next ? (Code < Clear ? 1 : Lengths[Code]) : Before + 1;
          if (Next < 4096) Lengths[Next++] = Before + 1;
        } else {
          Undefined = true;
          return Pixels;
        }
        Pixels += Length;
        if (Pixels >= Want) return Pixels;
        Prev = static_cast<int>(Code);
        if (Next == (1u << CodeSize) && CodeSize < 12) ++CodeSize;
      }
    }
  }
}

std::optional<std::string> ParseGif(TBytes& File, TPictureHeader& H) {
  unsigned char Head[13];
  if (!File.Read(0, Head, sizeof Head)) return "truncated: the file ends inside the GIF header";
  const std::uint32_t ScreenW = Le16(Head + 6), ScreenH = Le16(Head + 8);
  std::uint64_t At = 13;
  if (Head[10] & 0x80) At += 3u << ((Head[10] & 7) + 1);
  bool RestoreImage = false;
  for (;;) {
    const auto Introducer = File.U8(At);
    if (!Introducer) return "truncated: the file ends before the GIF picture";
    if (*Introducer == 0x3B) return "damaged: the GIF file holds no picture";
    if (*Introducer == 0x21) {
      const auto Label = File.U8(At + 1);
      if (!Label) return "truncated: the file ends before the GIF picture";
      if (*Label == 0xF9) {
        // Graphic control: "restore to previous" makes the decoder keep a
        // copy of the area the frame covers.
        const auto Packed = File.U8(At + 3);
        if (Packed) RestoreImage = ((*Packed >> 2) & 7) == 3;
      }
      const auto Next = SkipBlocks(File, At + 2);
      if (!Next) return "truncated: the file ends before the GIF picture";
      At = *Next;
      continue;
    }
    if (*Introducer != 0x2C) return "damaged: unexpected byte " + Num(*Introducer) + " at byte " + Num(At) + " of the GIF file";
    unsigned char D[9];
    if (!File.Read(At + 1, D, sizeof D)) return "truncated: the file ends inside the GIF frame header";
    const std::uint32_t Left = Le16(D), Top = Le16(D + 2), FrameW = Le16(D + 4), FrameH = Le16(D + 6);
    // The decoder allocates the logical screen, or the frame's extent where
    // the screen is given as zero.
    H.Width = ScreenW > 0 ? ScreenW : Left + FrameW;
    H.Height = ScreenH > 0 ? ScreenH : Top + FrameH;
    if (H.Width == 0 || H.Height == 0) return TPictureLimits::EmptyPicture(H.Width, H.Height);
    if (auto TooLarge = TPictureLimits::PictureProblem(H.Width, H.Height)) return TooLarge;
    if (RestoreImage) {
      const std::uint64_t CoverW = Left < H.Width ? std::min<std::uint64_t>(FrameW, static_cast<std::uint64_t>(H.Width) - Left) : 1;
      const std::uint64_t CoverH = Top < H.Height ? std::min<std::uint64_t>(FrameH, static_cast<std::uint64_t>(H.Height) - Top) : 1;
      H.WorkBytes = std::max<std::uint64_t>(CoverW, 1) * std::max<std::uint64_t>(CoverH, 1) * 4;
    }
    if (auto TooMuch = TPictureLimits::DecodeProblem(H.Width, H.Height, H.WorkBytes)) return TooMuch;
    At += 10;
    if (D[8] & 0x80) At += 3u << ((D[8] & 7) + 1);
    const auto CodeSize = File.U8(At);
    if (!CodeSize) return "truncated: the file ends before the GIF picture data";
    // Codes start one bit wider than the code size and never pass 12 bits,
    // so 9 to 11 are LZW data that holds together, with literal codes
    // beyond any colour index (giflib refuses them; the decoder reads
    // them itself).
    if (*CodeSize < 1 || *CodeSize > 11) return "damaged: a GIF code size of " + Num(*CodeSize) + " bits";
    const bool Whole = SkipBlocks(File, At + 1).has_value();
    const std::uint64_t FramePixels = std::uint64_t{FrameW} * FrameH;
    bool Undefined = false;
    const bool Covers = !H.Thorough || GifPixels(File, At + 1, *CodeSize, FramePixels, Undefined) >= FramePixels;
    if (!Whole)
      H.Warning = "truncated: the picture data ends early; the rest of the picture is left blank";
    else if (!Covers && Undefined)
      H.Warning = "damaged: the picture data holds codes that stand for nothing; the picture may show stray pixels";
    else if (!Covers)
      H.Warning = "damaged: the picture data is too short for the frame; the rest of the picture is left blank";
    return std::nullopt;
  }
}

// ---------------------------------------------------------------- TIFF

std::optional<std::string> ParseTiff(TBytes& File, TPictureHeader& H) {
  unsigned char Head[16];
  if (!File.Read(0, Head, 8)) return "truncated: the file ends inside the TIFF header";
  const bool Little = Head[0] == 'I';
  auto U16 = [&](const unsigned char* P) { return Little ? Le16(P) : Be16(P); };
  auto U32 = [&](const unsigned char* P) { return Little ? Le32(P) : Be32(P); };
  auto U64 = [&](const unsigned char* P) {
    return Little ? std::uint64_t{U32(P)} | std::uint64_t{U32(P + 4)} << 32
                  : std::uint64_t{U32(P)} << 32 | std::uint64_t{U32(P + 4)};
  };
  const bool Big = U16(Head + 2) == 43;
  std::uint64_t Directory = 0;
  if (Big) {
    if (!File.Read(0, Head, 16)) return "truncated: the file ends inside the TIFF header";
    if (U16(Head + 4) != 8) return std::string("damaged: a BigTIFF header with offsets of other than 8 bytes");
    Directory = U64(Head + 8);
  } else {
    Directory = U32(Head + 4);
  }
  const std::uint64_t CountBytes = Big ? 8 : 2, EntryBytes = Big ? 20 : 12, ValueBytes = Big ? 8 : 4;
  unsigned char CountField[8];
  const std::uint64_t HeaderBytes = Big ? 16 : 8;
  if (Directory < HeaderBytes)
    return "damaged: the TIFF header puts the first directory at byte " + Num(Directory) + ", inside its own " +
           Num(HeaderBytes) + " bytes";
  if (!File.Read(Directory, CountField, static_cast<std::size_t>(CountBytes)))
    return "truncated: the TIFF directory at byte " + Num(Directory) + " is past the end of the " + Num(File.Size()) +
           "-byte file";
  const std::uint64_t Entries = Big ? U64(CountField) : U16(CountField);
  if (Entries == 0 || Entries > 4096) return "damaged: a TIFF directory of " + Num(Entries) + " entries";
  if (!File.Has(Directory + CountBytes, Entries * EntryBytes)) return "truncated: the file ends inside the TIFF directory";

  std::optional<std::uint64_t> Width, Height;
  std::uint64_t Bits = 1, Samples = 1, SampleFormat = 1, RowsPerStrip = 0xFFFFFFFF, TileW = 0, TileH = 0,
                Photometric = 0, Compression = 1;
  bool ColourMap = false;
  // libtiff keeps the first of a tag given twice and ignores the rest.
  std::vector<std::uint32_t> Seen;
  for (std::uint64_t I = 0; I < Entries; ++I) {
    unsigned char E[20];
    if (!File.Read(Directory + CountBytes + I * EntryBytes, E, static_cast<std::size_t>(EntryBytes)))
      return "truncated: the file ends inside the TIFF directory";
    const std::uint32_t Tag = U16(E), Type = U16(E + 2);
    const std::uint64_t Count = Big ? U64(E + 4) : U32(E + 4);
    const unsigned char* Field = E + (Big ? 12 : 8);
    if (std::find(Seen.begin(), Seen.end(), Tag) != Seen.end()) continue;
    Seen.push_back(Tag);
    if (Tag == 320) ColourMap = Count > 0;
    // The first value of a field of bytes, shorts, longs or 8-byte longs,
    // signed or not, held in the entry when it fits and elsewhere in the
    // file if not.
    const bool Signed = Type == 6 || Type == 8 || Type == 9 || Type == 17;
    const std::uint64_t Size = (Type == 1 || Type == 6)   ? 1
                               : (Type == 3 || Type == 8) ? 2
                               : (Type == 4 || Type == 9) ? 4
                               : (Type == 16 || Type == 17) ? 8
                                                            : 0;
    if (Size == 0 || Count == 0) continue;
    unsigned char Value[8];
    if (Count <= ValueBytes / Size) {
      std::copy_n(Field, 8, Value);
    } else {
      const std::uint64_t Offset = Big ? U64(Field) : U32(Field);
      if (!File.Read(Offset, Value, static_cast<std::size_t>(Size)))
        return "truncated: a TIFF field at byte " + Num(Offset) + " is past the end of the file";
    }
    const std::uint64_t First = Size == 1 ? Value[0] : Size == 2 ? U16(Value) : Size == 4 ? U32(Value) : U64(Value);
    if (Signed && (First >> (Size * 8 - 1) & 1) != 0)
      return "damaged: the TIFF field " + Num(Tag) + " holds a negative value";
    switch (Tag) {
      case 256: Width = First; break;
      case 257: Height = First; break;
      case 258: Bits = First; break;
      case 277: Samples = First; break;
      case 278: RowsPerStrip = First; break;
      case 322: TileW = First; break;
      case 323: TileH = First; break;
      case 339: SampleFormat = First; break;
      case 262: Photometric = First; break;
      case 259: Compression = First; break;
      default: break;
    }
  }
  if (!Width || !Height) return std::string("damaged: the TIFF directory gives no picture size");
  if (*Width > 0xFFFFFFFF || *Height > 0xFFFFFFFF) return "damaged: a TIFF picture of " + Num(*Width) + " × " + Num(*Height) + " pixels";
  H.Width = static_cast<std::int64_t>(*Width);
  H.Height = static_cast<std::int64_t>(*Height);
  if (H.Width == 0 || H.Height == 0) return TPictureLimits::EmptyPicture(H.Width, H.Height);
  if (auto TooLarge = TPictureLimits::PictureProblem(H.Width, H.Height)) return TooLarge;
  if (Bits != 1 && Bits != 2 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 32)
    return "unsupported variant: TIFF with " + Num(Bits) + " bits per sample";
  if (Samples < 1 || Samples > 8) return "unsupported variant: TIFF with " + Num(Samples) + " samples per pixel";
  if (SampleFormat == 3 && Bits != 16 && Bits != 32) return "unsupported variant: " + Num(Bits) + "-bit floating-point TIFF";
  if (SampleFormat != 1 && SampleFormat != 2 && SampleFormat != 3 && SampleFormat != 4)
    return "unsupported variant: TIFF sample format " + Num(SampleFormat);
  if (Photometric == 3 && !ColourMap) return std::string("damaged: a palette TIFF without its colour map");
  // Strips and tiles are converted into the picture's pixels one at a
  // time; the one being converted is the work. The decoder reads grey and
  // RGB of unsigned samples raw, and keeps them at 16 bits; other layouts
  // (palettes, YCbCr, CMYK, LogLuv, old-style JPEG) go through 8 bits.
  const bool Unsigned = SampleFormat == 1 || SampleFormat == 4;
  const bool Raw = Photometric == 0 || Photometric == 1 || (Photometric == 2 && Samples >= 3);
  H.ChannelBits = Bits == 16 && Unsigned && Raw && Compression != 6 ? 16 : 8;
  H.DecodedBytesPerPixel = H.ChannelBits == 16 ? 8 : 4;
  // libtiff decodes a strip or a tile at a time into a buffer of the
  // decoder's, which turns it into the picture's pixels.
  const std::uint64_t W = *Width, Ht = *Height;
  if (TileW > 0 || TileH > 0) {
    if (TileW == 0 || TileH == 0 || TileW > 65536 || TileH > 65536)
      return "damaged: TIFF tiles of " + Num(TileW) + " × " + Num(TileH) + " pixels";
    H.WorkBytes = CeilDiv(TileW * Samples * Bits, 8) * TileH;
  } else {
    H.WorkBytes = CeilDiv(W * Samples * Bits, 8) * std::min(std::max<std::uint64_t>(RowsPerStrip, 1), Ht);
  }
  if (auto TooMuch = TPictureLimits::DecodeProblem(H.Width, H.Height, H.WorkBytes)) return TooMuch;
  return std::nullopt;
}

// ---------------------------------------------------------------- WebP

std::optional<std::string> ParseWebp(TBytes& File, TPictureHeader& H) {
  unsigned char Head[30];
  if (!File.Read(0, Head, 12)) return "truncated: the file ends inside the WebP header";
  const std::uint64_t Riff = std::uint64_t{Le32(Head + 4)} + 8;
  if (File.Size() < Riff) return "truncated: the file has " + Num(File.Size()) + " of its " + Num(Riff) + " bytes";
  if (!File.Read(0, Head, 20)) return "truncated: the file ends inside the WebP header";
  const std::string Chunk(reinterpret_cast<const char*>(Head + 12), 4);
  const std::uint64_t ChunkSize = Le32(Head + 16);
  const unsigned char* D = Head + 20;
  // Each kind of first chunk gives the size in a header of its own length:
  // a lossy frame's 10 bytes, a lossless signature and size in 5, the
  // extended header's flags and canvas in 10. A one-colour lossless file
  // is smaller than the longest of them.
  const std::size_t Needs = Chunk == "VP8L" ? 5 : 10;
  if (!File.Read(20, Head + 20, Needs)) return "truncated: the file ends inside the WebP header";
  bool Lossless = true, Animated = false, Alpha = false;
  if (Chunk == "VP8 ") {
    if ((D[0] & 1) != 0 || D[3] != 0x9D || D[4] != 0x01 || D[5] != 0x2A) return std::string("damaged: the WebP picture data does not start with a key frame");
    H.Width = Le16(D + 6) & 0x3FFF;
    H.Height = Le16(D + 8) & 0x3FFF;
    Lossless = false;
  } else if (Chunk == "VP8L") {
    if (D[0] != 0x2F) return std::string("damaged: the lossless WebP signature is missing");
    const std::uint32_t Bits = Le32(D + 1);
    H.Width = (Bits & 0x3FFF) + 1;
    H.Height = ((Bits >> 14) & 0x3FFF) + 1;
    if ((Bits >> 29) != 0) return "unsupported variant: lossless WebP version " + Num(Bits >> 29);
  } else if (Chunk == "VP8X") {
    if (ChunkSize < 10) return std::string("damaged: a WebP extended header of ") + Num(ChunkSize) + " bytes";
    Animated = (D[0] & 0x02) != 0;
    Alpha = (D[0] & 0x10) != 0;
    H.Width = static_cast<std::int64_t>(Le24(D + 4)) + 1;
    H.Height = static_cast<std::int64_t>(Le24(D + 7)) + 1;
  } else {
    std::string Shown;
    for (char C : Chunk) {
      const auto B = static_cast<unsigned char>(C);
      Shown += (B >= 0x20 && B < 0x7F) ? std::string(1, C) : std::string("\\x") + "0123456789abcdef"[B >> 4] + "0123456789abcdef"[B & 15];
    }
    return "damaged: a WebP file whose first chunk is '" + Shown + "'";
  }
  if (H.Width == 0 || H.Height == 0) return TPictureLimits::EmptyPicture(H.Width, H.Height);
  if (auto TooLarge = TPictureLimits::PictureProblem(H.Width, H.Height)) return TooLarge;
  // Qt reads the whole file into memory; lossless data is decoded into a
  // picture-sized buffer of libwebp's own first, an alpha plane takes a
  // byte a pixel, and an animation is drawn frame by frame onto a canvas.
  const std::uint64_t Pixels = static_cast<std::uint64_t>(H.Width) * static_cast<std::uint64_t>(H.Height);
  H.WorkBytes = File.Size() + (Lossless ? 4 * Pixels : 0) + (Alpha ? Pixels : 0) + (Animated ? 8 * Pixels : 0);
  if (auto TooMuch = TPictureLimits::DecodeProblem(H.Width, H.Height, H.WorkBytes)) return TooMuch;
  return std::nullopt;
}

}  // namespace

std::uint64_t TPictureHeader::DecodeBytes() const {
  return static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height) * DecodedBytesPerPixel + WorkBytes;
}

std::optional<std::string> TPictureHeader::Parse(const TPictureFormat& Format, TSource& Source) {
  TBytes File(Source);
  if (Format.Name == "PNG") return ParsePng(File, *this);
  if (Format.Name == "JPEG") return ParseJpeg(File, *this);
  if (Format.Name == "GIF") return ParseGif(File, *this);
  if (Format.Name == "TIFF") return ParseTiff(File, *this);
  if (Format.Name == "WebP") return ParseWebp(File, *this);
  return "no header reader for " + Format.Name + " files";
}

}  // namespace skewpave
