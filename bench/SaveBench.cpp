// Saving a tile end to end (load the picture, render, write the file) for
// the largest entry of a 4000 x 3000 photo-like picture (35,874 x 3,011,
// 108 million pixels): the streaming writers against Qt's writers fed
// from a whole rendered tile, each pair in the same run, both against
// the literal extended precision steps, and against their floor (the
// picture loaded and the finished file's bytes written with write(2)):
// run it under taskset -c 0, 0-1, ... for the ratio on fewer cores. Files go to SKEWPAVE_BENCH_DIR,
// else /dev/shm (a tmpfs, so that the disk does not set the pace), else
// the temporary folder. After the runs it prints the ratios. The peak
// memory of `skewpave-cli render` is measured by scripts/save-memory.sh
// (a child spawned from here would be charged this process's memory).
// From a picture in memory, the same entry is saved at 8 bits a channel
// and at 16 (of a wide picture), each format's two rates in the same run.
// The web formats, which hold smaller tiles, are measured on the largest
// entry lossless WebP holds: WebP lossless and lossy and JPEG beside PNG,
// in the same run, with their files' sizes. The peak memory of a WebP
// save is measured by scripts/webp-memory.sh.
//
//   skewpave_save_bench [--benchmark_filter=bmp]

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "geometry/Cores.h"
#include "geometry/RenderTile.h"
#include "geometry/TileMap.h"
#include "geometry/TileRenderer.h"
#include "geometry/TileTypeList.h"
#include "picture/ImageView.h"
#include "picture/PictureFile.h"
#include "output/BmpEncoder.h"
#include "output/TileSaver.h"
#include "output/TileWriter.h"

using namespace skewpave;

namespace {

constexpr int PictureWidth = 4000, PictureHeight = 3000;

// Smooth gradients under fine noise and a scatter of flat discs: the mix
// of slow and busy areas that makes a photo's compressed size.
TPixelBuffer PhotoLike() {
  TPixelBuffer Picture(PictureWidth, PictureHeight);
  std::uint32_t Seed = 12345;
  const auto Noise = [&Seed] {
    Seed = Seed * 1664525u + 1013904223u;
    return static_cast<int>(Seed >> 28);
  };
  for (int Y = 0; Y < PictureHeight; ++Y)
    for (int X = 0; X < PictureWidth; ++X) {
      const int R = (X * 255 / PictureWidth + Noise()) & 0xFF;
      const int G = (Y * 255 / PictureHeight + Noise()) & 0xFF;
      const int B = ((X + Y) / 32 + Noise()) & 0xFF;
      Picture.SetPixel(X, Y, 0xFF000000u | static_cast<std::uint32_t>(R << 16 | G << 8 | B));
    }
  for (int Disc = 0; Disc < 120; ++Disc) {
    const int Cx = (Disc * 7919) % PictureWidth, Cy = (Disc * 104729) % PictureHeight, Radius = 40 + Disc % 150;
    const std::uint32_t Colour = 0xFF000000u | (static_cast<std::uint32_t>(Disc) * 2654435761u & 0xFFFFFF);
    for (int Y = std::max(0, Cy - Radius); Y < std::min(PictureHeight, Cy + Radius); ++Y)
      for (int X = std::max(0, Cx - Radius); X < std::min(PictureWidth, Cx + Radius); ++X)
        if ((X - Cx) * (X - Cx) + (Y - Cy) * (Y - Cy) < Radius * Radius) Picture.SetPixel(X, Y, Colour);
  }
  return Picture;
}

struct TSetup {
  QTemporaryDir Dir;
  QString PictureName;
  TTileType Entry;
  int Id = 0;

  TSetup() : Dir(QDir(Folder()).filePath(QStringLiteral("skewpave-bench-XXXXXX"))) {
    const TPixelBuffer Picture = PhotoLike();
    PictureName = Dir.filePath(QStringLiteral("photo.bmp"));
    QString Error;
    if (!TPictureFile::SaveTile(Picture, PictureName, Error)) {
      std::fprintf(stderr, "%s\n", Error.toLocal8Bit().constData());
      std::exit(1);
    }
    TTileTypeList List;
    List.MakeTileTypes(PictureWidth, PictureHeight);
    long long Largest = 0;
    for (const TTileTypeEntry& E : List.All())
      if (static_cast<long long>(E.Type.Width) * E.Type.Height > Largest) {
        Largest = static_cast<long long>(E.Type.Width) * E.Type.Height;
        Entry = E.Type;
        Id = std::stoi(E.IdText);
      }
  }

