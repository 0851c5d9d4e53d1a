// What the user waits for in the window, in milliseconds: opening a
// 4000 x 3000 picture (decode and list), choosing its largest entry (Enter
// on the row: render into a fresh tile, set up panel and background), and
// repainting a 1920 x 1080 window covered with that 35,874 x 3,011 tile.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
//   skewpave_window_bench [--benchmark_filter=Choose]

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

// A 4000 x 3000 picture with detail everywhere, written once.
const QString& PictureFile() {
  static QTemporaryDir Dir;
  static const QString Name = [] {
    QImage Picture(4000, 3000, QImage::Format_RGB32);
    for (int Y = 0; Y < Picture.height(); ++Y) {
      auto* Row = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
      for (int X = 0; X < Picture.width(); ++X) Row[X] = qRgb(X * 7 % 256, Y * 5 % 256, (X ^ Y) % 256);
    }
    const QString File = Dir.filePath(QStringLiteral("photo.bmp"));
    Picture.save(File, "BMP");
    return File;
  }();
  return Name;
}

std::unique_ptr<TMainFm> OpenWindow() {
  auto Window = std::make_unique<TMainFm>();
  Window->resize(1920, 1080);
  Window->show();
  (void)QTest::qWaitForWindowExposed(Window.get());
  Window->OpenPicture(PictureFile());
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
  PictureFile();
  TMainFm Window;
  for (auto _ : State) benchmark::DoNotOptimize(Window.OpenPicture(PictureFile()));
}

void BM_ChooseLargestEntry(benchmark::State& State) {
  auto Window = OpenWindow();
  for (auto _ : State) {
    ChooseLargest(*Window);
    QApplication::processEvents();
  }
}

void BM_RepaintTiledBackground(benchmark::State& State) {
  auto Window = OpenWindow();
  ChooseLargest(*Window);
  for (auto _ : State) Window->repaint();
}

BENCHMARK(BM_OpenPicture)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChooseLargestEntry)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RepaintTiledBackground)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
