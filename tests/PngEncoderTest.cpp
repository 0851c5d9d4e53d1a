#include "output/PngEncoder.h"
#include "output/TileMeta.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

using namespace skewpave;

namespace {

using TSettings = TPngEncoder::TSettings;
using TDeflater = TSettings::TDeflater;
using TFilter = TSettings::TFilter;

// Gradients for the deflater to find matches in, hashed bits for literals,
// and every alpha value, zero included, under colours that premultiplying
// or dropping alpha would change. Noise: hashed bits only, which the
// deflater cannot shrink.
std::uint32_t PixelAt(int X, int Y, bool Noise) {
  // The arithmetic is unsigned, so the products wrap in a defined way and a position gives the
  // same pixel on each call. That lets ExpectPixels recompute the expected values instead of
  // receiving the tile.
  std::uint32_t Hash = static_cast<std::uint32_t>(X) * 0x9E3779B1u ^ static_cast<std::uint32_t>(Y) * 0x85EBCA77u;
  Hash ^= Hash >> 15;
  Hash *= 0x2C1B3C6Du;
  Hash ^= Hash >> 12;
  if (Noise) return Hash;
  const std::uint32_t Red = static_cast<std::uint32_t>(X * 3 + Y) & 0xFF;
  const std::uint32_t Green = Hash & 0x3F;
  const std::uint32_t Blue = static_cast<std::uint32_t>(X * Y / 7) & 0xFF;
  const std::uint32_t Alpha = (Hash >> 8) & 0xFF;
  return Alpha << 24 | Red << 16 | Green << 8 | Blue;
}

// The value a decoder should report: a file without alpha drops that byte, and both decoders then
// return 0xFF for it.
std::uint32_t Seen(std::uint32_t Pixel, bool Alpha) { return Alpha ? Pixel : Pixel | 0xFF000000u; }

struct TCase {
  const char* Name;
  int Width;
  int Height;
  bool Alpha;
  // The rows must add up to Height; FileDecodesToTheTile asserts this before it encodes.
  std::vector<int> Bands;  // rows of each band, top to bottom
  bool Noise = false;
};

// Pixels lie row by row without gaps, which is what lets a band be passed as a pointer to its
// first pixel.
std::vector<std::uint32_t> Tile(const TCase& Case) {
  std::vector<std::uint32_t> Pixels;
  for (int Y = 0; Y < Case.Height; ++Y)
    for (int X = 0; X < Case.Width; ++X) Pixels.push_back(PixelAt(X, Y, Case.Noise));
  return Pixels;
}

// The vector constructor takes the count first, the reverse of this function's order: Repeat(3,
// 80) is 80 bands of 3 rows, 240 in all.
std::vector<int> Repeat(int Rows, int Count) { return std::vector<int>(static_cast<std::size_t>(Count), Rows); }

// The names become part of test names, so they must be unique and made of letters, digits or
// underscores.
const TCase Cases[] = {
    {"OnePixelRgb", 1, 1, false, {1}},
    {"OnePixelRgba", 1, 1, true, {1}},
    {"OddWidthRgbUnevenBands", 7, 19, false, {1, 5, 1, 1, 8, 3}},
    {"OddWidthRgbaUnevenBands", 13, 19, true, {4, 1, 13, 1}},
    {"OneRowBandsRgba", 6, 9, true, Repeat(1, 9)},
    {"ManyBandsRgb", 101, 240, false, Repeat(3, 80)},
    // Bands of several deflate inputs each, and one whose output needs
    // more than one IDAT chunk.
    {"LongBandsRgba", 1023, 600, true, {150, 1, 449}},
    {"LongBandsRgb", 2001, 300, false, {299, 1}},
    // Bands that compress to more than they hold, so the deflaters run out
    // of room while flushing.
    {"NoiseRowsRgba", 3001, 5, true, {1, 1, 3}, true},
};

// Every filter with each deflater at the level it is used at, and igzip's
// level 0, which takes no level buffer.
std::vector<TSettings> SettingsToTest() {
  // Gives seven settings where ISA-L is available and three where it is not, so the number of
  // generated tests depends on the build.
  std::vector<TSettings> Result;
  for (const TFilter Filter : {TFilter::Sub, TFilter::Up, TFilter::Average}) {
    if (TPngEncoder::HasIsal()) Result.push_back({TDeflater::Isal, 1, Filter});
    Result.push_back({TDeflater::Zlib, 4, Filter});
  }
  if (TPngEncoder::HasIsal()) Result.push_back({TDeflater::Isal, 0, TFilter::Average});
  return Result;
}

// Filters is indexed by the enum's value, so its order must match that of TFilter. The level is
// part of the name because Isal1Average and Isal0Average would otherwise collide.
std::string SettingsName(const TSettings& Settings) {
  const char* Filters[] = {"Sub", "Up", "Average"};
  return std::string(Settings.Deflater == TDeflater::Isal ? "Isal" : "Zlib") + std::to_string(Settings.Level) +
         Filters[static_cast<int>(Settings.Filter)];
}

struct TBandAt {
  int FirstRow;
  int RowCount;
};

// Turns band heights into starting rows with a running sum: 1, 5, 1, 1, 8, 3 start at rows 0, 1,
// 6, 7, 8 and 16.
std::vector<TBandAt> Layout(const std::vector<int>& Bands) {
  std::vector<TBandAt> Result;
  int Row = 0;
  for (const int Rows : Bands) {
    Result.push_back({Row, Rows});
    Row += Rows;
  }
  return Result;
}

// Head, the bands encoded one after another into the same band object,
// Tail.
std::string EncodeInOrder(const TCase& Case, const TSettings& Settings, const std::vector<std::uint32_t>& Pixels) {
  TPngEncoder Encoder(Case.Width, Case.Height, Case.Alpha, Settings);
  const std::vector<TBandAt> Bands = Layout(Case.Bands);
  std::string File = Encoder.Head();
  // Reusing one object shows that nothing of an earlier, longer band leaks into a later one, as
  // when 13 rows are followed by 1.
  TEncodedBand Band;
  for (std::size_t I = 0; I < Bands.size(); ++I) {
    // An index in pixels, not bytes, computed in std::size_t.
    const std::size_t First = static_cast<std::size_t>(Bands[I].FirstRow) * static_cast<std::size_t>(Case.Width);
    Encoder.EncodeBand(Bands[I].FirstRow, Bands[I].RowCount, Pixels.data() + First, I + 1 == Bands.size(), Band);
    Encoder.AppendBand(Band, File);
  }
  return File + Encoder.Tail();
}

// The bands encoded last first, spread over Threads threads, then placed
// in file order.
std::string EncodeBackwardsOnThreads(const TCase& Case, const TSettings& Settings,
                                     const std::vector<std::uint32_t>& Pixels, int Threads) {
  TPngEncoder Encoder(Case.Width, Case.Height, Case.Alpha, Settings);
  const std::vector<TBandAt> Bands = Layout(Case.Bands);
  // Sized before the threads start, so each worker writes only to its own elements and the vector
  // never reallocates under them.
  std::vector<TEncodedBand> Encoded(Bands.size());
  {
    // The inner scope matters: std::jthread joins in its destructor, so all bands are finished
    // before the loop below reads them.
    std::vector<std::jthread> Workers;
    for (int T = 0; T < Threads; ++T)
      Workers.emplace_back([&, T] {
        // Counts down with an unsigned index: the test comes before the decrement, so the body
        // still runs for 0 and the loop then ends.
        for (std::size_t I = Bands.size(); I-- > 0;) {
          if (I % static_cast<std::size_t>(Threads) != static_cast<std::size_t>(T)) continue;
          const std::size_t First = static_cast<std::size_t>(Bands[I].FirstRow) * static_cast<std::size_t>(Case.Width);
          Encoder.EncodeBand(Bands[I].FirstRow, Bands[I].RowCount, Pixels.data() + First, I + 1 == Bands.size(),
                             Encoded[I]);
        }
      });
  }
  std::string File = Encoder.Head();
  for (const TEncodedBand& Band : Encoded) Encoder.AppendBand(Band, File);
  return File + Encoder.Tail();
}

// PNG stores its numbers with the highest byte first. Each byte goes through unsigned char,
// because a signed char of 0x80 or more would extend its sign over the other bits.
std::uint32_t Big32(const std::string& Bytes, std::size_t At) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + 3]));
}

