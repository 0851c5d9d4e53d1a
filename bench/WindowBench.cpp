// What the user waits for in the window, in milliseconds, for a 4000 x
// 3000 and a 6000 x 4000 picture: opening it (decode and list), choosing
// its largest entry and seeing it (Enter on the row, then the window
// painted: panel and background), and repainting a 1920 x 1080 window
// covered with that tile, at 1:1 and zoomed out as far as it goes. After
// choosing, the counters give the process's resident memory against the
// picture's own size. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
//
//   skewpave_window_bench [--benchmark_filter=Choose]

#include <fstream>
#include <map>
#include <string>

#include <memory>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include "ui/SkewpaveMainFm.h"

using namespace skewpave;

namespace {

// A picture with detail everywhere, written once per size.
QString PictureFile(int Width, int Height) {
  static QTemporaryDir Dir;
  static std::map<int, QString> Names;
  QString& Name = Names[Width];
  if (Name.isEmpty()) {
    QImage Picture(Width, Height, QImage::Format_RGB32);
    for (int Y = 0; Y < Picture.height(); ++Y) {
      auto* Row = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
      for (int X = 0; X < Picture.width(); ++X) Row[X] = qRgb(X * 7 % 256, Y * 5 % 256, (X ^ Y) % 256);
    }
    Name = Dir.filePath(QStringLiteral("photo-%1.bmp").arg(Width));
    Picture.save(Name, "BMP");
  }
  return Name;
}

double ResidentMiB() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("VmRSS:", 0) == 0) return std::stod(Line.substr(6)) / 1024;
  return 0;
}

std::unique_ptr<TMainFm> OpenWindow(int Width, int Height) {
  auto Window = std::make_unique<TMainFm>();
  Window->resize(1920, 1080);
  Window->show();
  (void)QTest::qWaitForWindowExposed(Window.get());
  Window->OpenPicture(PictureFile(Width, Height));
  return Window;
}

// Selects the row with the largest tile and presses Enter on it.
void ChooseLargest(TMainFm& Window) {
  auto* List = Window.findChild<QTreeWidget*>(QStringLiteral("TileTypeLv"));
  QTreeWidgetItem* Largest = nullptr;
  long long Area = 0;
  for (int I = 0; I < List->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Row = List->topLevelItem(I);
    const long long RowArea = Row->text(1).toLongLong() * Row->text(2).toLongLong();
    if (RowArea > Area) {
      Area = RowArea;
      Largest = Row;
    }
  }
  List->setCurrentItem(Largest);
  QTest::keyClick(List, Qt::Key_Return);
}

void BM_OpenPicture(benchmark::State& State) {
  const int Width = static_cast<int>(State.range(0)), Height = static_cast<int>(State.range(1));
  PictureFile(Width, Height);
  auto Window = std::make_unique<TMainFm>();
  for (auto _ : State) benchmark::DoNotOptimize(Window->OpenPicture(PictureFile(Width, Height)));
}

// Until the tile is on the screen: chosen, then the whole window painted.
void BM_ChooseLargestEntry(benchmark::State& State) {
  const int Width = static_cast<int>(State.range(0)), Height = static_cast<int>(State.range(1));
  auto Window = OpenWindow(Width, Height);
  for (auto _ : State) {
    ChooseLargest(*Window);
    Window->repaint();
  }
  State.counters["rss_MiB"] = ResidentMiB();
  State.counters["picture_MiB"] = static_cast<double>(Width) * Height * 4 / (1 << 20);
}

void BM_RepaintTiledBackground(benchmark::State& State) {
  auto Window = OpenWindow(4000, 3000);
  ChooseLargest(*Window);
  if (State.range(0) != 0) Window->ZoomBackground(Window->MaxBackgroundStep());
  State.counters["step"] = Window->BackgroundStep();
  for (auto _ : State) Window->repaint();
}

BENCHMARK(BM_OpenPicture)->Args({4000, 3000})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChooseLargestEntry)->Args({4000, 3000})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RepaintTiledBackground)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
