// Speed and size of PNG tile encoding: every deflater, level and filter
// TPngEncoder offers, on one thread, against Qt's default PNG writer on the
// same pixels (timed once); then the default settings end to end (bands
// encoded on worker threads while the calling thread joins them in file
// order). One-thread speeds count the thread's processor time, the best of
// three rounds over all settings; "x zlib1" is the ratio to zlib level 1
// with the "sub" filter, the first row, measured in the same rounds. End
// to end speeds are wall-clock time, so they need an otherwise idle
// machine. The pictures are drawn here: a 4000 x 3000 photo-like picture
// (gradients, shapes, textures, sensor noise) and a tile of about 12
// megapixels rendered from it, each opaque and with an alpha fade. Run by
// hand from a Release build:
//
//   skewpave_png_bench [--quick]     (--quick: the opaque photo only)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <time.h>
#endif

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>

#include "geometry/PixelBuffer.h"
#include "geometry/RenderTile.h"
#include "geometry/TileTypeList.h"
#include "output/PngEncoder.h"
#include "output/TileWriter.h"

using namespace skewpave;

namespace {

using TSettings = TPngEncoder::TSettings;
using TClock = std::chrono::steady_clock;

std::uint32_t Hash(std::uint32_t X, std::uint32_t Y, std::uint32_t Seed) {
  std::uint32_t H = X * 0x9E3779B1u ^ Y * 0x85EBCA77u ^ Seed * 0xC2B2AE3Du;
  H ^= H >> 15;
  H *= 0x2C1B3C6Du;
  H ^= H >> 12;
  H *= 0x297A2D39u;
  H ^= H >> 15;
  return H;
}

double Unit(std::uint32_t H) { return static_cast<double>(H >> 8) / 16777216.0; }

// Smooth noise in [0, 1): hashed lattice values, smoothstep-interpolated.
double ValueNoise(double X, double Y, std::uint32_t Seed) {
  const double FX = std::floor(X), FY = std::floor(Y);
  const auto IX = static_cast<std::uint32_t>(static_cast<std::int64_t>(FX));
  const auto IY = static_cast<std::uint32_t>(static_cast<std::int64_t>(FY));
  double TX = X - FX, TY = Y - FY;
  TX = TX * TX * (3 - 2 * TX);
  TY = TY * TY * (3 - 2 * TY);
  const double Top = Unit(Hash(IX, IY, Seed)) * (1 - TX) + Unit(Hash(IX + 1, IY, Seed)) * TX;
  const double Bottom = Unit(Hash(IX, IY + 1, Seed)) * (1 - TX) + Unit(Hash(IX + 1, IY + 1, Seed)) * TX;
  return Top * (1 - TY) + Bottom * TY;
}

double Fractal(double X, double Y, double Scale, int Octaves, std::uint32_t Seed) {
  double Sum = 0, Weight = 0.5, Total = 0;
  for (int I = 0; I < Octaves; ++I) {
    Sum += Weight * ValueNoise(X / Scale, Y / Scale, Seed + static_cast<std::uint32_t>(I));
    Total += Weight;
    Scale /= 2;
    Weight /= 2;
  }
  return Sum / Total;
}

std::uint32_t Channel(double Value) { return static_cast<std::uint32_t>(std::clamp(std::lround(Value), 0L, 255L)); }

// Sky with clouds over a wavy horizon, textured ground, a sun, a shaded
// ball and a few windowed blocks, all under per-channel sensor noise.
TPixelBuffer DrawPhoto(int Width, int Height) {
  TPixelBuffer Photo(Width, Height);
  const double W = Width, H = Height;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const double U = X / W, V = Y / H;
      double R, G, B;
      const double Horizon = 0.55 + 0.04 * std::sin(U * 9) + 0.05 * (Fractal(X, 0, 400, 4, 7) - 0.5);
      if (V < Horizon) {
        R = 80 + 110 * V;
        G = 130 + 90 * V;
        B = 235 - 40 * V;
        const double Cloud = std::clamp((Fractal(X, Y * 2.5, 700, 6, 11) - 0.5) * 3, 0.0, 1.0);
        R += (245 - R) * Cloud;
        G += (245 - G) * Cloud;
        B += (250 - B) * Cloud;
        const double Sun = std::hypot(U - 0.78, (V - 0.18) * H / W) / 0.05;
        const double Glow = Sun < 1 ? 1 : std::exp(-(Sun - 1) * 1.5);
        R += (255 - R) * Glow;
        G += (240 - G) * Glow;
        B += (200 - B) * Glow;
      } else {
        const double Depth = (V - Horizon) / (1 - Horizon);
        const double Texture = Fractal(X, Y, 90 - 60 * Depth, 5, 23);
        const double Grass = Fractal(X, Y, 4 + 6 * Depth, 2, 31);
        R = 60 + 70 * Texture + 30 * Grass + 20 * Depth;
        G = 90 + 80 * Texture + 35 * Grass - 10 * Depth;
        B = 30 + 35 * Texture + 10 * Grass;
      }
      for (int Block = 0; Block < 4; ++Block) {
        const double Left = 0.05 + 0.09 * Block, Right = Left + 0.07, Top = 0.30 + 0.06 * (Block % 3);
        if (U < Left || U >= Right || V < Top || V >= 0.62) continue;
        const bool Window = (X / 23) % 3 != 0 && (Y / 31) % 3 != 0;
        const double Shade = 120 + 30 * Block + 20 * (U - Left) / 0.07;
        R = Window ? 200 - 60 * Fractal(X, Y, 30, 2, 41) : Shade;
        G = Window ? 210 - 60 * Fractal(X, Y, 30, 2, 43) : Shade - 10;
        B = Window ? 160 : Shade - 25;
      }
      const double BallX = (U - 0.3) * W / H, BallY = V - 0.78, Ball = std::hypot(BallX, BallY) / 0.09;
      if (Ball < 1) {
        const double Light = std::clamp(0.35 + 0.65 * (-BallX - BallY) / 0.09 * 0.7 + std::sqrt(1 - Ball * Ball) * 0.5,
                                        0.1, 1.2);
        R = 210 * Light;
        G = 40 * Light;
        B = 50 * Light;
      }
      const std::uint32_t N = Hash(static_cast<std::uint32_t>(X), static_cast<std::uint32_t>(Y), 99);
      const auto Noise = [N](int Shift) { return ((N >> Shift & 7) + (N >> (Shift + 3) & 7) - 7.0) * 0.6; };
      Photo.SetPixel(X, Y, 0xFF000000u | Channel(R + Noise(0)) << 16 | Channel(G + Noise(8)) << 8 | Channel(B + Noise(16)));
    }
  return Photo;
}