// Walks the chunks with zlib as the referee: each chunk's CRC, the header
// fields, IDAT sizes, and the joined IDAT data as one zlib stream (its
// Adler-32 included) that inflates to exactly one filter byte plus the
// samples of every row.
void ExpectSoundStructure(const std::string& File, const TCase& Case, bool Wide = false) {
  ASSERT_GE(File.size(), 8u);
  ASSERT_EQ(File.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
  std::vector<std::string> Types;
  std::string Stream;
  std::size_t At = 8;
  while (At < File.size()) {
    ASSERT_LE(At + 12, File.size());
    const std::size_t Length = Big32(File, At);
    ASSERT_LE(At + 12 + Length, File.size());
    const std::string Type = File.substr(At + 4, 4);
    const auto* Covered = reinterpret_cast<const Bytef*>(File.data() + At + 4);
    EXPECT_EQ(Big32(File, At + 8 + Length), crc32(0, Covered, static_cast<uInt>(Length + 4))) << Type << " at " << At;
    if (Type == "IDAT") {
      EXPECT_LE(Length, TPngEncoder::MaxIdatBytes);
      Stream += File.substr(At + 8, Length);
    }
    if (Type == "IHDR") {
      ASSERT_EQ(Length, 13u);
      EXPECT_EQ(Big32(File, At + 8), static_cast<std::uint32_t>(Case.Width));
      EXPECT_EQ(Big32(File, At + 12), static_cast<std::uint32_t>(Case.Height));
      EXPECT_EQ(File.substr(At + 16, 5),
                std::string(1, Wide ? '\x10' : '\x08') + (Case.Alpha ? '\x06' : '\x02') + std::string(3, '\0'));
    }
    if (Types.empty() || Types.back() != Type) Types.push_back(Type);
    At += 12 + Length;
  }
  EXPECT_EQ(Types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  const std::size_t RowBytes = 1 + static_cast<std::size_t>(Case.Width) * (Case.Alpha ? 4 : 3) * (Wide ? 2 : 1);
  std::vector<Bytef> Raw(RowBytes * static_cast<std::size_t>(Case.Height) + 1);
  z_stream Inflate{};
  ASSERT_EQ(inflateInit(&Inflate), Z_OK);
  Inflate.next_in = reinterpret_cast<Bytef*>(Stream.data());
  Inflate.avail_in = static_cast<uInt>(Stream.size());
  Inflate.next_out = Raw.data();
  Inflate.avail_out = static_cast<uInt>(Raw.size());
  const int Result = inflate(&Inflate, Z_FINISH);
  EXPECT_EQ(Result, Z_STREAM_END) << (Inflate.msg ? Inflate.msg : "");
  EXPECT_EQ(Inflate.total_out, Raw.size() - 1);
  EXPECT_EQ(Inflate.avail_in, 0u) << "bytes after the zlib stream";
  inflateEnd(&Inflate);
}

void ExpectPixels(const std::vector<std::uint32_t>& Decoded, const TCase& Case, const char* Decoder) {
  ASSERT_EQ(Decoded.size(), static_cast<std::size_t>(Case.Width) * static_cast<std::size_t>(Case.Height)) << Decoder;
  int Wrong = 0;
  for (int Y = 0; Y < Case.Height; ++Y)
    for (int X = 0; X < Case.Width; ++X) {
      const std::uint32_t Pixel = Decoded[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Case.Width) + static_cast<std::size_t>(X)];
      // Wrong grows only when the pixel differs, because && skips the increment otherwise. The
      // first three mismatches are printed, and the final check still reports the full count.
      if (Pixel != Seen(PixelAt(X, Y, Case.Noise), Case.Alpha) && ++Wrong <= 3)
        ADD_FAILURE() << Decoder << " (" << X << ", " << Y << "): " << std::hex << Pixel << " for "
                      << Seen(PixelAt(X, Y, Case.Noise), Case.Alpha);
    }
  EXPECT_EQ(Wrong, 0) << Decoder;
}

std::vector<std::uint32_t> DecodeWithLibpng(const std::string& File) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&Image, File.data(), File.size())) {
    ADD_FAILURE() << "libpng: " << Image.message;
    return {};
  }
  // Must follow the begin call, which sets the format to the file's own, and precede
  // PNG_IMAGE_SIZE, which depends on it.
  Image.format = PNG_FORMAT_BGRA;
  std::vector<unsigned char> Bytes(PNG_IMAGE_SIZE(Image));
  if (!png_image_finish_read(&Image, nullptr, Bytes.data(), 0, nullptr)) {
    ADD_FAILURE() << "libpng: " << Image.message;
    return {};
  }
  if (Image.warning_or_error != 0) ADD_FAILURE() << "libpng warned: " << Image.message;
  // Four bytes a pixel, in the order blue, green, red, alpha; they are joined into the same
  // 0xAARRGGBB layout that PixelAt returns.
  std::vector<std::uint32_t> Pixels(Bytes.size() / 4);
  for (std::size_t I = 0; I < Pixels.size(); ++I)
    Pixels[I] = static_cast<std::uint32_t>(Bytes[4 * I + 3]) << 24 | static_cast<std::uint32_t>(Bytes[4 * I + 2]) << 16 |
                static_cast<std::uint32_t>(Bytes[4 * I + 1]) << 8 | Bytes[4 * I];
  return Pixels;
}