  static QString Folder() {
    if (const char* Chosen = std::getenv("SKEWPAVE_BENCH_DIR")) return QString::fromLocal8Bit(Chosen);
    if (access("/dev/shm", W_OK) == 0) return QStringLiteral("/dev/shm");
    return QDir::tempPath();
  }
  std::string Output(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)).toStdString(); }
  double Megapixels() const { return static_cast<double>(Entry.Width) * Entry.Height / 1e6; }
};

TSetup& Setup() {
  static TSetup Shared;
  return Shared;
}

std::map<std::string, double> Rates;  // Mpx/s of each run, for the ratios

// Wall-clock seconds since the benchmark's loop began, read after it.
struct TClock {
  std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
  double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count(); }
};

void Report(benchmark::State& State, const std::string& Name, double Megapixels, const TClock& Clock) {
  const double Total = static_cast<double>(State.iterations()) * Megapixels;
  State.SetItemsProcessed(static_cast<std::int64_t>(Total * 1e6));
  Rates[Name] = Total / Clock.Seconds();
  State.counters["Mpx/s"] = Rates[Name];
}

TPixelBuffer Loaded() {
  TPixelBuffer Picture;
  QString Error;
  if (!TPictureFile::Load(Setup().PictureName, Picture, Error)) std::abort();
  return Picture;
}

void Streamed(benchmark::State& State, const char* Name) {
  TSetup& S = Setup();
  const TClock Clock;
  for (auto _ : State) {
    const TPixelBuffer Picture = Loaded();
    if (auto Problem = TTileSaver::SaveRendered(S.Entry, Picture, S.Output(Name))) State.SkipWithError(Problem->c_str());
  }
  Report(State, std::string("streamed ") + Name, S.Megapixels(), Clock);
}

