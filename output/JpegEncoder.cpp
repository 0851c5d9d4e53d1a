#include "output/JpegEncoder.h"

#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

// jpeglib.h wants size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "output/TileLimits.h"

namespace skewpave {

namespace {

// The bytes libjpeg hands over at a time.
constexpr std::size_t StepBytes = std::size_t{1} << 16;

// A whole number of dots per inch for the JFIF header; 0 where it has
// none that fits its 16-bit fields.
unsigned Density(double Dpi) {
  const double Whole = std::round(Dpi);
  return Whole >= 1 && Whole <= 65535 ? static_cast<unsigned>(Whole) : 0;
}

// A restart interval's MCUs fill a 16-bit field.
constexpr int MaxIntervalMcus = 65535;

int McusAcross(int Width) { return (Width + 7) / 8; }

// One band's compressor: libjpeg with its error manager and a
// destination that appends what libjpeg makes to Out.
struct TCompressor {
  jpeg_destination_mgr Destination{};
  jpeg_compress_struct Info{};
  jpeg_error_mgr Errors{};
  std::jmp_buf Jump{};
  std::string Error;
  unsigned char Step[StepBytes];
  std::string* Out = nullptr;
  bool Created = false;

  TCompressor() = default;
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;
  ~TCompressor() {
    if (Created) jpeg_destroy_compress(&Info);
  }

  static TCompressor& Of(j_compress_ptr Info) { return *static_cast<TCompressor*>(Info->client_data); }
  static void Begin(j_compress_ptr Info) {
    TCompressor& Self = Of(Info);
    Self.Destination.next_output_byte = Self.Step;
    Self.Destination.free_in_buffer = StepBytes;
  }
  static boolean Full(j_compress_ptr Info) {
    // Called with the step full: all of it is the file's.
    Of(Info).Out->append(reinterpret_cast<const char*>(Of(Info).Step), StepBytes);
    Begin(Info);
    return TRUE;
  }
  static void End(j_compress_ptr Info) {
    TCompressor& Self = Of(Info);
    Self.Out->append(reinterpret_cast<const char*>(Self.Step), StepBytes - Self.Destination.free_in_buffer);
  }
  [[noreturn]] static void ErrorExit(j_common_ptr Common) {
    TCompressor& Self = *static_cast<TCompressor*>(Common->client_data);
    char Message[JMSG_LENGTH_MAX] = {};
    (*Common->err->format_message)(Common, Message);
    Self.Error = Message;
    std::longjmp(Self.Jump, 1);
  }

  // Runs Do, which calls libjpeg, with libjpeg's failures caught here.
  // Do holds nothing that needs destroying: a failure jumps out of it.
  template <typename TDo>
  void Guarded(const TDo& Do) {
    if (setjmp(Jump) != 0) throw std::runtime_error("JPEG: " + Error);
    Do();
  }

  void Create(std::string& Into) {
    Out = &Into;
    Info.err = jpeg_std_error(&Errors);
    Errors.error_exit = ErrorExit;
    Errors.output_message = [](j_common_ptr) {};
    Info.client_data = this;
    Guarded([this] { jpeg_create_compress(&Info); });
    Created = true;
    Destination.init_destination = Begin;
    Destination.empty_output_buffer = Full;
    Destination.term_destination = End;
    Info.dest = &Destination;
  }
};

// Where a band's own JPEG has the parts PlaceBand takes apart, each an
// offset into its bytes: its frame header's height, its scan header and
// the entropy-coded data after it. A band's Lengths hold them in this
// order, then its rows.
enum TPart : std::size_t { HeightAt, ScanAt, DataAt, RowsOf, Parts };

std::uint32_t Big16(const std::string& Bytes, std::size_t At) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At])) << 8 |
         static_cast<unsigned char>(Bytes[At + 1]);
}