std::vector<std::uint32_t> DecodeWithQt(const std::string& File, bool Alpha) {
  // fromRawData does not copy, which works here because File outlives the decoding. Naming the
  // format keeps Qt from trying others.
  const QImage Image = QImage::fromData(QByteArray::fromRawData(File.data(), static_cast<qsizetype>(File.size())), "PNG");
  if (Image.isNull()) {
    ADD_FAILURE() << "Qt could not read the file";
    return {};
  }
  EXPECT_EQ(Image.hasAlphaChannel(), Alpha);
  // ARGB32 is not premultiplied, so colours under low or zero alpha can be compared exactly.
  const QImage Argb = Image.convertToFormat(QImage::Format_ARGB32);
  std::vector<std::uint32_t> Pixels;
  // Copies row by row and only the visible width, so any padding at the end of a scan line is left
  // out.
  for (int Y = 0; Y < Argb.height(); ++Y) {
    const auto* Row = reinterpret_cast<const std::uint32_t*>(Argb.constScanLine(Y));
    Pixels.insert(Pixels.end(), Row, Row + Argb.width());
  }
  return Pixels;
}

class PngEncoderTest : public testing::TestWithParam<std::tuple<TCase, TSettings>> {};

TEST_P(PngEncoderTest, FileDecodesToTheTile) {
  const auto& [Case, Settings] = GetParam();
  ASSERT_EQ(std::accumulate(Case.Bands.begin(), Case.Bands.end(), 0), Case.Height) << "bad case";
  const std::vector<std::uint32_t> Pixels = Tile(Case);
  const std::string File = EncodeInOrder(Case, Settings, Pixels);
  ExpectSoundStructure(File, Case);
  ExpectPixels(DecodeWithLibpng(File), Case, "libpng");
  ExpectPixels(DecodeWithQt(File, Case.Alpha), Case, "Qt");
}

