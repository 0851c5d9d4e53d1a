// One load of a picture file through the decoder process against the same
// decode in this process, for a photo-sized JPEG (12 Mpx) and a small PNG
// (100 x 60): the process's cost per load is the difference of the two.
// The 12 Mpx JPEG comes twice: the tests' fine pattern (a 10 MB file) and
// a photo-like picture (about 4 MB); the photo comes a third time turned
// a quarter by its EXIF orientation, as phones store upright photos. A
// 12 Mpx interlaced PNG and a 12 Mpx lossy WebP are decoded whole before
// their rows can go, and a 12 Mpx 16-bit PNG is loaded kept at 16 bits a
// channel and rounded to 8.
// --transport=shared or --transport=stream chooses how pixels come back
// (by default as the system suits).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <string>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QFile>
#include <QTemporaryDir>

#include "decoder/DecoderProcess.h"
#include "picture/PictureFile.h"
#include "tests/support/DeepPictures.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"

using namespace skewpave;

namespace {

// Smooth shades with a little grain, as a photo has: its JPEG is the size
// of a camera's (about 4 MB at 12 Mpx), where the test pattern's fine
// detail makes one of 10 MB, slower to decode.
std::string PhotoLikeJpeg(int Width, int Height) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  std::uint32_t Seed = 1;
  for (int Y = 0; Y < Height; ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Image.scanLine(Y));
    for (int X = 0; X < Width; ++X) {
      Seed = Seed * 1664525u + 1013904223u;
      const int Grain = static_cast<int>(Seed >> 29) - 4;
      const double U = X / 700.0, V = Y / 500.0;
      const auto Shade = [Grain](double Value) { return std::clamp(static_cast<int>(127.5 + 100 * Value) + Grain, 0, 255); };
      Row[X] = qRgb(Shade(std::sin(U) * std::cos(V)), Shade(std::sin(U + V * 0.7)), Shade(std::cos(U * 0.6 - V)));
    }
  }
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  QImageWriter Writer(&Buffer, "jpeg");
  Writer.setQuality(90);
  if (!Writer.write(Image)) std::abort();
  return Bytes.toStdString();
}

struct TFiles {
  QTemporaryDir Dir;
  QString Jpeg, Photo, TurnedPhoto, Png, Interlaced, Webp, Deep;
  TFiles() {
    Jpeg = Dir.filePath(QStringLiteral("pattern.jpg"));
    Photo = Dir.filePath(QStringLiteral("photo.jpg"));
    TurnedPhoto = Dir.filePath(QStringLiteral("turned.jpg"));
    Png = Dir.filePath(QStringLiteral("small.png"));
    Interlaced = Dir.filePath(QStringLiteral("interlaced.png"));
    Webp = Dir.filePath(QStringLiteral("lossy.webp"));
    Deep = Dir.filePath(QStringLiteral("deep.png"));
    WriteFile(Jpeg.toStdString(), TestJpeg(4000, 3000, false));
    const std::string PhotoBytes = PhotoLikeJpeg(4000, 3000);
    WriteFile(Photo.toStdString(), PhotoBytes);
    WriteFile(TurnedPhoto.toStdString(), JpegWithOrientation(PhotoBytes, 6));
    WriteFile(Png.toStdString(), TestPng(100, 60, {}));
    WriteFile(Interlaced.toStdString(), TestPng(4000, 3000, {8, 6, true}));
    WriteFile(Webp.toStdString(), TestWebp(4000, 3000, false));
    WriteFile(Deep.toStdString(), DeepPng(4000, 3000, 6));
  }
};

const TFiles& Files() {
  static const TFiles Made;
  return Made;
}

std::uint32_t Look(const TPixelBuffer& Picture) {
  std::uint32_t Sum = 0;
  for (std::size_t I = 0; I < Picture.PixelCount(); I += 1024)
    Sum += Picture.Wide() ? static_cast<std::uint32_t>(Picture.WideBits()[I] >> 16) : Picture.Bits()[I];
  return Sum;
}

