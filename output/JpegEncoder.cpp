#include "output/JpegEncoder.h"

#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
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

}  // namespace

// libjpeg's compressor with its error manager and a destination that
// gathers what libjpeg makes in Pending until the encoder hands it on.
struct TJpegEncoder::TState {
  jpeg_destination_mgr Destination{};
  jpeg_compress_struct Info{};
  jpeg_error_mgr Errors{};
  std::jmp_buf Jump{};
  std::string Error;
  std::vector<JOCTET> Step = std::vector<JOCTET>(StepBytes);
  std::string Pending;
  bool Created = false;
  bool Started = false;
  int RowsWritten = 0;

  static TState& Of(j_compress_ptr Info) { return *static_cast<TState*>(Info->client_data); }

  static void Begin(j_compress_ptr Info) {
    TState& Self = Of(Info);
    Self.Destination.next_output_byte = Self.Step.data();
    Self.Destination.free_in_buffer = Self.Step.size();
  }
  static boolean Full(j_compress_ptr Info) {
    TState& Self = Of(Info);
    // Called with the step full: all of it is the file's.
    Self.Pending.append(reinterpret_cast<const char*>(Self.Step.data()), Self.Step.size());
    Begin(Info);
    return TRUE;
  }
  static void End(j_compress_ptr Info) {
    TState& Self = Of(Info);
    Self.Pending.append(reinterpret_cast<const char*>(Self.Step.data()),
                        Self.Step.size() - Self.Destination.free_in_buffer);
    Begin(Info);
  }
  [[noreturn]] static void ErrorExit(j_common_ptr Common) {
    TState& Self = *static_cast<TState*>(Common->client_data);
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

  std::string Take() { return std::exchange(Pending, std::string()); }
};

TJpegEncoder::TJpegEncoder(int Width, int Height, const TTileMeta& TileMeta, int ChosenQuality,
                           std::optional<std::uint32_t> Background)
    : W(Width),
      H(Height),
      Quality(ChosenQuality),
      Flatten(Background),
      Meta(TileMeta),
      State(std::make_unique<TState>()) {
  if (Width < 1 || Height < 1 || Width > TTileLimits::MaxJpegSide || Height > TTileLimits::MaxJpegSide)
    throw std::invalid_argument("JPEG: a tile of 1 to " + std::to_string(TTileLimits::MaxJpegSide) + " pixels a side");
  if (Quality < 0 || Quality > 100) throw std::invalid_argument("JPEG: quality runs from 0 to 100");
  if (Meta.Profile.size() > TTileLimits::MaxJpegProfileBytes)
    throw std::invalid_argument("JPEG: the colour profile is too large for its markers");
  TState& S = *State;
  S.Info.err = jpeg_std_error(&S.Errors);
  S.Errors.error_exit = TState::ErrorExit;
  S.Errors.output_message = [](j_common_ptr) {};
  S.Info.client_data = &S;
  S.Guarded([&S] { jpeg_create_compress(&S.Info); });
  S.Created = true;
  S.Destination.init_destination = TState::Begin;
  S.Destination.empty_output_buffer = TState::Full;
  S.Destination.term_destination = TState::End;
  S.Info.dest = &S.Destination;
}

TJpegEncoder::~TJpegEncoder() {
  if (State->Created) jpeg_destroy_compress(&State->Info);
}

std::string TJpegEncoder::Head() {
  TState& S = *State;
  jpeg_compress_struct& Info = S.Info;
  Info.image_width = static_cast<JDIMENSION>(W);
  Info.image_height = static_cast<JDIMENSION>(H);
  // A pixel's four bytes as they lie in memory: the compressor reads the
  // bands as EncodeBand leaves them, with no packing to three.
  Info.input_components = 4;
  Info.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  const unsigned XDensity = Density(Meta.XDpi), YDensity = Density(Meta.YDpi);
  S.Guarded([&] {
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    for (int C = 0; C < Info.num_components; ++C) {
      Info.comp_info[C].h_samp_factor = 1;
      Info.comp_info[C].v_samp_factor = 1;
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
    if (!Meta.Profile.empty())
      jpeg_write_icc_profile(&Info, Meta.Profile.data(), static_cast<unsigned>(Meta.Profile.size()));
  });
  S.Started = true;
  return S.Take();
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
  if (FirstRow < 0 || RowCount < 1 || FirstRow > H - RowCount)
    throw std::invalid_argument("JPEG: a band must lie within the tile");
  const std::size_t Count = static_cast<std::size_t>(RowCount) * static_cast<std::size_t>(W);
  Out.Bytes.resize(Count * sizeof(std::uint32_t));
  if (!Flatten) {
    std::memcpy(Out.Bytes.data(), Rows, Out.Bytes.size());
    return;
  }
  const std::uint32_t Background = *Flatten;
  char* To = Out.Bytes.data();
  for (std::size_t I = 0; I < Count; ++I) {
    const std::uint32_t P = Rows[I];
    const std::uint32_t Shown = P >> 24 == 0xFF ? P : Flattened(P, Background);
    std::memcpy(To + I * sizeof Shown, &Shown, sizeof Shown);
  }
}

void TJpegEncoder::PlaceBand(const TEncodedBand& Band, const TPut& Put) {
  TState& S = *State;
  if (!S.Started) throw std::logic_error("JPEG: a band before the head");
  const std::size_t Stride = static_cast<std::size_t>(W) * sizeof(std::uint32_t);
  const int RowCount = static_cast<int>(Band.Bytes.size() / Stride);
  if (RowCount < 1 || RowCount > H - S.RowsWritten)
    throw std::invalid_argument("JPEG: the bands hold more rows than the tile");
  std::vector<JSAMPROW> Rows(static_cast<std::size_t>(RowCount));
  for (int Y = 0; Y < RowCount; ++Y)
    Rows[static_cast<std::size_t>(Y)] =
        reinterpret_cast<JSAMPROW>(const_cast<char*>(Band.Bytes.data())) + static_cast<std::size_t>(Y) * Stride;
  JSAMPARRAY Next = Rows.data();
  JDIMENSION Left = static_cast<JDIMENSION>(RowCount);
  S.Guarded([&] {
    while (Left > 0) {
      const JDIMENSION Done = jpeg_write_scanlines(&S.Info, Next, Left);
      Next += Done;
      Left -= Done;
    }
  });
  S.RowsWritten += RowCount;
  if (!S.Pending.empty()) {
    const std::string Made = S.Take();
    Put(Made);
  }
}

std::string TJpegEncoder::Tail() {
  TState& S = *State;
  if (S.RowsWritten != H) throw std::logic_error("JPEG: the tile's rows did not all come");
  S.Guarded([&S] { jpeg_finish_compress(&S.Info); });
  return S.Take();
}

}  // namespace skewpave