TEST_P(PngEncoderTest, BandsEncodedOnThreadsInAnyOrderGiveTheSameFile) {
  const auto& [Case, Settings] = GetParam();
  const std::vector<std::uint32_t> Pixels = Tile(Case);
  // Compared with == inside EXPECT_TRUE, so a mismatch does not print two binary files.
  EXPECT_TRUE(EncodeBackwardsOnThreads(Case, Settings, Pixels, 3) == EncodeInOrder(Case, Settings, Pixels));
}

INSTANTIATE_TEST_SUITE_P(Tiles, PngEncoderTest, testing::Combine(testing::ValuesIn(Cases), testing::ValuesIn(SettingsToTest())),
                         [](const auto& Info) {
                           // Joins both names, as in OnePixelRgb_Zlib4Sub.
                           return std::string(std::get<0>(Info.param).Name) + "_" + SettingsName(std::get<1>(Info.param));
                         });

// A wide tile's pixel: two hashes, so that each sample's two bytes
// differ; alpha of every kind, zero and 0xFFFF included, under colours.
std::uint64_t WidePixelAt(int X, int Y, bool Noise) {
  const std::uint64_t High = PixelAt(X, Y, Noise), Low = PixelAt(X + 1000, Y + 7, true);
  std::uint64_t Pixel = 0;
  for (int Channel = 0; Channel < 4; ++Channel)
    Pixel |= ((High >> (8 * Channel) & 0xFF) << 8 | (Low >> (8 * Channel) & 0xFF)) << (16 * Channel);
  return Pixel;
}

std::vector<std::uint64_t> WideTile(const TCase& Case) {
  std::vector<std::uint64_t> Pixels;
  for (int Y = 0; Y < Case.Height; ++Y)
    for (int X = 0; X < Case.Width; ++X) Pixels.push_back(WidePixelAt(X, Y, Case.Noise));
  return Pixels;
}

std::string EncodeWideInOrder(const TCase& Case, const TSettings& Settings, const std::vector<std::uint64_t>& Pixels) {
  TPngEncoder Encoder(Case.Width, Case.Height, Case.Alpha, Settings, {}, true);
  EXPECT_TRUE(Encoder.KeepsSixteenBits());
  const std::vector<TBandAt> Bands = Layout(Case.Bands);
  std::string File = Encoder.Head();
  TEncodedBand Band;
  for (std::size_t I = 0; I < Bands.size(); ++I) {
    const std::size_t First = static_cast<std::size_t>(Bands[I].FirstRow) * static_cast<std::size_t>(Case.Width);
    Encoder.EncodeWideBand(Bands[I].FirstRow, Bands[I].RowCount, Pixels.data() + First, I + 1 == Bands.size(), Band);
    Encoder.AppendBand(Band, File);
  }
  return File + Encoder.Tail();
}

// libpng reads a file held in memory through this; reading past its end
// is an error.
struct TPngSource {
  const std::string* Bytes;
  std::size_t At = 0;
};

void ReadFrom(png_structp Png, TPngSource& Source) {
  png_set_read_fn(Png, &Source, [](png_structp P, png_bytep Out, png_size_t Count) {
    auto* From = static_cast<TPngSource*>(png_get_io_ptr(P));
    if (From->At + Count > From->Bytes->size()) png_error(P, "past the end");
    std::memcpy(Out, From->Bytes->data() + From->At, Count);
    From->At += Count;
  });
}