// The offsets of the frame header's height and of the scan header in a
// JPEG file of Bytes, and the end of the scan header; false when it has
// no baseline frame or no scan before its end.
bool FindParts(const std::string& Bytes, std::size_t& Height, std::size_t& Scan, std::size_t& Data) {
  std::size_t At = 2;  // past SOI
  Height = 0;
  while (At + 4 <= Bytes.size() && static_cast<unsigned char>(Bytes[At]) == 0xFF) {
    const unsigned Marker = static_cast<unsigned char>(Bytes[At + 1]);
    const std::size_t Length = Big16(Bytes, At + 2);
    if (Marker == 0xC0) Height = At + 5;  // FF C0, length, precision, then the height
    if (Marker == 0xDA) {
      Scan = At;
      Data = At + 2 + Length;
      return Height != 0 && Data <= Bytes.size();
    }
    At += 2 + Length;
  }
  return false;
}

}  // namespace

TJpegEncoder::TJpegEncoder(int Width, int Height, const TTileMeta& TileMeta, int ChosenQuality,
                           std::optional<std::uint32_t> Background)
    : W(Width), H(Height), Quality(ChosenQuality), Flatten(Background), Meta(TileMeta) {
  if (Width < 1 || Height < 1 || Width > TTileLimits::MaxJpegSide || Height > TTileLimits::MaxJpegSide)
    throw std::invalid_argument("JPEG: a tile of 1 to " + std::to_string(TTileLimits::MaxJpegSide) + " pixels a side");
  if (Quality < 0 || Quality > 100) throw std::invalid_argument("JPEG: quality runs from 0 to 100");
  if (Meta.Profile.size() > TTileLimits::MaxJpegProfileBytes)
    throw std::invalid_argument("JPEG: the colour profile is too large for its markers");
}

std::int64_t TJpegEncoder::MaxBandPixels() const {
  const int McuRows = std::max(1, MaxIntervalMcus / McusAcross(W));
  return std::min<std::int64_t>(TTileEncoder::MaxBandPixels(), std::int64_t{8} * McuRows * W);
}

std::uint32_t TJpegEncoder::Flattened(std::uint32_t Pixel, std::uint32_t Background) {
  const std::uint32_t A = Pixel >> 24;
  std::uint32_t Out = 0xFF000000u;
  for (int Shift = 0; Shift < 24; Shift += 8) {
    const std::uint32_t C = Pixel >> Shift & 0xFF, B = Background >> Shift & 0xFF;
    Out |= (C * A + B * (255 - A) + 127) / 255 << Shift;
  }
  return Out;
}

void TJpegEncoder::EncodeBand(int FirstRow, int RowCount, const std::uint32_t* Rows, bool /*Last*/,
                              TEncodedBand& Out) const {
  if (FirstRow < 0 || RowCount < 1 || FirstRow > H - RowCount || FirstRow % 8 != 0 ||
      (RowCount % 8 != 0 && FirstRow + RowCount != H))
    throw std::invalid_argument("JPEG: a band must hold whole MCU rows of the tile");
  const std::size_t Width = static_cast<std::size_t>(W);
  const std::size_t Count = static_cast<std::size_t>(RowCount) * Width;
  // The compressor reads a pixel's four bytes as they lie in memory; a
  // band laid over a colour is laid out anew first.
  std::vector<std::uint32_t> Shown;
  const std::uint32_t* Pixels = Rows;
  if (Flatten) {
    Shown.resize(Count);
    for (std::size_t I = 0; I < Count; ++I) Shown[I] = Rows[I] >> 24 == 0xFF ? Rows[I] : Flattened(Rows[I], *Flatten);
    Pixels = Shown.data();
  }
  std::vector<JSAMPROW> Pointers(static_cast<std::size_t>(RowCount));
  for (std::size_t Y = 0; Y < Pointers.size(); ++Y)
    Pointers[Y] = reinterpret_cast<JSAMPROW>(const_cast<std::uint32_t*>(Pixels + Y * Width));

  Out.Bytes.clear();
  Out.Lengths.clear();
  Out.Checksums.clear();
  TCompressor C;
  C.Create(Out.Bytes);
  jpeg_compress_struct& Info = C.Info;
  Info.image_width = static_cast<JDIMENSION>(W);
  Info.image_height = static_cast<JDIMENSION>(RowCount);
  Info.input_components = 4;
  Info.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  const unsigned XDensity = Density(Meta.XDpi), YDensity = Density(Meta.YDpi);
  const bool First = FirstRow == 0;
  C.Guarded([&] {
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    for (int Component = 0; Component < Info.num_components; ++Component) {
      Info.comp_info[Component].h_samp_factor = 1;
      Info.comp_info[Component].v_samp_factor = 1;
    }
    Info.dct_method = JDCT_ISLOW;
    Info.optimize_coding = FALSE;
    Info.write_JFIF_header = TRUE;
    if (Meta.HasResolution() && XDensity > 0 && YDensity > 0) {
      Info.density_unit = 1;
      Info.X_density = static_cast<UINT16>(XDensity);
      Info.Y_density = static_cast<UINT16>(YDensity);
    }
    jpeg_start_compress(&Info, TRUE);
    // Only the first band's header becomes the file's.
    if (First && !Meta.Profile.empty())
      jpeg_write_icc_profile(&Info, Meta.Profile.data(), static_cast<unsigned>(Meta.Profile.size()));
    JSAMPARRAY Next = Pointers.data();
    JDIMENSION Left = static_cast<JDIMENSION>(RowCount);
    while (Left > 0) {
      const JDIMENSION Done = jpeg_write_scanlines(&Info, Next, Left);
      Next += Done;
      Left -= Done;
    }
    jpeg_finish_compress(&Info);
  });
  std::size_t Height = 0, Scan = 0, Data = 0;
  // libjpeg ends the file with EOI, which the tile's file has once.
  if (!FindParts(Out.Bytes, Height, Scan, Data) || Out.Bytes.size() < Data + 2)
    throw std::runtime_error("JPEG: libjpeg's band has no frame and scan to take apart");
  Out.Lengths = {Height, Scan, Data, static_cast<std::uint64_t>(RowCount)};
}