// A load in the decoder process, then a look at every page of the picture,
// as the first tile made from it takes: where pixels come back in shared
// memory, that look is part of what the process costs.
std::uint32_t LoadApart(const QString& Name, const TLoadOptions& Options) {
  TPixelBuffer Picture;
  TPictureMeta Meta;
  QString Error, Warning;
  if (!TPictureFile::Load(QFile::encodeName(Name), Picture, Error, Warning, Meta, Options)) std::abort();
  return Look(Picture);
}

std::uint32_t LoadHere(const QString& Name, const TLoadOptions& Options) {
  QFile File(Name);
  if (!File.open(QIODevice::ReadOnly)) std::abort();
  TPixelBuffer Picture;
  TPictureMeta Meta;
  QString Reason, Warning;
  if (!TPictureFile::Decode(File, nullptr, Picture, Reason, Warning, Meta, Options)) std::abort();
  return Look(Picture);
}

double Milliseconds(const std::function<std::uint32_t()>& Load, std::uint32_t& Looked) {
  const auto Start = std::chrono::steady_clock::now();
  Looked = Load();
  benchmark::DoNotOptimize(Looked);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

// Loads here and apart in turn, swapping which goes first, so that both
// see the same machine; the time reported is the apart load's, the
// counters the medians of both and of the difference within each pair.
// The two loads' looks must agree: a fast load of other pixels is no load.
void Paired(benchmark::State& State, const QString& Name, const TLoadOptions& Options = {}) {
  std::vector<double> Here, Apart, Extra;
  bool ApartFirst = false;
  for (auto _ : State) {
    double HereMs = 0, ApartMs = 0;
    std::uint32_t HereLook = 0, ApartLook = 0;
    if (ApartFirst) ApartMs = Milliseconds([&] { return LoadApart(Name, Options); }, ApartLook);
    HereMs = Milliseconds([&] { return LoadHere(Name, Options); }, HereLook);
    if (!ApartFirst) ApartMs = Milliseconds([&] { return LoadApart(Name, Options); }, ApartLook);
    ApartFirst = !ApartFirst;
    if (HereLook != ApartLook) {
      State.SkipWithError("the decoder process gave other pixels");
      break;
    }
    Here.push_back(HereMs);
    Apart.push_back(ApartMs);
    Extra.push_back(ApartMs - HereMs);
    State.SetIterationTime(ApartMs / 1000);
  }
  if (State.error_occurred()) return;
  State.counters["here_ms"] = Median(Here);
  State.counters["apart_ms"] = Median(Apart);
  State.counters["extra_ms"] = Median(Extra);
  State.counters["extra_pct"] = 100 * Median(Extra) / Median(Here);
}

void Jpeg(benchmark::State& State) { Paired(State, Files().Jpeg); }
void JpegPhoto(benchmark::State& State) { Paired(State, Files().Photo); }
void Png(benchmark::State& State) { Paired(State, Files().Png); }
void JpegPhotoTurned(benchmark::State& State) { Paired(State, Files().TurnedPhoto); }
void PngInterlaced(benchmark::State& State) { Paired(State, Files().Interlaced); }
void WebpLossy(benchmark::State& State) { Paired(State, Files().Webp); }
void Png16Kept(benchmark::State& State) {
  TLoadOptions Options;
  Options.KeepDepth = true;
  Paired(State, Files().Deep, Options);
}
void Png16Rounded(benchmark::State& State) { Paired(State, Files().Deep); }

}  // namespace

BENCHMARK(Jpeg)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(JpegPhoto)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Png)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(JpegPhotoTurned)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(PngInterlaced)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(WebpLossy)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Png16Kept)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Png16Rounded)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--transport=shared") == 0)
      TDecoderProcess::SetTransport(TDecoderProcess::TTransport::Shared);
    else if (std::strcmp(argv[I], "--transport=stream") == 0)
      TDecoderProcess::SetTransport(TDecoderProcess::TTransport::Stream);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