// A 16-bit PNG as libpng's reader gives its rows, untransformed: samples
// high byte first, red, green, blue (and alpha), as 0xAAAARRRRGGGGBBBB
// (opaque without alpha). Empty where libpng refuses the file or it is not
// of 16 bits.
std::vector<std::uint64_t> DecodeWideWithLibpng(const std::string& File, bool& Alpha) {
  std::vector<std::uint64_t> Pixels;
  std::string Complaint;
  png_structp Png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, &Complaint,
      [](png_structp P, png_const_charp Message) {
        *static_cast<std::string*>(png_get_error_ptr(P)) += Message;
        png_longjmp(P, 1);
      },
      [](png_structp P, png_const_charp Message) { *static_cast<std::string*>(png_get_error_ptr(P)) += Message; });
  png_infop Info = png_create_info_struct(Png);
  TPngSource Source{&File};
  ReadFrom(Png, Source);
  if (setjmp(png_jmpbuf(Png)) == 0) {
    png_read_info(Png, Info);
    const int Depth = png_get_bit_depth(Png, Info), Type = png_get_color_type(Png, Info);
    Alpha = Type == PNG_COLOR_TYPE_RGB_ALPHA;
    if (Depth == 16 && (Type == PNG_COLOR_TYPE_RGB || Alpha)) {
      const std::size_t Width = png_get_image_width(Png, Info), Height = png_get_image_height(Png, Info);
      const std::size_t Samples = Alpha ? 4 : 3;
      std::vector<unsigned char> Row(png_get_rowbytes(Png, Info));
      for (std::size_t Y = 0; Y < Height; ++Y) {
        png_read_row(Png, Row.data(), nullptr);
        for (std::size_t X = 0; X < Width; ++X) {
          const auto Sample = [&](std::size_t S) {
            return std::uint64_t{Row[(X * Samples + S) * 2]} << 8 | Row[(X * Samples + S) * 2 + 1];
          };
          Pixels.push_back((Alpha ? Sample(3) : 0xFFFF) << 48 | Sample(0) << 32 | Sample(1) << 16 | Sample(2));
        }
      }
      png_read_end(Png, nullptr);
    }
  }
  png_destroy_read_struct(&Png, &Info, nullptr);
  EXPECT_EQ(Complaint, "");
  return Pixels;
}

class PngWideEncoderTest : public testing::TestWithParam<std::tuple<TCase, TSettings>> {};

// A wide tile is a 16-bit PNG whose every sample libpng reads back as it
// was, both bytes, alpha kept or dropped as the tile asks; bands encoded
// on threads in any order give the same file.
TEST_P(PngWideEncoderTest, FileDecodesToEverySixteenBits) {
  const auto& [Case, Settings] = GetParam();
  const std::vector<std::uint64_t> Pixels = WideTile(Case);
  const std::string File = EncodeWideInOrder(Case, Settings, Pixels);
  ExpectSoundStructure(File, Case, true);
  bool Alpha = !Case.Alpha;
  const std::vector<std::uint64_t> Decoded = DecodeWideWithLibpng(File, Alpha);
  EXPECT_EQ(Alpha, Case.Alpha);
  ASSERT_EQ(Decoded.size(), Pixels.size());
  int Wrong = 0;
  for (std::size_t I = 0; I < Pixels.size(); ++I) {
    const std::uint64_t Expected = Case.Alpha ? Pixels[I] : Pixels[I] | 0xFFFF000000000000u;
    if (Decoded[I] != Expected && ++Wrong <= 3)
      ADD_FAILURE() << "pixel " << I << ": " << std::hex << Decoded[I] << " for " << Expected;
  }
  EXPECT_EQ(Wrong, 0);

  TPngEncoder Encoder(Case.Width, Case.Height, Case.Alpha, Settings, {}, true);
  const std::vector<TBandAt> Bands = Layout(Case.Bands);
  std::vector<TEncodedBand> Encoded(Bands.size());
  {
    std::vector<std::jthread> Workers;
    for (int T = 0; T < 3; ++T)
      Workers.emplace_back([&, T] {
        for (std::size_t I = Bands.size(); I-- > 0;)
          if (I % 3 == static_cast<std::size_t>(T))
            Encoder.EncodeWideBand(
                Bands[I].FirstRow, Bands[I].RowCount,
                Pixels.data() + static_cast<std::size_t>(Bands[I].FirstRow) * static_cast<std::size_t>(Case.Width),
                I + 1 == Bands.size(), Encoded[I]);
      });
  }
  std::string Backwards = Encoder.Head();
  for (const TEncodedBand& Band : Encoded) Encoder.AppendBand(Band, Backwards);
  EXPECT_TRUE(Backwards + Encoder.Tail() == File);
}

INSTANTIATE_TEST_SUITE_P(Tiles, PngWideEncoderTest,
                         testing::Combine(testing::ValuesIn(Cases), testing::ValuesIn(SettingsToTest())),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) + "_" +
                                  SettingsName(std::get<1>(Info.param));
                         });

// A profile libpng accepts: the 128-byte header of an RGB display profile
// (its length, 'acsp', the D50 white of the connection space) and an
// empty tag table, then bytes of no meaning that the length covers.
std::vector<std::uint8_t> DisplayProfile() {
  std::vector<std::uint8_t> Profile(132 + 2000, 0);
  const auto Put32 = [&Profile](std::size_t At, std::uint32_t Value) {
    for (int I = 0; I < 4; ++I) Profile[At + static_cast<std::size_t>(I)] = static_cast<std::uint8_t>(Value >> (24 - 8 * I));
  };
  Put32(0, static_cast<std::uint32_t>(Profile.size()));
  Put32(8, 0x04300000);   // version 4.3
  Put32(12, 0x6D6E7472);  // 'mntr'
  Put32(16, 0x52474220);  // 'RGB '
  Put32(20, 0x58595A20);  // 'XYZ '
  Put32(36, 0x61637370);  // 'acsp'
  Put32(68, 0x0000F6D6);  // D50: X, Y, Z in s15.16
  Put32(72, 0x00010000);
  Put32(76, 0x0000D32D);
  for (std::size_t I = 132; I < Profile.size(); ++I) Profile[I] = static_cast<std::uint8_t>(I * 7 + I / 251);
  return Profile;
}