TPixelBuffer RenderTileOf(const TPixelBuffer& Photo, std::int64_t NearPixels) {
  TTileTypeList List;
  List.MakeTileTypes(Photo.Width(), Photo.Height());
  int Best = 0;
  const auto Distance = [&](int Id) {
    return std::llabs(static_cast<std::int64_t>(List[Id].Type.Width) * List[Id].Type.Height - NearPixels);
  };
  for (int Id = 1; Id < List.Count(); ++Id)
    if (Distance(Id) < Distance(Best)) Best = Id;
  TPixelBuffer Tile;
  RenderTile(List[Best].Type, Photo, Tile);
  return Tile;
}

// Some translucency, as a tile of a picture with alpha has: a soft
// diagonal fade of alpha over the left half.
TPixelBuffer WithAlpha(const TPixelBuffer& Opaque) {
  TPixelBuffer Result(Opaque.Width(), Opaque.Height());
  for (int Y = 0; Y < Opaque.Height(); ++Y)
    for (int X = 0; X < Opaque.Width(); ++X) {
      const double Fade = std::clamp((X + Y * 0.5) / (Opaque.Width() * 0.5), 0.0, 1.0);
      Result.SetPixel(X, Y, (Opaque.Pixel(X, Y) & 0xFFFFFFu) | Channel(255 * Fade) << 24);
    }
  return Result;
}

double Seconds(TClock::time_point Start) { return std::chrono::duration<double>(TClock::now() - Start).count(); }

