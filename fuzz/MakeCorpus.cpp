// Writes the fuzzers' seed corpora: into BMPFOLDER a BMP file of every
// layout the loader reads and damaged variants of each; into OTHERFOLDER
// pictures of every other accepted format in their common variants (and
// damaged variants of those). With "bombs FOLDER" it writes instead the
// files whose peak memory scripts/picture-memory.sh measures: crafted
// bombs, and whole large pictures (about 2 GB in all).

#include <cstdio>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "tests/support/DeepPictures.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"

using namespace skewpave;

namespace {

// Writes four files for each entry of Files: the bytes whole, their first half, their first 30
// bytes, and a full-length copy with scattered bytes changed. Count is advanced for the caller, so
// calls that pass on the same Count give no number twice, and a Count started at 0 ends as the
// number of files written.
void Seeds(const std::string& Folder, const std::string& Prefix, const std::string& Extension,
           const std::vector<std::string>& Files, int& Count) {
  // The number is taken as the file is written, so variants follow their original: from 0, the
  // first entry's whole file is 0, its half 1, its 30 bytes 2 and its changed copy 3.
  auto Write = [&](const std::string& Bytes) {
    WriteFile(Folder + "/" + Prefix + "-" + std::to_string(Count++) + "." + Extension, Bytes);
  };
  for (const std::string& Bytes : Files) {
    Write(Bytes);
    Write(Bytes.substr(0, Bytes.size() / 2));
    // substr stops at the end of the string, so an entry of 30 bytes or fewer is written whole
    // here.
    Write(Bytes.substr(0, 30));
    std::string Flipped = Bytes;
    // Changes bytes 18, 29, 40 and so on. The signatures of these formats lie before byte 18 and
    // stay intact, so the damage reaches the code behind format recognition. An entry of 18 bytes
    // or fewer comes out unchanged.
    for (std::size_t I = 18; I < Flipped.size(); I += 11) Flipped[I] = static_cast<char>(Flipped[I] ^ 0x5A);
    Write(Flipped);
  }
}

// Writes each entry of List under its own name into Folder; the result is the program's exit
// status.
int Bombs(const std::string& Folder) {
  struct TBomb {
    const char* Name;
    std::string Bytes;
  };
  const TBomb List[] = {
      {"png-60000x60000.png", PngHeaderOnly(60000, 60000)},
      {"png-10000x10000-blank.png", BlankPng(10000, 10000, 8, 2)},
      {"png-7500x7500-16bit-rgba.png", BlankPng(7500, 7500, 16, 6)},
      {"png-10000x10000-16bit-rgba.png", BlankPng(10000, 10000, 16, 6)},
      {"gif-10000x10000-nodata.gif", TestGif(1, 1, {10000, 10000, false})},
      {"gif-10000x10000-restore.gif", TestGif(10000, 1, {10000, 10000, true})},
      {"jpeg-10000x10000-baseline.jpg", JpegClaiming(10000, 10000, false)},
      {"jpeg-10000x10000-progressive.jpg", JpegClaiming(10000, 10000, true)},
      {"jpeg-10000x10000-progressive-444.jpg", JpegClaiming(10000, 10000, true, true)},
      {"jpeg-65500x65500.jpg", JpegClaiming(65500, 65500, false)},
      {"tiff-10000x10000-onestrip.tif", TiffHeaderOnly(10000, 10000, 10000)},
      {"tiff-7500x7500-float.tif", TiffHeaderOnly(7500, 7500, 1, 4, 32)},
      {"tiff-60000x60000.tif", TiffHeaderOnly(60000, 60000)},
      {"webp-10000x10000-canvas.webp", WebpCanvasOnly(10000, 10000)},
      {"webp-10000x10000-animated.webp", WebpCanvasOnly(10000, 10000, true)},
      {"webp-16777216x16777216.webp", WebpCanvasOnly(16777216, 16777216)},
      {"webp-1024x1024-65536-code-groups.webp", WebpManyCodeGroups()},
      // Whole pictures, decoded to the end.
      {"tiff-10000x10000-rgb.tif", TestTiff(10000, 10000, 3, 8)},
      {"tiff-7500x7500-16bit-rgba.tif", TestTiff(7500, 7500, 4, 16)},
      {"tiff-5000x5000-float-rgba.tif", TestTiff(5000, 5000, 4, 32, true)},
      {"jpeg-6000x4000-progressive.jpg", TestJpeg(6000, 4000, true)},
      {"webp-8000x8000-lossy.webp", TestWebp(8000, 8000, false)},
      {"webp-3000x2000-lossless.webp", TestWebp(3000, 2000, true)},
      {"gif-4000x3000.gif", TestGif(4000, 3000)},
      // Decoded whole before their rows can go: rows out of order, and
      // rows to be turned.
      {"png-6000x4000-interlaced.png", TestPng(6000, 4000, {8, 6, true})},
      {"jpeg-6000x4000-turned.jpg", JpegWithOrientation(TestJpeg(6000, 4000), 6)},
      // Today's largest phone photos: 16320 x 12240, just under 200 Mpx.
      {"jpeg-16320x12240-photo.jpg", TestJpeg(16320, 12240)},
  };
  // All of List has been built by now, so the run needs memory for every file's bytes at once, not
  // just for the largest.
  for (const TBomb& Bomb : List) WriteFile(Folder + "/" + Bomb.Name, Bomb.Bytes);
  std::printf("%zu crafted files in %s\n", std::size(List), Folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The attribute and the platform name take effect while QGuiApplication is constructed, so both
  // must be set before App.
  QGuiApplication::setAttribute(Qt::AA_PluginApplication);
  // The offscreen platform needs no display, so the program also runs on a machine without one.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  // Both modes have argc == 3, so this test must come before the folders are read. A BMP folder
  // called bombs has to be given as ./bombs to be taken as a folder.
  if (argc == 3 && std::string(argv[1]) == "bombs") return Bombs(argv[2]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BMPFOLDER OTHERFOLDER | bombs FOLDER\n", argv[0]);
    return 2;
  }
  const std::string BmpFolder = argv[1], OtherFolder = argv[2];
  // Each of these 25 layouts goes through Seeds, which makes 100 files in BmpFolder.
  const TBmpLayout Layouts[] = {
      {40, 1}, {40, 4}, {40, 8}, {40, 16}, {40, 24}, {40, 32}, {40, 4, 2}, {40, 8, 1}, {40, 16, 3}, {40, 32, 3},
      {12, 1}, {12, 4}, {12, 8}, {12, 24}, {64, 8}, {64, 24}, {108, 24}, {108, 8}, {108, 32, 3, false, true},
      {124, 24}, {124, 4, 2}, {124, 8, 1}, {124, 32, 3, false, true}, {40, 24, 0, true}, {124, 32, 3, true, true},
  };
  std::vector<std::string> Bmps;
  // At 7 pixels a 24-bit row takes 21 bytes, which BMP pads to 24, so even such small seeds have
  // row padding.
  for (const TBmpLayout& Layout : Layouts) Bmps.push_back(TTestBmp(7, 5, Layout).Bytes());
  int BmpCount = 0;
  Seeds(BmpFolder, "seed", "bmp", Bmps, BmpCount);

  // Shared by all the calls for OtherFolder, so numbering runs on from format to format: the 12
  // PNG pictures take 0 to 47 and the first GIF file is gif-48.gif.
  int Count = 0;
  std::vector<std::string> Pngs;
  for (const TPngLayout& Layout : {TPngLayout{8, 6}, TPngLayout{8, 2}, TPngLayout{16, 6}, TPngLayout{16, 0},
                                   TPngLayout{8, 4}, TPngLayout{1, 3}, TPngLayout{4, 3}, TPngLayout{8, 3},
                                   TPngLayout{2, 0}, TPngLayout{8, 6, true}, TPngLayout{16, 2, true}})
    Pngs.push_back(TestPng(9, 7, Layout));
  // 16-bit grey and alpha whose samples differ in both bytes, turned by
  // its orientation.
  Pngs.push_back(DeepPng(9, 7, 4, 6));
  Seeds(OtherFolder, "png", "png", Pngs, Count);
  Seeds(OtherFolder, "gif", "gif",
        {TestGif(9, 7), TestGif(9, 7, {20, 12, false}), TestGif(9, 7, {20, 12, true}), TestGif(1, 1, {0, 0, false})},
        Count);
  Seeds(OtherFolder, "tiff", "tif",
        {TestTiff(9, 7, 3, 8), TestTiff(9, 7, 4, 8), TestTiff(9, 7, 1, 8), TestTiff(9, 7, 4, 16),
         TestTiff(9, 7, 3, 16), TestTiff(9, 7, 4, 32, true), TestTiff(9, 7, 1, 16), TiffHeaderOnly(9, 7, 2),
         DeepTiff(9, 7, 2, true)},
        Count);
  Seeds(OtherFolder, "jpeg", "jpg",
        {TestJpeg(9, 7), TestJpeg(17, 11, true), TestJpeg(9, 7, false, 30), JpegClaiming(40, 30, false),
         JpegClaiming(40, 30, true, true)},
        Count);
  Seeds(OtherFolder, "webp", "webp", {TestWebp(9, 7, true), TestWebp(9, 7, false), WebpCanvasOnly(9, 7)}, Count);
  // The counts include the damaged variants: Count ends at 132, four files for each of 33
  // pictures.
  std::printf("%d seed files in %s, %d in %s\n", BmpCount, BmpFolder.c_str(), Count, OtherFolder.c_str());
  return 0;
}