// What libpng reads of a file's ancillary chunks before its image data.
struct TPngMeta {
  bool Read = false;
  std::string ProfileName;
  std::vector<std::uint8_t> Profile;
  bool HasSrgb = false;
  int Intent = -1;
  bool HasPhys = false;
  png_uint_32 X = 0, Y = 0;
  int Unit = -1;
  std::string Warnings;
};

TPngMeta ReadPngMeta(const std::string& File) {
  TPngMeta Meta;
  png_structp Png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, &Meta, [](png_structp, png_const_charp) {},
      [](png_structp P, png_const_charp Message) {
        static_cast<TPngMeta*>(png_get_error_ptr(P))->Warnings += std::string(Message) + "\n";
      });
  png_infop Info = png_create_info_struct(Png);
  TPngSource Source{&File};
  ReadFrom(Png, Source);
  if (setjmp(png_jmpbuf(Png)) == 0) {
    // Up to the first IDAT: what comes after it is not read here.
    png_read_info(Png, Info);
    Meta.Read = true;
    png_charp Name = nullptr;
    png_bytep Profile = nullptr;
    png_uint_32 Length = 0;
    int Compression = 0;
    if (png_get_iCCP(Png, Info, &Name, &Compression, &Profile, &Length) == PNG_INFO_iCCP) {
      Meta.ProfileName = Name;
      Meta.Profile.assign(Profile, Profile + Length);
    }
    Meta.HasSrgb = png_get_sRGB(Png, Info, &Meta.Intent) == PNG_INFO_sRGB;
    Meta.HasPhys = png_get_pHYs(Png, Info, &Meta.X, &Meta.Y, &Meta.Unit) == PNG_INFO_pHYs;
  }
  png_destroy_read_struct(&Png, &Info, nullptr);
  return Meta;
}

std::string Encode(int Width, int Height, bool Alpha, const TTileMeta& Meta) {
  TPngEncoder Encoder(Width, Height, Alpha, Meta);
  const std::vector<std::uint32_t> Pixels = Tile({"", Width, Height, Alpha, {Height}});
  std::string File = Encoder.Head();
  TEncodedBand Band;
  Encoder.EncodeBand(0, Height, Pixels.data(), true, Band);
  Encoder.AppendBand(Band, File);
  return File + Encoder.Tail();
}

// The file without the chunks of the given types.
std::string Without(const std::string& File, const std::vector<std::string>& Types) {
  std::string Kept = File.substr(0, 8);
  for (std::size_t At = 8; At + 12 <= File.size();) {
    const std::size_t Length = Big32(File, At);
    const std::string Type = File.substr(At + 4, 4);
    if (std::find(Types.begin(), Types.end(), Type) == Types.end()) Kept += File.substr(At, 12 + Length);
    At += 12 + Length;
  }
  return Kept;
}

// The tile's profile, sRGB intent and resolution, as libpng reads them
// before the image data; the pixels and the rest of the file as without
// them.
TEST(PngMetaTest, ProfileSrgbAndResolutionReadBackWithLibpng) {
  TTileMeta Profiled;
  Profiled.Profile = DisplayProfile();
  Profiled.Srgb = true;  // a profile goes before sRGB by name
  Profiled.XDpi = 300;
  Profiled.YDpi = 72;
  const std::string Plain = Encode(37, 11, true, {});
  for (const bool Alpha : {false, true}) {
    SCOPED_TRACE(Alpha ? "RGBA" : "RGB");
    const std::string File = Encode(37, 11, Alpha, Profiled);
    const TPngMeta Read = ReadPngMeta(File);
    ASSERT_TRUE(Read.Read) << Read.Warnings;
    EXPECT_EQ(Read.Warnings, "");
    EXPECT_EQ(Read.ProfileName, "ICC profile");
    EXPECT_TRUE(Read.Profile == Profiled.Profile);
    EXPECT_FALSE(Read.HasSrgb);
    ASSERT_TRUE(Read.HasPhys);
    // 300 and 72 dots per inch are 11811.02 and 2834.65 a metre.
    EXPECT_EQ(Read.X, 11811u);
    EXPECT_EQ(Read.Y, 2835u);
    EXPECT_EQ(Read.Unit, PNG_RESOLUTION_METER);
    ExpectPixels(DecodeWithLibpng(File), {"", 37, 11, Alpha, {11}}, "libpng");
    if (Alpha) {
      EXPECT_TRUE(Without(File, {"iCCP", "pHYs"}) == Plain);
    }
  }

  for (const int Intent : {0, 1, 2, 3}) {
    SCOPED_TRACE("intent " + std::to_string(Intent));
    TTileMeta Named;
    Named.Srgb = true;
    Named.SrgbIntent = static_cast<std::uint8_t>(Intent);
    const std::string File = Encode(5, 4, true, Named);
    const TPngMeta Read = ReadPngMeta(File);
    ASSERT_TRUE(Read.Read);
    EXPECT_EQ(Read.Warnings, "");
    EXPECT_TRUE(Read.HasSrgb);
    EXPECT_EQ(Read.Intent, Intent);
    EXPECT_TRUE(Read.Profile.empty());
    EXPECT_FALSE(Read.HasPhys);
    EXPECT_TRUE(Without(File, {"sRGB"}) == Encode(5, 4, true, {}));
  }

  // A resolution half given, or one no 31-bit field holds, is left out.
  for (const auto& [X, Y] : {std::pair{300.0, 0.0}, std::pair{0.0, 300.0}, std::pair{1e12, 300.0}}) {
    TTileMeta Odd;
    Odd.XDpi = X;
    Odd.YDpi = Y;
    EXPECT_TRUE(Encode(5, 4, false, Odd) == Encode(5, 4, false, {})) << X << " x " << Y;
  }
}

