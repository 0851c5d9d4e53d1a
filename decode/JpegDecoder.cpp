// JPEG through libjpeg-turbo, with djpeg's default settings (the accurate
// integer DCT, fancy upsampling, block smoothing), so that the pixels are
// the ones `djpeg -pnm` writes. The file is read through a source manager
// of our own in large steps; what libjpeg says is caught and turned into
// codes. YCbCr, RGB and greyscale pictures are decoded straight into the
// target as B,G,R,A bytes, which on a little-endian machine are the
// 0xAARRGGBB words the target holds; CMYK and YCCK pictures go through a
// band of CMYK samples and are turned into RGB here.

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "decode/Exif.h"
#include "decode/FormatDecoder.h"
#include "decode/JpegDecoder.h"
#include "decode/PictureSource.h"

namespace skewpave {

namespace {

static_assert(std::endian::native == std::endian::little,
              "JCS_EXT_BGRA bytes are 0xAARRGGBB words on little-endian only");

// The source is read in steps of this many bytes.
constexpr std::size_t ReadStep = std::size_t{256} << 10;
// Rows a band, rounded up to what libjpeg hands back in one step.
constexpr int BandRows = 32;
// What libjpeg allocates beside a multi-scan picture's coefficients,
// which the header check counted: its tables and the row buffers of its
// upsampling and colour conversion, a few dozen rows of each component.
constexpr std::uint64_t FixedWorkBytes = std::uint64_t{4} << 20;
constexpr std::uint64_t WorkBytesPerColumn = 256;

// The segments libjpeg would keep without bound if asked to save them:
// APP1 for EXIF and APP2 for the colour profile. We read them ourselves
// and keep the first EXIF block and the profile's pieces, up to the
// largest profile kept.
constexpr int ExifMarker = JPEG_APP0 + 1;
constexpr int IccMarker = JPEG_APP0 + 2;
constexpr unsigned char ExifName[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr unsigned char IccName[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
// A profile piece starts with the name, its number and the count of pieces.
constexpr std::size_t IccHeadBytes = sizeof IccName + 2;
// Pieces are numbered with a byte, from 1.
constexpr std::size_t MaxIccPieces = 255;

TDecodeFailure FailureOf(int Code) {
  switch (Code) {
    case JERR_OUT_OF_MEMORY: return TDecodeFailure::OutOfMemory;
    // The coefficients of a multi-scan picture would take more than
    // max_memory_to_use; libjpeg has nowhere else to put them.
    case JERR_NO_BACKING_STORE: return TDecodeFailure::AllocationLimit;
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF: return TDecodeFailure::Truncated;
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_CCIR601_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_IMAGE_TOO_BIG:
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED:
    case JERR_WIDTH_OVERFLOW: return TDecodeFailure::Unsupported;
    default: return TDecodeFailure::Damaged;
  }
}

// One pixel from inverted CMYK samples, as Adobe's writers store them
// (0 is full ink, so c = 255 - C and so on). With ink taken as the share
// it covers, red is what neither cyan nor black absorb:
//   R = (1 - C)(1 - K) = c k / 255², scaled to 0..255: c k / 255
// rounded to the nearest (and likewise G from m, B from y). libjpeg hands
// YCCK pictures over as the same CMYK samples.
std::uint32_t CmykPixel(const JSAMPLE* S) {
  const auto Ink = [K = unsigned{S[3]}](JSAMPLE V) { return (unsigned{V} * K + 127) / 255; };
  return 0xFF000000u | Ink(S[0]) << 16 | Ink(S[1]) << 8 | Ink(S[2]);
}

class TJpegDecoder : public TFormatDecoder {
 public:
  TJpegDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header) : Reader(Source), Head(Header) {
    Info.err = jpeg_std_error(&Errors);
    Errors.error_exit = ErrorExit;
    Errors.emit_message = EmitMessage;
    Errors.output_message = [](j_common_ptr) {};
    Info.client_data = this;
  }
  ~TJpegDecoder() override {
    if (Created) jpeg_destroy_decompress(&Info);
  }
  TJpegDecoder(const TJpegDecoder&) = delete;
  TJpegDecoder& operator=(const TJpegDecoder&) = delete;

  TDecodeResult Start(TPictureMeta& Meta) override {
    Buffer.resize(ReadStep);
    if (!Guarded([this] { return ReadHeader(); })) return Failed();
    if (NoMemory) return TDecodeResult::Failed(TDecodeFailure::OutOfMemory);
    if (Info.image_width != Head.Width || Info.image_height != Head.Height) {
      TDecodeResult Differs = TDecodeResult::Failed(TDecodeFailure::SizeDiffers);
      Differs.Width = static_cast<std::int32_t>(Info.image_width);
      Differs.Height = static_cast<std::int32_t>(Info.image_height);
      return Differs;
    }
    switch (Info.jpeg_color_space) {
      case JCS_GRAYSCALE:
      case JCS_RGB:
      case JCS_YCbCr: Info.out_color_space = JCS_EXT_BGRA; break;
      case JCS_CMYK:
      case JCS_YCCK:
        Info.out_color_space = JCS_CMYK;
        Cmyk = true;
        break;
      default: return TDecodeResult::Failed(TDecodeFailure::Unsupported);
    }
    if (!Guarded([this] {
          jpeg_calc_output_dimensions(&Info);
          return true;
        }))
      return Failed();
    if (!ReadProfile(Meta)) return Failed();
    if (!Exif.empty()) ReadExif(Exif.data(), Exif.size(), Meta);
    // JFIF's density, where it has a unit, is the resolution; without one
    // (unit 0) it is only the pixels' shape, and EXIF's stands.
    if (Info.saw_JFIF_marker && (Info.density_unit == 1 || Info.density_unit == 2) && Info.X_density > 0 &&
        Info.Y_density > 0) {
      const double PerInch = Info.density_unit == 2 ? 2.54 : 1.0;
      Meta.XDpi = Info.X_density * PerInch;
      Meta.YDpi = Info.Y_density * PerInch;
    }
    Started = true;
    return Result;
  }

  TDecodeResult Decode(TRowTarget& Target) override {
    if (!Started) return TDecodeResult::Failed(TDecodeFailure::Damaged);
    const int Step = std::max(1, Info.rec_outbuf_height) * std::max(1, BandRows / std::max(1, Info.rec_outbuf_height));
    Pointers.resize(static_cast<std::size_t>(Step));
    if (Cmyk) Samples.resize(static_cast<std::size_t>(Step) * Width() * 4);
    if (!Guarded([&] { return DecodeRows(Target, Step); })) {
      // The band under way keeps what libjpeg wrote of it before it gave
      // up; the rest is transparent black.
      if (Band)
        std::fill(Band + static_cast<std::size_t>(BandDone) * Width(),
                  Band + static_cast<std::size_t>(BandCount) * Width(), 0u);
      return Failed();
    }
    return Result;
  }

 private:
  std::size_t Width() const { return static_cast<std::size_t>(Info.output_width); }

  // Runs Step, which calls into libjpeg, with the jump back here that its
  // errors take: false where libjpeg gave up (Failure says why). Nothing
  // between here and the library has a destructor to skip.
  template <class TStep>
  bool Guarded(const TStep& Step) {
    if (setjmp(Jump) != 0) return false;
    return Step();
  }

  TDecodeResult Failed() const {
    TDecodeResult Out = TDecodeResult::Failed(Failure);
    Out.Warning = Result.Warning;
    return Out;
  }

  bool ReadHeader() {
    jpeg_create_decompress(&Info);
    Created = true;
    // libjpeg weighs this only against the coefficient buffer of a
    // multi-scan picture, which the header check counted as its work.
    Info.mem->max_memory_to_use = static_cast<long>(Head.WorkBytes + FixedWorkBytes +
                                                    static_cast<std::uint64_t>(Head.Width) * WorkBytesPerColumn);
    Progress.progress_monitor = CountScans;
    Info.progress = &Progress;
    Input.init_source = [](j_decompress_ptr) {};
    Input.fill_input_buffer = FillInput;
    Input.skip_input_data = SkipInput;
    Input.resync_to_restart = jpeg_resync_to_restart;
    Input.term_source = [](j_decompress_ptr) {};
    Input.next_input_byte = nullptr;
    Input.bytes_in_buffer = 0;
    Info.src = &Input;
    jpeg_set_marker_processor(&Info, ExifMarker, ReadSegment);
    jpeg_set_marker_processor(&Info, IccMarker, ReadSegment);
    jpeg_read_header(&Info, TRUE);
    return true;
  }

  // The profile's pieces laid out as libjpeg's own list of saved
  // segments, for jpeg_read_icc_profile to check and join in order.
  bool ReadProfile(TPictureMeta& Meta) {
    if (IccTooLarge || IccPieces.empty()) return true;
    std::vector<jpeg_marker_struct> List(IccPieces.size());
    for (std::size_t I = 0; I < List.size(); ++I) {
      List[I].next = I + 1 < List.size() ? &List[I + 1] : nullptr;
      List[I].marker = static_cast<std::uint8_t>(IccMarker);
      List[I].original_length = List[I].data_length = static_cast<unsigned>(IccPieces[I].second);
      List[I].data = IccData.data() + IccPieces[I].first;
    }
    Info.marker_list = List.data();
    JOCTET* Joined = nullptr;
    unsigned Length = 0;
    const bool Ok = Guarded([&] {
      jpeg_read_icc_profile(&Info, &Joined, &Length);
      return true;
    });
    Info.marker_list = nullptr;
    const std::unique_ptr<JOCTET, void (*)(void*)> Owned(Joined, std::free);
    if (Ok && Joined && Length <= TPictureMeta::MaxProfileBytes) Meta.Profile.assign(Joined, Joined + Length);
    return Ok;
  }

  bool DecodeRows(TRowTarget& Target, int Step) {
    jpeg_start_decompress(&Info);
    const int W = static_cast<int>(Info.output_width), H = static_cast<int>(Info.output_height);
    const std::size_t RowBytes = static_cast<std::size_t>(W) * 4;
    for (int Y = 0; Y < H; Y += BandCount) {
      BandCount = std::min(Step, H - Y);
      BandDone = 0;
      Band = Target.Rows(Y, BandCount);
      for (int I = 0; I < BandCount; ++I)
        Pointers[static_cast<std::size_t>(I)] =
            Cmyk ? Samples.data() + static_cast<std::size_t>(I) * RowBytes
                 : reinterpret_cast<JSAMPROW>(Band + static_cast<std::size_t>(I) * Width());
      while (BandDone < BandCount) {
        const auto Got = static_cast<int>(
            jpeg_read_scanlines(&Info, Pointers.data() + BandDone, static_cast<JDIMENSION>(BandCount - BandDone)));
        // Our source never suspends: no rows means libjpeg has none to give.
        if (Got <= 0) {
          Failure = TDecodeFailure::Damaged;
          return false;
        }
        if (Cmyk) {
          for (int R = BandDone; R < BandDone + Got; ++R) {
            const JSAMPLE* S = Samples.data() + static_cast<std::size_t>(R) * RowBytes;
            std::uint32_t* Out = Band + static_cast<std::size_t>(R) * Width();
            for (int X = 0; X < W; ++X, S += 4) Out[X] = CmykPixel(S);
          }
        }
        BandDone += Got;
      }
    }
    return true;
  }

  static TJpegDecoder& Of(j_common_ptr Common) { return *static_cast<TJpegDecoder*>(Common->client_data); }
  static TJpegDecoder& Of(j_decompress_ptr Info) { return *static_cast<TJpegDecoder*>(Info->client_data); }

  [[noreturn]] static void ErrorExit(j_common_ptr Common) {
    TJpegDecoder& Self = Of(Common);
    if (Self.Failure == TDecodeFailure::None) Self.Failure = FailureOf(Common->err->msg_code);
    std::longjmp(Self.Jump, 1);
  }

  // Level -1 is a warning: damage libjpeg reads past; the rest is tracing.
  static void EmitMessage(j_common_ptr Common, int Level) {
    if (Level >= 0) return;
    Of(Common).Result.Warn(Common->err->msg_code == JWRN_JPEG_EOF ? TDecodeWarning::Truncated
                                                                  : TDecodeWarning::Corrupt);
  }

  // Called as libjpeg works through the file; input_scan_number is the
  // scan it has reached.
  static void CountScans(j_common_ptr Common) {
    TJpegDecoder& Self = Of(Common);
    const int Scan = Self.Info.input_scan_number;
    if (Scan > 0 && static_cast<std::uint64_t>(Scan) > MaxJpegScans) {
      Self.Failure = TDecodeFailure::Unsupported;
      std::longjmp(Self.Jump, 1);
    }
  }

  // The next step of the file; past its end, an end-of-picture marker, as
  // libjpeg's own file reader gives, so that what was read decodes and the
  // rest is filled as libjpeg fills missing data.
  static boolean FillInput(j_decompress_ptr Info) {
    TJpegDecoder& Self = Of(Info);
    std::size_t Got = Self.Reader.Read(Self.Buffer.data(), Self.Buffer.size());
    if (Got == 0) {
      Self.Result.Warn(TDecodeWarning::Truncated);
      Self.Buffer[0] = 0xFF;
      Self.Buffer[1] = JPEG_EOI;
      Got = 2;
    }
    Self.Input.next_input_byte = Self.Buffer.data();
    Self.Input.bytes_in_buffer = Got;
    return TRUE;
  }

  static void SkipInput(j_decompress_ptr Info, long Count) {
    if (Count <= 0) return;
    TJpegDecoder& Self = Of(Info);
    auto Skip = static_cast<std::size_t>(Count);
    if (Skip <= Self.Input.bytes_in_buffer) {
      Self.Input.next_input_byte += Skip;
      Self.Input.bytes_in_buffer -= Skip;
      return;
    }
    Skip -= Self.Input.bytes_in_buffer;
    Self.Input.bytes_in_buffer = 0;
    Self.Reader.Seek(Self.Reader.Position() + Skip);
  }

  // Copies Count bytes of the file to Out (or skips them, Out null).
  void Take(unsigned char* Out, std::size_t Count) {
    while (Count > 0) {
      if (Input.bytes_in_buffer == 0) FillInput(&Info);
      const std::size_t Part = std::min(Count, Input.bytes_in_buffer);
      if (Out) {
        std::memcpy(Out, Input.next_input_byte, Part);
        Out += Part;
      }
      Input.next_input_byte += Part;
      Input.bytes_in_buffer -= Part;
      Count -= Part;
    }
  }

  // An APP1 or APP2 segment: its length, then its data, of which we keep
  // the first EXIF block and the pieces of the profile. A length below 2
  // is read as no data, as libjpeg reads it. libjpeg's own frames lie
  // between here and the decoder, so no exception may leave: where memory
  // for what is kept runs out, the segment is skipped and Start fails.
  static boolean ReadSegment(j_decompress_ptr Info) {
    TJpegDecoder& Self = Of(Info);
    unsigned char Length[2];
    Self.Take(Length, 2);
    const std::size_t Data = std::max(2u, unsigned{Length[0]} << 8 | Length[1]) - 2;
    unsigned char Name[IccHeadBytes] = {};
    const std::size_t Named = std::min(Data, sizeof Name);
    Self.Take(Name, Named);
    const std::size_t Rest = Data - Named;
    try {
      if (Self.Keep(Info->unread_marker, Name, Named, Rest)) return TRUE;
    } catch (const std::bad_alloc&) {
      Self.NoMemory = true;
      Self.Exif = {};
      Self.IccData = {};
      Self.IccPieces = {};
    }
    Self.Take(nullptr, Rest);
    return TRUE;
  }

  // Keeps the segment whose first Named bytes are Name, reading the Rest
  // of it, where it is one we keep; false (nothing more read) where not.
  // Room is made before anything is read.
  bool Keep(int Marker, const unsigned char* Name, std::size_t Named, std::size_t Rest) {
    if (Marker == ExifMarker && Exif.empty() && Named >= sizeof ExifName &&
        std::memcmp(Name, ExifName, sizeof ExifName) == 0) {
      Exif.assign(Name, Name + Named);
      Exif.resize(Named + Rest);
      Take(Exif.data() + Named, Rest);
      return true;
    }
    if (Marker != IccMarker || Named != IccHeadBytes || std::memcmp(Name, IccName, sizeof IccName) != 0 || IccTooLarge)
      return false;
    if (IccPieces.size() == MaxIccPieces ||
        IccData.size() + Named + Rest > TPictureMeta::MaxProfileBytes + MaxIccPieces * IccHeadBytes) {
      // Too large to keep: the profile is left out, and what was kept of
      // it goes.
      IccTooLarge = true;
      IccData = {};
      IccPieces = {};
      return false;
    }
    IccPieces.emplace_back(IccData.size(), Named + Rest);
    IccData.insert(IccData.end(), Name, Name + Named);
    IccData.resize(IccData.size() + Rest);
    Take(IccData.data() + IccData.size() - Rest, Rest);
    return true;
  }

  TSequentialReader Reader;
  const TPictureHeader& Head;
  jpeg_decompress_struct Info{};
  jpeg_error_mgr Errors{};
  jpeg_source_mgr Input{};
  jpeg_progress_mgr Progress{};
  std::jmp_buf Jump{};
  bool Created = false;
  bool Started = false;
  bool Cmyk = false;
  TDecodeResult Result;
  TDecodeFailure Failure = TDecodeFailure::None;
  std::vector<unsigned char> Buffer;
  std::vector<unsigned char> Exif;
  std::vector<unsigned char> IccData;
  std::vector<std::pair<std::size_t, std::size_t>> IccPieces;  // (offset in IccData, bytes)
  bool IccTooLarge = false;
  bool NoMemory = false;
  std::vector<JSAMPROW> Pointers;
  std::vector<JSAMPLE> Samples;
  // The band being written, as far as libjpeg has got with it.
  std::uint32_t* Band = nullptr;
  int BandCount = 0, BandDone = 0;
};

}  // namespace

std::unique_ptr<TFormatDecoder> MakeJpegDecoder(TPictureHeader::TSource& Source, const TPictureHeader& Header) {
  return std::make_unique<TJpegDecoder>(Source, Header);
}

}  // namespace skewpave
