/*
 * Feeds picture files of several formats to TPictureFile::Load and checks the outcome of each: the
 * pixels and size, a warning beside a usable picture, or a refusal whose text must match in full.
 * The helpers at the top build the inputs by editing the bytes of small generated pictures at
 * offsets worked out from each format's layout, so a case differs from a loadable file in one
 * known way. A table of cases pairs such bytes with the expected result, and one loop writes each
 * case to a temporary directory, loads it twice and compares. The process's peak memory is shared
 * by the whole run: it is read once before the loop and again after each case.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "geometry/Sanitizers.h"
#include "picture/PictureFile.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"

using namespace skewpave;

namespace {

// The most resident memory this process has had, in bytes.
std::uint64_t PeakResident() {
  // The peak is a high-water mark that does not fall when memory is freed, so a difference between
  // two readings shows growth of the peak and not what is in use now.
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  // Linux reports ru_maxrss in units of 1024 bytes, hence the factor.
  return static_cast<std::uint64_t>(Usage.ru_maxrss) * 1024;
}

// Takes the bytes by value, so the caller's picture stays whole for later cases. Keep has to be at
// most the size: a larger one would make resize append zero bytes instead of cutting.
std::string Cut(std::string Bytes, std::size_t Keep) {
  Bytes.resize(Keep);
  return Bytes;
}

// XORs one byte with Bit, which changes it for sure as long as Bit is not zero; At must lie inside
// the string. With Bit 0x20 an ASCII letter changes case: the last type byte of IDAT goes from
// 0x54 to 0x74, which gives the IDAt chunk that one refusal names.
std::string Flip(std::string Bytes, std::size_t At, char Bit = 0x40) {
  Bytes[At] = static_cast<char>(Bytes[At] ^ Bit);
  return Bytes;
}

// Where a PNG's first IDAT chunk's data starts, found by walking chunks.
std::size_t PngDataAt(const std::string& Png) {
  // The 8 bytes of the PNG signature come before the first chunk. From here on At stands on a
  // chunk's length field, with the type 4 bytes further. The loop ends by finding IDAT, so the PNG
  // passed in must have one.
  std::size_t At = 8;
  while (Png.compare(At + 4, 4, "IDAT") != 0) {
    const auto* P = reinterpret_cast<const unsigned char*>(Png.data() + At);
    // The length is big-endian and counts the data alone, so the 4 bytes each of length, type and
    // checksum are added as 12. IHDR has 13 bytes of data: from 8 the walk goes to 8 + 12 + 13 =
    // 33. The bytes are read as unsigned, since a negative char would spoil the sum.
    At += 12 + (static_cast<std::size_t>(P[0]) << 24 | static_cast<std::size_t>(P[1]) << 16 |
                static_cast<std::size_t>(P[2]) << 8 | P[3]);
  }
  // Steps over the length and the type, 4 bytes each. The callers rely on this: the result minus 1
  // is the last letter of the type.
  return At + 8;
}

// Returns the offset of the 0xFF byte that opens the segment with this marker, found by hopping
// from segment to segment. The hops depend on length fields, so the marker has to be present and
// come before the compressed scan data, which has none.
std::size_t JpegMarkerAt(const std::string& Jpeg, unsigned char Marker) {
  // The start-of-image marker is 2 bytes without a length field, so the first segment that can be
  // hopped over starts at 2. A segment's length counts its own 2 bytes but not the 2 of the
  // marker, which is why each hop adds 2 to it.
  std::size_t At = 2;
  while (static_cast<unsigned char>(Jpeg[At + 1]) != Marker)
    At += 2 + (static_cast<std::size_t>(static_cast<unsigned char>(Jpeg[At + 2])) << 8 |
               static_cast<unsigned char>(Jpeg[At + 3]));
  return At;
}

// Relabels a segment and leaves its contents alone. Turning 0xC0 into 0xC3 makes a baseline frame
// header announce lossless coding, while the size fields and the data remain those of the baseline
// picture.
std::string WithJpegMarker(std::string Jpeg, unsigned char From, unsigned char To) {
  Jpeg[JpegMarkerAt(Jpeg, From) + 1] = static_cast<char>(To);
  return Jpeg;
}

// Rewrites the size in the frame header without touching the scan data. It looks for marker 0xC0,
// so it takes baseline pictures; a progressive one has its frame header under 0xC2.
std::string WithJpegSize(std::string Jpeg, std::uint16_t Width, std::uint16_t Height) {
  const std::size_t At = JpegMarkerAt(Jpeg, 0xC0);
  // After the marker (2 bytes), the length (2) and the sample precision (1) comes the height at
  // offset 5, ahead of the width, both with the high byte first. A height of 48 is stored as 00
  // 30.
  Jpeg[At + 5] = static_cast<char>(Height >> 8);
  Jpeg[At + 6] = static_cast<char>(Height & 0xFF);
  Jpeg[At + 7] = static_cast<char>(Width >> 8);
  Jpeg[At + 8] = static_cast<char>(Width & 0xFF);
  return Jpeg;
}

// A PNG whose picture data is the zlib stream Deflated, taken as given,
// in a checksummed IDAT chunk.
std::string PngWithData(int Width, int Height, const std::string& Deflated) {
  // Only the signature and header of this picture are kept. Depth 8 and colour type 0 mean one
  // grey byte a pixel, so a row takes Width + 1 bytes with its filter byte in front: a 2 × 2
  // picture needs 6 bytes of inflated data, and a stream of 3 covers just its first row.
  const std::string Whole = TestPng(Width, Height, {8, 0});
  // 8 bytes of signature, then the IHDR chunk: 13 bytes of data plus 12 of length, type and
  // checksum.
  const std::size_t Ihdr = 8 + 25;
  return Whole.substr(0, Ihdr) + PngChunk("IDAT", Deflated) + PngChunk("IEND", "");
}

// Wraps Raw without compressing it, with correct lengths and checksum. The zlib layer therefore
// has nothing to object to, and a refusal comes from what the rows themselves hold.
std::string ZlibStored(const std::string& Raw) {
  // A zlib stream of one stored block, so that the test states every byte.
  std::string Out("\x78\x01", 2);
  // The lowest bit marks the last block and the next two, both zero, mark a stored one. The rest
  // of the byte is padding, as the length has to start on a byte boundary.
  Out += '\x01';
  // The block's length field has 16 bits, so Raw can be at most 65535 bytes; a longer one would
  // have its length cut by the cast.
  const auto Length = static_cast<std::uint16_t>(Raw.size());
  Out += static_cast<char>(Length & 0xFF);
  Out += static_cast<char>(Length >> 8);
  // The length is followed by its ones' complement, which a decoder checks. Both are low byte
  // first: 3 bytes of Raw give 03 00 FC FF.
  Out += static_cast<char>(~Length & 0xFF);
  Out += static_cast<char>((~Length >> 8) & 0xFF);
  Out += Raw;
  // Adler-32 runs over the uncompressed bytes: A is 1 plus their sum, B the sum of the values A
  // takes, both modulo 65521. For 07 10 20, A goes 8, 24, 56 and B goes 8, 32, 88, so the checksum
  // is 0x00580038.
  std::uint32_t A = 1, B = 0;
  for (char Byte : Raw) {
    const auto C = static_cast<unsigned char>(Byte);
    A = (A + C) % 65521;
    B = (B + A) % 65521;
  }
  const std::uint32_t Adler = B << 16 | A;
  // Unlike the block length, the checksum is stored with its high byte first.
  for (int Shift = 24; Shift >= 0; Shift -= 8) Out += static_cast<char>(Adler >> Shift & 0xFF);
  return Out;
}

// A TIFF from TestTiff with directory entry I rewritten: tag, type and a
// value held in the entry.
std::string WithTiffEntry(std::string Tiff, std::size_t I, std::uint16_t Tag, std::uint16_t Type, std::uint32_t Value) {
  const std::size_t At = 10 + 12 * I;
  const std::uint32_t Fields[] = {Tag, Type};
  // Tag and type are 16 bits each, low byte first, as in the little-endian files this edits: tag
  // 256 becomes 00 01.
  for (int F = 0; F < 2; ++F) {
    Tiff[At + 2 * static_cast<std::size_t>(F)] = static_cast<char>(Fields[F] & 0xFF);
    Tiff[At + 2 * static_cast<std::size_t>(F) + 1] = static_cast<char>(Fields[F] >> 8);
  }
  // Writes a count of 1 and then the value, which sits in the entry itself because one value of up
  // to 4 bytes fits there. A 16-bit type uses the first two bytes: 0xFFF3 is stored as F3 FF 00 00
  // and reads as -13 when the type is SSHORT.
  for (std::size_t B = 0; B < 4; ++B) {
    Tiff[At + 4 + B] = static_cast<char>(B == 0 ? 1 : 0);
    Tiff[At + 8 + B] = static_cast<char>(Value >> (8 * B) & 0xFF);
  }
  return Tiff;
}

// A progressive JPEG whose last scan is repeated until it has Scans scans.
std::string WithScans(const std::string& Jpeg, int Scans) {
  // Ends as the offset of the last FF DA, the start-of-scan marker. Inside compressed scan data an
  // FF byte is followed by a stuffed 00, so the data does not produce this pair by chance.
  std::size_t Last = 0;
  for (std::size_t At = Jpeg.find("\xFF\xDA"); At != std::string::npos; At = Jpeg.find("\xFF\xDA", At + 2)) Last = At;
  // Copies from the last scan's marker up to, but without, the 2-byte end-of-image marker. That
  // marker must close the file, as it is cut off by position here and put back once at the end.
  const std::string Scan = Jpeg.substr(Last, Jpeg.size() - 2 - Last);
  int Has = 0;
  for (std::size_t At = Jpeg.find("\xFF\xDA"); At != std::string::npos; At = Jpeg.find("\xFF\xDA", At + 2)) ++Has;
  std::string Out = Jpeg.substr(0, Jpeg.size() - 2);
  // Has starts at the number of scans already present, so the total comes out at exactly Scans and
  // not Scans more. A picture that already has that many is returned as it was.
  for (; Has < Scans; ++Has) Out += Scan;
  return Out + "\xFF\xD9";
}

// What the loop puts at the case's path: a regular file holding the case's bytes, a symbolic link
// to /dev/zero, or a named pipe. The last two give no end of data, or none at all, so they have to
// be refused before reading.
enum class TMade { Bytes, LinkToZero, Fifo };

// The cases fill this by position, so a new field belongs at the end with a default. With a
// Refusal set, the fields for size, warning and colour are not looked at.
struct TCase {
  const char* Case;
  const char* FileName;
  // Called when the case's turn comes, so the larger files are not all in memory at once. It stays
  // null for links and pipes.
  std::function<std::string()> Bytes;
  const char* Refusal;  // the whole reason after "FILE: ", or null when it loads
  int Width = 0, Height = 0;
  const char* Warning = nullptr;  // the whole warning after "FILE: ", when it loads with one
  std::function<std::uint32_t(int, int)> Colour = nullptr;  // every pixel, where the format is lossless
  TMade Made = TMade::Bytes;
};

// Each test gets a directory of its own, which QTemporaryDir deletes with its contents when the
// fixture is destroyed.
class PictureFormatsTest : public testing::Test {
 protected:
  QTemporaryDir Dir;
};

// Every accepted format, whole and damaged, and every way a file is
// refused: each case gives exactly one line naming the file, the same
// each time, and the load stays within the memory the limits promise.
TEST_F(PictureFormatsTest, EachFileLoadsOrIsRefusedWithItsReason) {
  // The numbers are bit depth and PNG colour type: 0 is grey, 2 RGB, 3 palette and 6 RGBA.
  const TPngLayout Rgba16{16, 6}, Grey16Interlaced{16, 0, true}, Palette2{2, 3}, Rgb{8, 2};
  // These pictures are made once and captured by reference in the cases below, so they must
  // outlive the loop. The editing helpers work on copies, which keeps one case's damage out of the
  // next.
  const std::string Png = TestPng(13, 7);
  const std::string Jpeg = TestJpeg(64, 48);
  const std::string Gif = TestGif(13, 7);
  const std::string Tiff = TestTiff(13, 7, 3, 8);
  const std::string Webp = TestWebp(13, 7, true);
  // Built from the real size, since that depends on the encoder. The case keeps a pointer into
  // this string through c_str(), so it may not change or go away before the loop ends.
  const std::string WebpCutShort = "truncated: the file has " + std::to_string(Webp.size() - 5) + " of its " +
                                   std::to_string(Webp.size()) + " bytes";
  const auto Exact = [](int X, int Y) { return TestColour(X, Y); };
  // Gives one colour for the whole picture, captured by value because C is gone once the outer
  // lambda returns. Blank RGBA pictures expect 0, fully transparent; a blank grey one expects
  // 0xFF000000, opaque black.
  const auto Opaque = [](std::uint32_t C) { return [C](int, int) { return C; }; };

  // The sizes sit on both sides of the limits: 10000 × 10000 is under the 268435456 (16384 ×
  // 16384) pixels allowed, while 60000 × 60000 is 3.6 billion. Decoding costs are in units of
  // 1048576 bytes, rounded up. The TIFF strip of 8000 × 8000 pixels with four 32-bit samples takes
  // 8000 × 8000 × 16 = 1024000000 bytes, or 976.6, shown as 977 MB. Changing a limit or the
  // rounding means changing these texts.
  const std::vector<TCase> Cases = {
      // PNG
      {"PNG RGBA", "a.png", [&] { return Png; }, nullptr, 13, 7, nullptr, [](int X, int Y) { return TestPngColour(X, Y, {}); }},
      {"PNG RGB", "a.png", [&] { return TestPng(13, 7, Rgb); }, nullptr, 13, 7, nullptr, [&](int X, int Y) { return TestPngColour(X, Y, Rgb); }},
      {"PNG 16-bit RGBA", "a.png", [&] { return TestPng(13, 7, Rgba16); }, nullptr, 13, 7, nullptr, [&](int X, int Y) { return TestPngColour(X, Y, Rgba16); }},
      {"PNG 16-bit grey, interlaced", "a.png", [&] { return TestPng(13, 7, Grey16Interlaced); }, nullptr, 13, 7, nullptr, [&](int X, int Y) { return TestPngColour(X, Y, Grey16Interlaced); }},
      {"PNG 2-bit palette", "a.png", [&] { return TestPng(13, 7, Palette2); }, nullptr, 13, 7, nullptr, [&](int X, int Y) { return TestPngColour(X, Y, Palette2); }},
      {"PNG 16-bit RGBA of 56 Mpx, 8 bytes a pixel", "big.png", [] { return BlankPng(7500, 7500, 16, 6); }, nullptr, 7500, 7500, nullptr, Opaque(0)},
      {"PNG at the side cap", "wide.png", [] { return BlankPng(65535, 1, 8, 0); }, nullptr, 65535, 1, nullptr, Opaque(0xFF000000)},
      {"PNG bomb past the pixel cap", "a.png", [] { return PngHeaderOnly(60000, 60000); }, "too large: 60000 × 60000 pixels is over the limit of 268435456 pixels"},
      {"PNG past the side cap", "a.png", [] { return PngHeaderOnly(70000, 1); }, "too large: 70000 × 1 pixels, a side may be at most 65535 pixels"},
      {"PNG bomb at the cap with no data", "a.png", [] { return PngHeaderOnly(10000, 10000); }, "truncated: the file is too short to hold a 10000 × 10000 PNG picture"},
      {"PNG zero width", "a.png", [] { return PngHeaderOnly(0, 7); }, "the picture is empty (0 × 7 pixels)"},
      {"PNG cut in its data", "a.png", [&] { return Cut(Png, PngDataAt(Png) + 10); }, "truncated: the file ends inside the IDAT chunk"},
      {"PNG without its end", "a.png", [&] { return Cut(Png, Png.size() - 12); }, "truncated: the file ends before the PNG picture's end (IEND)"},
      {"PNG bad checksum", "a.png", [&] { return Flip(Png, PngDataAt(Png) + 5); }, "damaged: bad checksum in the IDAT chunk"},
      {"PNG damaged chunk type", "a.png", [&] { return Flip(Png, PngDataAt(Png) - 1, 0x20); }, "damaged: bad checksum in the IDAt chunk"},
      {"PNG corrupt deflate data", "a.png", [] { return PngWithData(13, 7, std::string("\x78\x9c\xff\xff\xff\xff\xff\xff", 8)); }, "damaged: the compressed picture data is corrupt"},
      {"PNG unknown row filter", "a.png", [] { return PngWithData(2, 1, ZlibStored(std::string("\x07\x10\x20", 3))); }, "damaged: a row of the picture data has an unknown filter"},
      {"PNG data short of its rows", "a.png", [] { return PngWithData(2, 2, ZlibStored(std::string("\x00\x10\x20", 3))); }, "damaged: the picture data ends after 3 of 6 bytes"},
      {"PNG unknown critical chunk", "a.png", [&] { return Png.substr(0, 33) + PngChunk("ABCD", "x") + Png.substr(33); }, "unsupported variant: the PNG chunk ABCD is required but unknown"},
      {"PNG named .jpg", "a.jpg", [&] { return Png; }, "holds a PNG picture, not a JPEG picture"},
      {"PNG named .bmp", "a.bmp", [&] { return Png; }, "holds a PNG picture, not a BMP picture"},
      // JPEG
      {"JPEG baseline", "a.jpg", [&] { return Jpeg; }, nullptr, 64, 48},
      {"JPEG progressive", "a.jpeg", [] { return TestJpeg(64, 48, true); }, nullptr, 64, 48},
      {"JPEG cut in its data", "a.jpg", [&] { return Cut(Jpeg, Jpeg.size() * 3 / 4); }, nullptr, 64, 48, "truncated: the picture data ends early; what it lacks shows grey or blurred"},
      {"JPEG cut in its headers", "a.jpg", [&] { return Cut(Jpeg, 30); }, "truncated: the file ends before the JPEG frame header"},
      {"JPEG bomb past the pixel cap", "a.jpg", [] { return JpegClaiming(65500, 65500, false); }, "too large: 65500 × 65500 pixels is over the limit of 268435456 pixels"},
      {"JPEG past what libjpeg reads", "a.jpg", [] { return JpegClaiming(65535, 1, false); }, "unsupported variant: a JPEG picture with a side of more than 65500 pixels"},
      {"JPEG progressive bomb, full chroma", "a.jpg", [] { return JpegClaiming(10000, 10000, true, true); }, "too large: decoding this picture of 10000 × 10000 pixels takes 573 MB beside its pixels, over the limit of 512 MB"},
      {"JPEG zero width", "a.jpg", [&] { return WithJpegSize(Jpeg, 0, 48); }, "the picture is empty (0 × 48 pixels)"},
      {"JPEG height after the data", "a.jpg", [&] { return WithJpegSize(Jpeg, 64, 0); }, "unsupported variant: a JPEG picture whose height follows its data"},
      {"JPEG lossless", "a.jpg", [&] { return WithJpegMarker(Jpeg, 0xC0, 0xC3); }, "unsupported variant: lossless JPEG"},
      // The last scan over and over is a progression libjpeg reads through
      // and warns of.
      {"JPEG progressive of 100 scans", "a.jpg", [] { return WithScans(TestJpeg(64, 48, true), 100); }, nullptr, 64, 48,
       "damaged: the picture data has errors; the parts they touch may look wrong"},
      {"JPEG progressive of 101 scans", "a.jpg", [] { return WithScans(TestJpeg(64, 48, true), 101); }, "unsupported variant: a JPEG file of more than 100 scans, more than any encoder writes"},
      {"JPEG progressive of 5000 scans", "a.jpg", [] { return WithScans(TestJpeg(64, 48, true), 5000); }, "unsupported variant: a JPEG file of more than 100 scans, more than any encoder writes"},
      {"JPEG grey of 5100 × 5000", "grey.jpg", [] { return TestGreyJpeg(5100, 5000); }, nullptr, 5100, 5000},
      {"JPEG named .gif", "a.gif", [&] { return Jpeg; }, "holds a JPEG picture, not a GIF picture"},
      // GIF
      {"GIF", "a.gif", [&] { return Gif; }, nullptr, 13, 7, nullptr, [](int X, int Y) { return TestGifColour(X, Y); }},
      {"GIF frame on a larger screen", "a.gif", [] { return TestGif(9, 7, {20, 12, true}); }, nullptr, 20, 12, nullptr,
       // The screen beyond the first frame is transparent, as browsers show it.
       [](int X, int Y) { return X < 9 && Y < 7 ? TestGifColour(X, Y) : 0u; }},
      {"GIF cut in its data", "a.gif", [&] { return Cut(Gif, Gif.size() - 40); }, nullptr, 13, 7, "truncated: the picture data ends early; the rest of the picture is left blank"},
      {"GIF bomb at the cap: a screen of 10000 × 10000, no data", "a.gif", [] { return TestGif(10000, 10000, {}).substr(0, 13 + 768 + 10) + std::string("\x08\x01\x00\x00;", 5); },
       nullptr, 10000, 10000, "damaged: the picture data is too short for the frame; the rest of the picture is left blank"},
      {"GIF bomb past the pixel cap", "a.gif", [] { return TestGif(1, 1, {60000, 60000, false}); }, "too large: 60000 × 60000 pixels is over the limit of 268435456 pixels"},
      {"GIF zero size", "a.gif", [] { return TestGif(0, 0); }, "the picture is empty (0 × 0 pixels)"},
      {"GIF whose data ends after 2% of the picture", "a.gif", [] { return TestGif(100, 100).substr(0, 13 + 768 + 10 + 1 + 256) + std::string("\0;", 2); },
       nullptr, 100, 100, "damaged: the picture data is too short for the frame; the rest of the picture is left blank"},
      {"GIF without a frame", "a.gif", [&] { return Gif.substr(0, 13 + 768) + ";"; }, "damaged: the GIF file holds no picture"},
      {"GIF cut in its header", "a.gif", [&] { return Cut(Gif, 10); }, "truncated: the file ends inside the GIF header"},
      // TIFF
      {"TIFF RGB", "a.tif", [&] { return Tiff; }, nullptr, 13, 7, nullptr, Exact},
      {"TIFF RGBA", "a.tiff", [] { return TestTiff(13, 7, 4, 8); }, nullptr, 13, 7, nullptr, Exact},
      {"TIFF 16-bit RGBA", "a.tif", [] { return TestTiff(13, 7, 4, 16); }, nullptr, 13, 7, nullptr, Exact},
      {"TIFF float RGBA", "a.tif", [] { return TestTiff(13, 7, 4, 32, true); }, nullptr, 13, 7, nullptr, Exact},
      {"TIFF bomb past the pixel cap", "a.tif", [] { return TiffHeaderOnly(60000, 60000); }, "too large: 60000 × 60000 pixels is over the limit of 268435456 pixels"},
      {"TIFF past the side cap", "a.tif", [] { return TiffHeaderOnly(70000, 1); }, "too large: 70000 × 1 pixels, a side may be at most 65535 pixels"},
      {"TIFF strip bomb over the decoding limit", "a.tif", [] { return TiffHeaderOnly(8000, 8000, 8000, 4, 32); }, "too large: decoding this picture of 8000 × 8000 pixels takes 977 MB beside its pixels, over the limit of 512 MB"},
      {"TIFF zero width", "a.tif", [] { return TiffHeaderOnly(0, 7); }, "the picture is empty (0 × 7 pixels)"},
      {"TIFF 64 bits a sample", "a.tif", [] { return TiffHeaderOnly(9, 7, 1, 3, 64); }, "unsupported variant: TIFF with 64 bits per sample"},
      // libtiff reads the strips that are whole; the one cut short is left
      // transparent.
      {"TIFF cut in its data", "a.tif", [&] { return Cut(Tiff, Tiff.size() - 50); }, nullptr, 13, 7,
       "truncated: the picture data ends early; what it lacks is left transparent"},
      {"TIFF width given twice: the first counts, as in libtiff", "a.tif", [&] { return WithTiffEntry(Tiff, 9, 256, 4, 10000); }, nullptr, 13, 7, nullptr, Exact},
      {"TIFF width as SSHORT", "a.tif", [&] { return WithTiffEntry(Tiff, 0, 256, 8, 13); }, nullptr, 13, 7, nullptr, Exact},
      {"TIFF height as SLONG", "a.tif", [&] { return WithTiffEntry(Tiff, 1, 257, 9, 7); }, nullptr, 13, 7, nullptr, Exact},
      {"TIFF negative width", "a.tif", [&] { return WithTiffEntry(Tiff, 0, 256, 8, 0xFFF3); }, "damaged: the TIFF field 256 holds a negative value"},
      {"TIFF palette without a colour map", "a.tif", [] { return WithTiffEntry(TestTiff(13, 7, 1, 8), 4, 262, 3, 3); }, "damaged: a palette TIFF without its colour map"},
      {"TIFF first directory inside the header", "a.tif", [&] { std::string T = Tiff; T[4] = 4; return T; }, "damaged: the TIFF header puts the first directory at byte 4, inside its own 8 bytes"},
      {"TIFF first directory past the end", "a.tif", [&] { std::string T = Tiff; T[6] = 1; return T; }, "truncated: the TIFF directory at byte 65544 is past the end of the 431-byte file"},
      {"TIFF cut in its directory", "a.tif", [&] { return Cut(Tiff, 40); }, "truncated: the file ends inside the TIFF directory"},
      // WebP
      {"WebP lossless", "a.webp", [&] { return Webp; }, nullptr, 13, 7, nullptr, Exact},
      {"WebP lossy", "a.webp", [] { return TestWebp(13, 7, false); }, nullptr, 13, 7},
      {"WebP cut short", "a.webp", [&] { return Cut(Webp, Webp.size() - 5); }, WebpCutShort.c_str()},
      {"WebP canvas past the pixel cap", "a.webp", [] { return WebpCanvasOnly(16777216, 16777216); }, "too large: 16777216 × 16777216 pixels is over the limit of 268435456 pixels"},
      {"WebP animation over the decoding limit", "a.webp", [] { return WebpCanvasOnly(10000, 10000, true); }, "too large: decoding this picture of 10000 × 10000 pixels takes 1145 MB beside its pixels, over the limit of 512 MB"},
      {"WebP canvas without a picture", "a.webp", [] { return WebpCanvasOnly(10000, 10000); }, "truncated: the WebP picture data ends early"},
      // Anything else
      {"link to /dev/zero named .xpm", "zero.xpm", nullptr, "cannot open: it is a device, not a regular file", 0, 0, nullptr, nullptr, TMade::LinkToZero},
      {"link to /dev/zero named .png", "zero.png", nullptr, "cannot open: it is a device, not a regular file", 0, 0, nullptr, nullptr, TMade::LinkToZero},
      {"FIFO named .png", "pipe.png", nullptr, "cannot open: it is a FIFO, not a regular file", 0, 0, nullptr, nullptr, TMade::Fifo},
      {"XPM", "a.xpm", [] { return std::string("/* XPM */\nstatic char* a[] = {\"1 1 1 1\", \"a c #000000\", \"a\"};\n"); }, "unsupported format: XPM pictures are not read, as their size cannot be checked before they are decoded"},
      {"MNG", "a.mng", [] { return std::string("\x8aMNG\r\n\x1a\n", 8); }, "unsupported format: MNG pictures are not read, as their size cannot be checked before they are decoded"},
      {"ICO", "a.ico", [] { return std::string("\0\0\1\0\1\0", 6); }, "unsupported format: ICO pictures are not read, as their size cannot be checked before they are decoded"},
      {"empty file", "a.png", [] { return std::string(); }, "the file is empty"},
      {"text named .gif", "a.gif", [] { return std::string("Dear reader, this is not a picture.\n"); }, "not a GIF file"},
      {"MNG named .png", "a.png", [] { return std::string("\x8aMNG\r\n\x1a\n\0\0\0\0", 12); }, "holds a MNG picture, not a PNG picture"},
  };

  // Taken after the shared pictures are built, so that their cost is not charged to the loads.
  const std::uint64_t Before = PeakResident();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Case);
    const QString Name = Dir.filePath(QString::fromUtf8(Case.FileName));
    const std::string Path = Name.toStdString();
    // Many cases share a name such as a.png. What the previous case left has to go first: symlink
    // and mkfifo fail on an existing path. The result is ignored because at a name's first use
    // there is nothing to remove.
    QFile::remove(Name);
    // A std::string may not be built from a null pointer, so null becomes the empty string, which
    // from here on means that the file should load.
    const std::string Refusal = Case.Refusal ? Case.Refusal : "";
    if (Case.Made == TMade::LinkToZero) {
      ASSERT_EQ(symlink("/dev/zero", Path.c_str()), 0);
    } else if (Case.Made == TMade::Fifo) {
      // Nothing opens the writing end, so a plain blocking open for reading would wait forever: a
      // loader that opened the pipe before checking its kind would hang the test rather than fail
      // it.
      ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
    } else {
      WriteFile(Path, Case.Bytes());
    }
    const QString Prefix = QDir::toNativeSeparators(Name) + QStringLiteral(": ");
    for (int Time = 0; Time < 2; ++Time) {
      // Starts as a small picture with content, not an empty one, so that a failed load that
      // clears or partly fills it is noticed. Error and Warning are new in each round, so a text
      // left from the first load cannot pass for the second's.
      TPixelBuffer Picture = TTestBmp(2, 2, 24).Expected();
      const TPixelBuffer Untouched = TTestBmp(2, 2, 24).Expected();
      QString Error, Warning;
      const bool Loaded = TPictureFile::Load(Name, Picture, Error, Warning);
      if (!Refusal.empty()) {
        EXPECT_FALSE(Loaded);
        EXPECT_EQ(Error.toStdString(), (Prefix + QString::fromStdString(Refusal)).toStdString());
        EXPECT_TRUE(Picture == Untouched) << "a failed load leaves the caller's picture alone";
        // Leaves the checks for loaded pictures out but goes on to the second load; the memory
        // check after this inner loop still runs for refused files.
        continue;
      }
      // An ASSERT ends the whole test, cases still to come included. It is used here and for the
      // size because the pixel loop below relies on both; mismatched texts and pixels use EXPECT
      // and let the run go on.
      ASSERT_TRUE(Loaded) << Error.toStdString();
      // Where the case names no warning, the text must be empty, so an unexpected warning fails
      // too.
      EXPECT_EQ(Warning.toStdString(), Case.Warning ? (Prefix + QString::fromUtf8(Case.Warning)).toStdString() : "");
      ASSERT_EQ(Picture.Width(), Case.Width);
      ASSERT_EQ(Picture.Height(), Case.Height);
      // Pixels are compared after the first load alone, as the largest picture here has 100
      // million of them. Lossy formats have no Colour and are checked by size.
      if (Case.Colour && Time == 0) {
        bool Same = true;
        for (int Y = 0; Y < Picture.Height() && Same; ++Y)
          for (int X = 0; X < Picture.Width() && Same; ++X) {
            // Same turns false at the first wrong pixel and stops both loops after it is reported,
            // so a wholly wrong picture gives one message and not millions.
            Same = Picture.Pixel(X, Y) == Case.Colour(X, Y);
            EXPECT_EQ(Picture.Pixel(X, Y), Case.Colour(X, Y)) << "pixel " << X << "," << Y;
          }
      }
    }
    // Resident memory under the sanitizers holds their shadow (and
    // AddressSanitizer's quarantine of freed blocks), so the bound is
    // checked only without them.
    if (!SKEWPAVE_SANITIZED) {
      // Since the peak never falls, this measures growth since the loop began: after one case goes
      // over the bound, the cases after it fail as well, and the first one reported is the one to
      // look at. The figure includes building the case's bytes. The std::min keeps the unsigned
      // subtraction from wrapping below zero.
      EXPECT_LT(PeakResident() - std::min(Before, PeakResident()), std::uint64_t{1} << 30) << "the load took over 1 GB";
    }
  }
}

}  // namespace