void TJpegEncoder::PlaceBand(const TEncodedBand& Band, const TPut& Put) {
  if (Band.Lengths.size() != Parts) throw std::invalid_argument("JPEG: a band its encoder did not make");
  const int Rows = static_cast<int>(Band.Lengths[RowsOf]);
  if (Rows < 1 || Rows > H - RowsPlaced || (Placed > 0 && Rows != FirstRows && RowsPlaced + Rows != H) ||
      (Placed > 0 && Rows > FirstRows))
    throw std::invalid_argument("JPEG: bands must come top to bottom, of one height but the last");
  const std::string_view Bytes(Band.Bytes);
  const auto At = [&Band](TPart Part) { return static_cast<std::size_t>(Band.Lengths[Part]); };
  const std::string_view Data = Bytes.substr(At(DataAt), Bytes.size() - 2 - At(DataAt));
  if (Placed == 0) {
    FirstRows = Rows;
    // The band's header with the tile's height, and the restart interval
    // before the scan where there are bands to follow.
    const char Height[2] = {static_cast<char>(H >> 8 & 0xFF), static_cast<char>(H & 0xFF)};
    const std::uint32_t Mcus = static_cast<std::uint32_t>(McusAcross(W)) * static_cast<std::uint32_t>(Rows / 8);
    const char Interval[6] = {
        '\xFF', '\xDD', 0, 4, static_cast<char>(Mcus >> 8 & 0xFF), static_cast<char>(Mcus & 0xFF)};
    const bool More = Rows < H;
    if (More && (Rows % 8 != 0 || Mcus > MaxIntervalMcus))
      throw std::invalid_argument("JPEG: a band too large for a restart interval");
    if (!Put(Bytes.substr(0, At(HeightAt))) || !Put(std::string_view(Height, 2)) ||
        !Put(Bytes.substr(At(HeightAt) + 2, At(ScanAt) - At(HeightAt) - 2)) ||
        (More && !Put(std::string_view(Interval, sizeof Interval))) ||
        !Put(Bytes.substr(At(ScanAt), At(DataAt) - At(ScanAt))))
      return;
  } else {
    const char Restart[2] = {'\xFF', static_cast<char>(0xD0 + (Placed - 1) % 8)};
    if (!Put(std::string_view(Restart, 2))) return;
  }
  ++Placed;
  RowsPlaced += Rows;
  Put(Data);
}

std::string TJpegEncoder::Tail() {
  if (RowsPlaced != H) throw std::logic_error("JPEG: the tile's rows did not all come");
  return std::string("\xFF\xD9", 2);
}

}  // namespace skewpave
