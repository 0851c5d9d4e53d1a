// One load of a picture file through the decoder process against the same
// decode in this process, for a photo-sized JPEG (12 Mpx) and a small PNG
// (100 x 60): the process's cost per load is the difference of the two.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "picture/PictureFile.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"

using namespace skewpave;

namespace {

struct TFiles {
  QTemporaryDir Dir;
  QString Jpeg, Png;
  TFiles() {
    Jpeg = Dir.filePath(QStringLiteral("photo.jpg"));
    Png = Dir.filePath(QStringLiteral("small.png"));
    WriteFile(Jpeg.toStdString(), TestJpeg(4000, 3000, false));
    WriteFile(Png.toStdString(), TestPng(100, 60, {}));
  }
};

const TFiles& Files() {
  static const TFiles Made;
  return Made;
}

void Apart(benchmark::State& State, const QString& Name) {
  for (auto _ : State) {
    TPixelBuffer Picture;
    QString Error, Warning;
    if (!TPictureFile::Load(QFile::encodeName(Name), Picture, Error, Warning)) std::abort();
    benchmark::DoNotOptimize(Picture.Bits());
  }
}

void Here(benchmark::State& State, const QString& Name) {
  for (auto _ : State) {
    QFile File(Name);
    if (!File.open(QIODevice::ReadOnly)) std::abort();
    TPixelBuffer Picture;
    QString Reason, Warning;
    if (!TPictureFile::Decode(File, nullptr, Picture, Reason, Warning)) std::abort();
    benchmark::DoNotOptimize(Picture.Bits());
  }
}

void JpegHere(benchmark::State& State) { Here(State, Files().Jpeg); }
void JpegApart(benchmark::State& State) { Apart(State, Files().Jpeg); }
void PngHere(benchmark::State& State) { Here(State, Files().Png); }
void PngApart(benchmark::State& State) { Apart(State, Files().Png); }

}  // namespace

BENCHMARK(JpegHere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegApart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PngHere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PngApart)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