// The calling thread's processor time where the system keeps it, so that
// one-thread speeds hold on a machine busy with other work.
double ThreadSeconds() {
#if defined(__unix__)
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
#else
  return std::chrono::duration<double>(TClock::now().time_since_epoch()).count();
#endif
}

std::size_t QtDefaultSize(const TPixelBuffer& Pixels, bool Alpha, double& Time) {
  const QImage Image(reinterpret_cast<const uchar*>(Pixels.Bits()), Pixels.Width(), Pixels.Height(),
                     static_cast<qsizetype>(Pixels.Width()) * 4, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  const double Start = ThreadSeconds();
  QImageWriter Writer(&Buffer, "png");
  if (!Writer.write(Image)) std::fprintf(stderr, "Qt could not write the PNG\n");
  Time = ThreadSeconds() - Start;
  return static_cast<std::size_t>(Bytes.size());
}

// Every band on the calling thread, then joined; returns the processor
// seconds the bands took and sets Size.
double EncodeOnOneThread(const TPixelBuffer& Pixels, bool Alpha, const TSettings& Settings, std::size_t& Size,
                         int Rows = 0) {
  TPngEncoder Encoder(Pixels.Width(), Pixels.Height(), Alpha, Settings);
  if (Rows <= 0) Rows = TTileWriter::BandRows(Pixels.Width());
  std::vector<TEncodedBand> Bands(static_cast<std::size_t>((Pixels.Height() + Rows - 1) / Rows));
  const double Start = ThreadSeconds();
  for (std::size_t I = 0; I < Bands.size(); ++I) {
    const int First = static_cast<int>(I) * Rows;
    Encoder.EncodeBand(First, std::min(Rows, Pixels.Height() - First), Pixels.Row(First), I + 1 == Bands.size(),
                       Bands[I]);
  }
  const double Time = ThreadSeconds() - Start;
  std::string File = Encoder.Head();
  for (const TEncodedBand& Band : Bands) Encoder.AppendBand(Band, File);
  File += Encoder.Tail();
  Size = File.size();
  return Time;
}

// Threads workers take bands in turn while the calling thread joins them
// in file order as they become ready: the shape of a tile being written.
double EncodeEndToEnd(const TPixelBuffer& Pixels, bool Alpha, int Threads, int Runs, double& JoinSeconds) {
  double Best = 1e30;
  for (int Run = 0; Run < Runs; ++Run) {
    TPngEncoder Encoder(Pixels.Width(), Pixels.Height(), Alpha);
    const int Rows = TTileWriter::BandRows(Pixels.Width());
    const std::size_t Count = static_cast<std::size_t>((Pixels.Height() + Rows - 1) / Rows);
    std::vector<TEncodedBand> Bands(Count);
    std::vector<std::atomic<bool>> Ready(Count);
    std::atomic<std::size_t> Next{0};
    std::string File;
    File.reserve(Pixels.PixelCount() * 4);
    const TClock::time_point Start = TClock::now();
    {
      std::vector<std::jthread> Workers;
      for (int T = 0; T < Threads; ++T)
        Workers.emplace_back([&] {
          for (std::size_t I; (I = Next++) < Count;) {
            const int First = static_cast<int>(I) * Rows;
            Encoder.EncodeBand(First, std::min(Rows, Pixels.Height() - First), Pixels.Row(First), I + 1 == Count,
                               Bands[I]);
            Ready[I] = true;
            Ready[I].notify_one();
          }
        });
      File = Encoder.Head();
      double Join = 0;
      for (std::size_t I = 0; I < Count; ++I) {
        Ready[I].wait(false);
        const TClock::time_point JoinStart = TClock::now();
        Encoder.AppendBand(Bands[I], File);
        Bands[I] = {};
        Join += Seconds(JoinStart);
      }
      File += Encoder.Tail();
      JoinSeconds = Join;
    }
    Best = std::min(Best, Seconds(Start));
  }
  return Best;
}

std::string Describe(const TSettings& Settings) {
  const char* Filters[] = {"sub", "up", "average"};
  return std::string(Settings.Deflater == TSettings::TDeflater::Isal ? "isa-l" : "zlib ") + " " +
         std::to_string(Settings.Level) + " " + Filters[static_cast<int>(Settings.Filter)];
}

constexpr int Rounds = 3;

void Measure(const char* Subject, const TPixelBuffer& Pixels, bool Alpha) {
  const double Mpx = static_cast<double>(Pixels.PixelCount()) / 1e6;
  double QtTime = 0;
  const std::size_t QtSize = QtDefaultSize(Pixels, Alpha, QtTime);
  std::printf("\n%s, %d x %d, %s: Qt default writer %zu bytes, %.1f Mpx/s\n", Subject, Pixels.Width(),
              Pixels.Height(), Alpha ? "RGBA" : "RGB", QtSize, Mpx / QtTime);
  std::printf("  deflater lvl filter    Mpx/s/thread  x zlib1      bytes  vs Qt\n");

  std::vector<TSettings> All;
  for (const TSettings::TFilter Filter : {TSettings::TFilter::Sub, TSettings::TFilter::Up, TSettings::TFilter::Average}) {
    for (const int Level : {1, 2, 3, 4, 5, 6})
      if (Level <= 3 || Level == 6 || Filter == TSettings::TFilter::Average)
        All.push_back({TSettings::TDeflater::Zlib, Level, Filter});
    if (TPngEncoder::HasIsal())
      for (const int Level : {0, 1, 2, 3}) All.push_back({TSettings::TDeflater::Isal, Level, Filter});
  }
  // Rounds over every setting, so that a busy spell of the machine slows
  // all of them alike rather than a few.
  std::vector<double> Best(All.size(), 1e30);
  std::vector<std::size_t> Size(All.size());
  for (int Round = 0; Round < Rounds; ++Round)
    for (std::size_t I = 0; I < All.size(); ++I)
      Best[I] = std::min(Best[I], EncodeOnOneThread(Pixels, Alpha, All[I], Size[I]));
  for (std::size_t I = 0; I < All.size(); ++I)
    std::printf("  %-21s %10.1f %8.2f %10zu %+6.1f%%\n", Describe(All[I]).c_str(), Mpx / Best[I], Best[0] / Best[I],
                Size[I], 100.0 * (static_cast<double>(Size[I]) / static_cast<double>(QtSize) - 1));
  const TSettings Defaults = TPngEncoder::Defaults();
  // The default settings on bands as short as the tile writer cuts them
  // for more threads (the more threads, the fewer rows a band): what each
  // band's own start costs, on one thread.
  const int Counts[] = {1, 2, 4, 8, 15, 32};
  std::vector<double> BandBest(std::size(Counts), 1e30);
  std::vector<std::size_t> BandSize(std::size(Counts));
  for (int Round = 0; Round < Rounds; ++Round)
    for (std::size_t I = 0; I < std::size(Counts); ++I)
      BandBest[I] = std::min(BandBest[I], EncodeOnOneThread(Pixels, Alpha, Defaults, BandSize[I],
                                                            TTileWriter::BandRows(Pixels.Width(), Counts[I])));
  for (std::size_t I = 0; I < std::size(Counts); ++I)
    std::printf("  default, bands of %d rows (as for %d threads): %.1f Mpx/s/thread, %zu bytes\n",
                TTileWriter::BandRows(Pixels.Width(), Counts[I]), Counts[I], Mpx / BandBest[I], BandSize[I]);
  for (int Threads = 1; Threads <= std::max(2, static_cast<int>(std::thread::hardware_concurrency())); ++Threads) {
    double Join = 0;
    const double Time = EncodeEndToEnd(Pixels, Alpha, Threads, Rounds, Join);
    std::printf("  default (%s) end to end on %d worker thread(s): %.1f Mpx/s (joining bands: %.0f ms)\n",
                Describe(Defaults).c_str(), Threads, Mpx / Time, Join * 1000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  const bool Quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const TPixelBuffer Photo = DrawPhoto(4000, 3000);
  Measure("photo", Photo, false);
  if (Quick) return 0;
  Measure("photo", WithAlpha(Photo), true);
  const TPixelBuffer Tile = RenderTileOf(Photo, 12000000);
  Measure("tile of the photo", Tile, false);
  Measure("tile of the photo", WithAlpha(Tile), true);
  return 0;
}