// With nothing in the meta, the file is the one the encoder wrote before
// tiles carried meta, for every way of cutting bands.
TEST(PngMetaTest, EmptyMetaGivesTheFileWithoutAncillaryChunks) {
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::vector<std::uint32_t> Pixels = Tile(Case);
    const std::string File = EncodeInOrder(Case, TPngEncoder::Defaults(), Pixels);
    TPngEncoder WithMeta(Case.Width, Case.Height, Case.Alpha, TPngEncoder::Defaults(), TTileMeta{});
    std::string Same = WithMeta.Head();
    TEncodedBand Band;
    int Row = 0;
    for (std::size_t I = 0; I < Case.Bands.size(); ++I) {
      WithMeta.EncodeBand(Row, Case.Bands[I], Pixels.data() + static_cast<std::size_t>(Row) * static_cast<std::size_t>(Case.Width),
                          I + 1 == Case.Bands.size(), Band);
      WithMeta.AppendBand(Band, Same);
      Row += Case.Bands[I];
    }
    Same += WithMeta.Tail();
    EXPECT_TRUE(File == Same);
    ExpectSoundStructure(File, Case);
  }
}

// The image data of a file, its IDAT chunks joined and inflated by zlib.
std::vector<unsigned char> InflatedImageData(const std::string& File, std::size_t Expected) {
  std::string Stream;
  for (std::size_t At = 8; At + 12 <= File.size();) {
    const std::size_t Length = Big32(File, At);
    if (File.compare(At + 4, 4, "IDAT") == 0) Stream += File.substr(At + 8, Length);
    At += 12 + Length;
  }
  std::vector<unsigned char> Raw(Expected + 1);
  z_stream Inflate{};
  if (inflateInit(&Inflate) != Z_OK) return {};
  Inflate.next_in = reinterpret_cast<Bytef*>(Stream.data());
  Inflate.avail_in = static_cast<uInt>(Stream.size());
  Inflate.next_out = Raw.data();
  Inflate.avail_out = static_cast<uInt>(Raw.size());
  const int Result = inflate(&Inflate, Z_FINISH);
  Raw.resize(Inflate.total_out);
  inflateEnd(&Inflate);
  EXPECT_EQ(Result, Z_STREAM_END);
  return Raw;
}

// The filtered rows by the letter of the PNG filter definitions, one byte
// at a time: Raw(x) is a sample byte in the file's order (red, green,
// blue, alpha, a 16-bit sample's high byte first), the byte bpp (a
// pixel's bytes) to its left counts as 0 before the first pixel, Prior(x)
// is the byte above; a band's first row is taken with "sub", the others
// with Filter. Byte(Y, I) is byte I of row Y.
template <typename TByte>
std::vector<unsigned char> ReferenceRows(const TByte& Byte, int Width, std::size_t Bpp, const std::vector<int>& Bands,
                                         TFilter Filter) {
  const std::size_t W = static_cast<std::size_t>(Width);
  std::vector<unsigned char> Rows;
  std::size_t Y = 0;
  for (const int Count : Bands)
    for (int Row = 0; Row < Count; ++Row, ++Y) {
      const TFilter Used = Row == 0 ? TFilter::Sub : Filter;
      Rows.push_back(Used == TFilter::Sub ? 1 : Used == TFilter::Up ? 2 : 3);
      for (std::size_t I = 0; I < W * Bpp; ++I) {
        const int Left = I >= Bpp ? Byte(Y, I - Bpp) : 0;
        const int Prior = Row > 0 ? Byte(Y - 1, I) : 0;
        const int Predicted = Used == TFilter::Sub ? Left : Used == TFilter::Up ? Prior : (Left + Prior) / 2;
        Rows.push_back(static_cast<unsigned char>((Byte(Y, I) - Predicted) & 0xFF));
      }
    }
  return Rows;
}