// What no writer can beat: loading the same picture, then writing the
// bytes of the finished file to the same folder with write(2), nothing
// rendered or encoded. The streamed writers' rate against it is how close
// they come to the machine's own limit; threads and cores say what the
// process may use (run it under taskset for fewer).
void Floor(benchmark::State& State, const char* Name) {
  TSetup& S = Setup();
  const std::string Made = S.Output(Name);
  {
    const TPixelBuffer Picture = Loaded();
    if (auto Problem = TTileSaver::SaveRendered(S.Entry, Picture, Made)) {
      State.SkipWithError(Problem->c_str());
      return;
    }
  }
  std::ifstream File(Made, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  const std::string Target = Made + ".floor";
  const TClock Clock;
  for (auto _ : State) {
    const TPixelBuffer Picture = Loaded();
    benchmark::DoNotOptimize(Picture.Bits());
    const int Fd = open(Target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t Done = 0;
    while (Fd >= 0 && Done < Bytes.size()) {
      const ssize_t Wrote = write(Fd, Bytes.data() + Done, Bytes.size() - Done);
      if (Wrote <= 0) break;
      Done += static_cast<std::size_t>(Wrote);
    }
    if (Fd < 0 || Done != Bytes.size() || close(Fd) != 0) State.SkipWithError("cannot write the floor's file");
  }
  unlink(Target.c_str());
  Report(State, std::string("floor ") + Name, S.Megapixels(), Clock);
  State.counters["threads"] = TCores::Usable();
#ifdef __linux__
  cpu_set_t Mask;
  CPU_ZERO(&Mask);
  if (sched_getaffinity(0, sizeof Mask, &Mask) == 0) State.counters["cores"] = CPU_COUNT(&Mask);
#endif
}

// The whole tile rendered on all cores, then handed to Qt's image writer
// through a save file: how tiles were written before they were streamed.
void QtWriter(benchmark::State& State, const char* Name) {
  TSetup& S = Setup();
  const TClock Clock;
  for (auto _ : State) {
    const TPixelBuffer Picture = Loaded();
    TPixelBuffer Tile;
    RenderTile(S.Entry, Picture, Tile);
    QImage View = ImageView(Tile);
    const bool Bmp = QString::fromUtf8(Name).endsWith(QStringLiteral(".bmp"));
    if (Bmp) View.reinterpretAsFormat(QImage::Format_RGB32);
    QSaveFile File(QString::fromStdString(S.Output(Name)));
    if (!File.open(QIODevice::WriteOnly) || !QImageWriter(&File, Bmp ? "bmp" : "png").write(View) || !File.commit())
      State.SkipWithError("Qt's writer failed");
  }
  Report(State, std::string("qt ") + Name, S.Megapixels(), Clock);
}

// The literal steps over every 64th column of the tile (they walk
// columns): their rate per pixel, the baseline of the others.
void Literal(benchmark::State& State) {
  TSetup& S = Setup();
  const TPixelBuffer Picture = Loaded();
  const TTileMap Map(S.Entry, PictureWidth, PictureHeight);
  std::uint64_t Sum = 0;
  double Pixels = 0;
  const TClock Clock;
  for (auto _ : State) {
    for (int X = 0; X < S.Entry.Width; X += 64)
      for (int Y = 0; Y < S.Entry.Height; ++Y) {
        int U = 0, V = 0;
        Map.PixelOf(X, Y, U, V);
        Sum += Picture.Pixel(U, V);
      }
    Pixels += static_cast<double>((S.Entry.Width + 63) / 64) * S.Entry.Height;
  }
  benchmark::DoNotOptimize(Sum);
  Report(State, "literal", Pixels / 1e6 / static_cast<double>(State.iterations()), Clock);
}

// Rendering alone on one thread, band by band as the writers ask for
// them: bands top to bottom (PNG), bottom to top, and every row on its
// own from the bottom up, to see whether the walking order matters; and
// the BMP encoder's smaller bands, bottom to top, to see what a band
// that stays in the cache saves.
void RenderOrder(benchmark::State& State, int Order) {
  TSetup& S = Setup();
  const TPixelBuffer Picture = Loaded();
  const TTileRenderer Renderer(S.Entry, Picture);
  // Order 3: the BMP encoder's bands, bottom to top, as one thread makes
  // them for the writer.
  const int Rows = Order == 3 ? TTileWriter::BandRows(S.Entry.Width, 1, TBmpEncoder(1, 1).MaxBandPixels())
                              : TTileWriter::BandRows(S.Entry.Width);
  std::vector<std::uint32_t> Band(static_cast<std::size_t>(Rows) * static_cast<std::size_t>(S.Entry.Width));
  const TClock Clock;
  for (auto _ : State) {
    if (Order == 2) {
      for (int Y = S.Entry.Height - 1; Y >= 0; --Y) Renderer.RenderRow(Y, Band.data());
      continue;
    }
    for (int K = 0; K * Rows < S.Entry.Height; ++K) {
      const int First = Order == 0 ? K * Rows : std::max(0, S.Entry.Height - (K + 1) * Rows);
      const int Last = Order == 0 ? std::min(S.Entry.Height, First + Rows) : S.Entry.Height - K * Rows;
      Renderer.RenderBand(First, Last - First, Band.data());
    }
  }
  benchmark::DoNotOptimize(Band.data());
  Report(State,
         Order == 0   ? "bands top-down"
         : Order == 1 ? "bands bottom-up"
         : Order == 2 ? "rows bottom-up"
                      : "bmp bands bottom-up",
         S.Megapixels(), Clock);
}

// The photo at 16 bits a channel: each channel's 8 bits as the high byte,
// a low byte of noise under it, as a 16-bit photo's low bits are.
const TPixelBuffer& WidePhoto() {
  static const TPixelBuffer Wide = [] {
    const TPixelBuffer Narrow = Loaded();
    TPixelBuffer Pixels(Narrow.Width(), Narrow.Height(), true);
    std::uint32_t Seed = 777;
    for (int Y = 0; Y < Narrow.Height(); ++Y)
      for (int X = 0; X < Narrow.Width(); ++X) {
        const std::uint64_t P = Narrow.Pixel(X, Y);
        std::uint64_t W = 0;
        for (int C = 0; C < 4; ++C) {
          Seed = Seed * 1664525u + 1013904223u;
          const std::uint64_t Low = C == 3 ? 0xFF : Seed >> 24;
          W |= ((P >> (8 * C) & 0xFF) << 8 | Low) << (16 * C);
        }
        Pixels.SetWidePixel(X, Y, W);
      }
    return Pixels;
  }();
  return Wide;
}

const TPixelBuffer& NarrowPhoto() {
  static const TPixelBuffer Narrow = Loaded();
  return Narrow;
}

// Rendered and written from a picture already in memory, at 8 bits a
// channel or (Wide) at 16: what a 16-bit tile costs beside an 8-bit one of
// the same entry and the same high bytes.
void FromMemory(benchmark::State& State, const char* Name, bool Wide) {
  TSetup& S = Setup();
  const TPixelBuffer& Picture = Wide ? WidePhoto() : NarrowPhoto();
  const TClock Clock;
  for (auto _ : State)
    if (auto Problem = TTileSaver::SaveRendered(S.Entry, Picture, S.Output(Name)))
      State.SkipWithError(Problem->c_str());
  Report(State, std::string(Wide ? "16-bit " : "8-bit ") + Name, S.Megapixels(), Clock);
}

// The largest entry that lossless WebP holds (within its sides and the
// memory its encode may take).
const TTileType& WebEntry() {
  static const TTileType Entry = [] {
    TTileTypeList List;
    List.MakeTileTypes(PictureWidth, PictureHeight);
    TTileType Best{};
    for (const TTileTypeEntry& E : List.All())
      if (!TTileSaver::SizeProblem(E.Type.Width, E.Type.Height, TTileFormat::Webp) &&
          static_cast<long long>(E.Type.Width) * E.Type.Height > static_cast<long long>(Best.Width) * Best.Height)
        Best = E.Type;
    return Best;
  }();
  return Entry;
}

std::map<std::string, double> WebSizes;  // bytes of each web format's file

// The web entry from the picture in memory into Name, as Encoding asks.
void Web(benchmark::State& State, const char* Name, std::optional<int> Quality) {
  TSetup& S = Setup();
  const TTileType& Entry = WebEntry();
  const TPixelBuffer& Picture = NarrowPhoto();
  const std::string Output = S.Output(Name);
  const TClock Clock;
  for (auto _ : State)
    if (auto Problem = TTileSaver::SaveRendered(Entry, Picture, Output, {}, TMapKind::Literal, std::nullopt, {},
                                                {Quality, std::nullopt}))
      State.SkipWithError(Problem->c_str());
  struct stat Info {};
  WebSizes[Name] = stat(Output.c_str(), &Info) == 0 ? static_cast<double>(Info.st_size) : 0.0;
  Report(State, std::string("web ") + Name, static_cast<double>(Entry.Width) * Entry.Height / 1e6, Clock);
}

}  // namespace

BENCHMARK_CAPTURE(Web, png, "web.png", std::nullopt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Web, webp_lossless, "web.webp", std::nullopt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(Web, webp_lossy_80, "web-80.webp", 80)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(Web, jpeg_92, "web-92.jpg", 92)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Web, jpeg_75, "web-75.jpg", 75)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Streamed, bmp, "tile.bmp")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Floor, bmp, "tile.bmp")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Floor, png, "tile.png")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(QtWriter, bmp, "qt-tile.bmp")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(Streamed, png, "tile.png")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Streamed, tiff, "tile.tif")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Floor, tiff, "tile.tif")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(QtWriter, png, "qt-tile.png")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(RenderOrder, bands_top_down, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(RenderOrder, bands_bottom_up, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(RenderOrder, rows_bottom_up, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(RenderOrder, bmp_bands_bottom_up, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Literal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(FromMemory, png_8, "mem.png", false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK_CAPTURE(FromMemory, png_16, "mem.png", true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK_CAPTURE(FromMemory, tiff_8, "mem.tif", false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK_CAPTURE(FromMemory, tiff_16, "mem.tif", true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK_CAPTURE(FromMemory, bmp_8, "mem.bmp", false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK_CAPTURE(FromMemory, bmp_16, "mem.bmp", true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// The eight variants of the largest entry's group (the same Mag and Lap,
// tall and wide, turned both ways), each rendered into a BMP file by the
// command-line tool as users run it, best of the iterations: their rates,
// the slowest over the fastest, and the slowest over the literal steps
// (measured above).
void EightVariants(benchmark::State& State) {
  TSetup& S = Setup();
  TTileTypeList List;
  List.MakeTileTypes(PictureWidth, PictureHeight);
  std::vector<const TTileTypeEntry*> Group;
  for (const TTileTypeEntry& E : List.All())
    if (E.Type.Mag == S.Entry.Mag && E.Type.Lap == S.Entry.Lap) Group.push_back(&E);
  const std::string Picture = S.PictureName.toStdString(), Name = S.Output("variant.bmp");
  std::vector<double> Best(Group.size(), 1e30);
  for (auto _ : State)
    for (std::size_t I = 0; I < Group.size(); ++I) {
      std::vector<const char*> Args = {SKEWPAVE_CLI,         "render", Picture.c_str(), "--id", Group[I]->IdText.c_str(),
                                       "-o",                 Name.c_str(), nullptr};
      const auto Start = std::chrono::steady_clock::now();
      pid_t Child = 0;
      int Status = 0;
      if (posix_spawn(&Child, SKEWPAVE_CLI, nullptr, nullptr, const_cast<char* const*>(Args.data()), environ) != 0 ||
          waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
        State.SkipWithError("skewpave-cli render failed");
        return;
      }
      Best[I] = std::min(Best[I], std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    }
  double Slowest = 1e30, Fastest = 0;
  std::printf("\n%4s %6s %15s %8s\n", "id", "angle", "size", "Mpx/s");
  for (std::size_t I = 0; I < Group.size(); ++I) {
    const TTileType& T = Group[I]->Type;
    const double Rate = static_cast<double>(T.Width) * T.Height / 1e6 / Best[I];
    Slowest = std::min(Slowest, Rate);
    Fastest = std::max(Fastest, Rate);
    std::printf("%4s %6s %7d x %-5d %8.1f\n", Group[I]->IdText.c_str(), Group[I]->AngleCaption.c_str(), T.Width,
                T.Height, Rate);
  }
  std::printf("slowest / fastest %.2f", Slowest / Fastest);
  if (Rates.count("literal") && Rates["literal"] > 0) std::printf(", slowest / literal steps %.0f", Slowest / Rates["literal"]);
  std::printf("\n\n");
  State.counters["slowest Mpx/s"] = Slowest;
  State.counters["slowest/fastest"] = Slowest / Fastest;
}
BENCHMARK(EightVariants)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

// The seamless map against the literal one, end to end (render and write
// a BMP file) for each of the eight variants of the largest entry's
// group, the two maps alternated and the best of the iterations kept:
// the seamless rate over the literal one per variant, and the least.
void SeamlessAgainstLiteral(benchmark::State& State) {
  TSetup& S = Setup();
  TTileTypeList List;
  List.MakeTileTypes(PictureWidth, PictureHeight);
  std::vector<TTileType> Group;
  for (const TTileTypeEntry& E : List.All())
    if (E.Type.Mag == S.Entry.Mag && E.Type.Lap == S.Entry.Lap) Group.push_back(E.Type);
  const TPixelBuffer Picture = Loaded();
  const std::string Name = S.Output("map.bmp");
  std::vector<double> Best[2] = {std::vector<double>(Group.size(), 1e30), std::vector<double>(Group.size(), 1e30)};
  for (auto _ : State)
    for (std::size_t I = 0; I < Group.size(); ++I)
      for (int Map = 0; Map < 2; ++Map) {
        const auto Start = std::chrono::steady_clock::now();
        if (auto Problem = TTileSaver::SaveRendered(Group[I], Picture, Name, {},
                                                    Map == 0 ? TMapKind::Literal : TMapKind::Seamless)) {
          State.SkipWithError(Problem->c_str());
          return;
        }
        Best[Map][I] =
            std::min(Best[Map][I], std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
      }
  double Least = 1e30;
  std::printf("\n%4s %6s %15s %9s %9s %6s\n", "type", "angle", "size", "literal", "seamless", "ratio");
  for (std::size_t I = 0; I < Group.size(); ++I) {
    const TTileType& T = Group[I];
    const double Mpx = static_cast<double>(T.Width) * T.Height / 1e6;
    const double Ratio = Best[0][I] / Best[1][I];
    Least = std::min(Least, Ratio);
    std::printf("%4d %6s %7d x %-5d %9.1f %9.1f %6.3f\n", T.TypeNo, AngleCaption(T.Angle).c_str(), T.Width, T.Height,
                Mpx / Best[0][I], Mpx / Best[1][I], Ratio);
  }
  std::printf("seamless / literal, least of the eight: %.3f\n\n", Least);
  State.counters["least seamless/literal"] = Least;
}
BENCHMARK(SeamlessAgainstLiteral)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const TSetup& S = Setup();
  std::printf("\nentry %d, %d x %d (%.1f Mpx)\n", S.Id, S.Entry.Width, S.Entry.Height, S.Megapixels());
  const auto Ratio = [](const char* Name, const std::string& Over, const std::string& Under) {
    if (Rates.count(Over) && Rates.count(Under) && Rates[Under] > 0)
      std::printf("%-40s %8.3g x  (%.1f / %.1f Mpx/s)\n", Name, Rates[Over] / Rates[Under], Rates[Over], Rates[Under]);
  };
  Ratio("BMP streamed / its floor", "streamed tile.bmp", "floor tile.bmp");
  Ratio("PNG streamed / its floor", "streamed tile.png", "floor tile.png");
  Ratio("TIFF streamed / its floor", "streamed tile.tif", "floor tile.tif");
  Ratio("PNG 16-bit / 8-bit, from memory", "16-bit mem.png", "8-bit mem.png");
  Ratio("TIFF 16-bit / 8-bit, from memory", "16-bit mem.tif", "8-bit mem.tif");
  Ratio("BMP of 16-bit / of 8-bit, from memory", "16-bit mem.bmp", "8-bit mem.bmp");
  Ratio("TIFF streamed / PNG streamed", "streamed tile.tif", "streamed tile.png");
  Ratio("BMP streamed / Qt's BMP writer", "streamed tile.bmp", "qt qt-tile.bmp");
  Ratio("BMP streamed / literal steps", "streamed tile.bmp", "literal");
  Ratio("PNG streamed / Qt's PNG writer", "streamed tile.png", "qt qt-tile.png");
  Ratio("PNG streamed / literal steps", "streamed tile.png", "literal");
  Ratio("render bands bottom-up / top-down", "bands bottom-up", "bands top-down");
  Ratio("render rows bottom-up / bands top-down", "rows bottom-up", "bands top-down");
  Ratio("render BMP's bands / bands bottom-up", "bmp bands bottom-up", "bands bottom-up");
  const std::string Bmp = S.Output("tile.bmp"), Png = S.Output("tile.png"), QtPng = S.Output("qt-tile.png");
  const auto Size = [](const std::string& Name) {
    struct stat Info {};
    return stat(Name.c_str(), &Info) == 0 ? static_cast<double>(Info.st_size) : 0.0;
  };
  if (Size(QtPng) > 0) std::printf("PNG size: %.1f%% of Qt's default writer's\n", 100 * Size(Png) / Size(QtPng));
  const std::string Tiff = S.Output("tile.tif");
  if (Size(Tiff) > 0 && Size(Png) > 0) std::printf("TIFF size: %.1f%% of the PNG's\n", 100 * Size(Tiff) / Size(Png));

  const TTileType& Web = WebEntry();
  std::printf("\nweb entry %d x %d (%.1f Mpx)\n", Web.Width, Web.Height,
              static_cast<double>(Web.Width) * Web.Height / 1e6);
  for (const char* Name : {"web.webp", "web-80.webp", "web-92.jpg", "web-75.jpg"}) {
    Ratio((std::string(Name) + " / PNG, rate").c_str(), std::string("web ") + Name, "web web.png");
    if (WebSizes[Name] > 0 && WebSizes["web.png"] > 0)
      std::printf("%-40s %8.1f %%\n", (std::string(Name) + " / PNG, size").c_str(),
                  100 * WebSizes[Name] / WebSizes["web.png"]);
  }
  return 0;
}