// Every filter on rows of 1 to 65 pixels, RGB and RGBA, 8 and 16 bits a
// channel, over hashed bits (every sum and carry the byte arithmetic can
// meet): the bytes zlib inflates from the file are the definition's,
// whichever part of a row the encoder takes a run of pixels at a time and
// which pixel by pixel.
TEST(PngFilterTest, FilteredRowsAreTheDefinitions) {
  const std::vector<int> Bands = {2, 3, 1};
  for (const bool Wide : {false, true})
    for (const bool Alpha : {false, true})
      for (const int Width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65})
        for (const TFilter Filter : {TFilter::Sub, TFilter::Up, TFilter::Average}) {
          const TCase Case{"", Width, 6, Alpha, Bands, true};
          SCOPED_TRACE(SettingsName({TDeflater::Zlib, 4, Filter}) + (Alpha ? " RGBA " : " RGB ") +
                       (Wide ? "16-bit " : "8-bit ") + std::to_string(Width));
          TSettings Settings = TPngEncoder::Defaults();
          Settings.Filter = Filter;
          const std::size_t Channels = Alpha ? 4 : 3, Bpp = Channels * (Wide ? 2 : 1);
          const std::vector<std::uint32_t> Pixels = Tile(Case);
          const std::vector<std::uint64_t> WidePixels = WideTile(Case);
          // A channel's place from the lowest bits up: blue, green, red,
          // alpha; the file's order is red, green, blue, alpha.
          const int Place[] = {2, 1, 0, 3};
          const auto Byte = [&](std::size_t Y, std::size_t I) {
            const std::size_t At = Y * static_cast<std::size_t>(Width) + I / Bpp;
            if (!Wide) return static_cast<int>(Pixels[At] >> (8 * Place[I % Bpp]) & 0xFF);
            const std::uint64_t Sample = WidePixels[At] >> (16 * Place[I % Bpp / 2]) & 0xFFFF;
            return static_cast<int>(I % 2 == 0 ? Sample >> 8 : Sample & 0xFF);
          };
          const std::vector<unsigned char> Expected = ReferenceRows(Byte, Width, Bpp, Bands, Filter);
          const std::string File =
              Wide ? EncodeWideInOrder(Case, Settings, WidePixels) : EncodeInOrder(Case, Settings, Pixels);
          const std::vector<unsigned char> Inflated = InflatedImageData(File, Expected.size());
          ASSERT_EQ(Inflated.size(), Expected.size());
          const auto Differ = std::mismatch(Inflated.begin(), Inflated.end(), Expected.begin());
          EXPECT_TRUE(Differ.first == Inflated.end()) << "first wrong byte at " << (Differ.first - Inflated.begin());
        }
}

TEST(PngEncoderSettingsTest, RefusesWhatCannotBeWritten) {
  const TSettings Zlib{TDeflater::Zlib, 1, TFilter::Sub};
  EXPECT_THROW(TPngEncoder(0, 5, true, Zlib), std::invalid_argument);
  EXPECT_THROW(TPngEncoder(5, -1, false, Zlib), std::invalid_argument);
  EXPECT_THROW(TPngEncoder(5, 5, false, TSettings{TDeflater::Zlib, 10, TFilter::Sub}), std::invalid_argument);
  EXPECT_THROW(TPngEncoder(5, 5, false, TSettings{TDeflater::Zlib, -1, TFilter::Sub}), std::invalid_argument);
  if (TPngEncoder::HasIsal())
    EXPECT_THROW(TPngEncoder(5, 5, false, TSettings{TDeflater::Isal, 4, TFilter::Sub}), std::invalid_argument);
  else
    EXPECT_THROW(TPngEncoder(5, 5, false, TSettings{TDeflater::Isal, 1, TFilter::Sub}), std::invalid_argument);

  TPngEncoder Encoder(3, 4, true, Zlib);
  const std::vector<std::uint32_t> Pixels(12);
  TEncodedBand Band;
  EXPECT_THROW(Encoder.EncodeBand(2, 3, Pixels.data(), true, Band), std::invalid_argument);
  EXPECT_THROW(Encoder.EncodeBand(-1, 1, Pixels.data(), false, Band), std::invalid_argument);

  // Each kind of tile takes bands of its own width of pixel only.
  const std::vector<std::uint64_t> WidePixels(12);
  EXPECT_FALSE(Encoder.KeepsSixteenBits());
  EXPECT_THROW(Encoder.EncodeWideBand(0, 4, WidePixels.data(), true, Band), std::logic_error);
  TPngEncoder Wide(3, 4, true, Zlib, {}, true);
  EXPECT_THROW(Wide.EncodeBand(0, 4, Pixels.data(), true, Band), std::logic_error);
  EXPECT_THROW(Wide.EncodeWideBand(2, 3, WidePixels.data(), true, Band), std::invalid_argument);
}

}  // namespace
