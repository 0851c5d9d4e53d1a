// What the user waits for in the window, in milliseconds, for a 4000 x
// 3000 and a 6000 x 4000 picture: opening it (decode and list), choosing
// its largest wide entry and its largest tall one and seeing it (Enter on
// the row, then the frames made off the window's thread and the window
// painted: panel and background), seven choices alternating between the
// two without waiting, timed from the last one until it is on the screen,
// and repainting a 1920 x 1080 window covered with the wide tile, at 1:1
// and zoomed out as far as it goes; the longest the window's thread waits
// while an 8000 x 6000 JPEG opens. After choosing, the counters give the
// process's resident memory against the picture's own size. Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise. Beside them,
// the picture panel's image of a 6000 x 4000 picture at 1/16 made by Qt's
// smooth scaling (which converts the whole picture to premultiplied
// pixels first) and by our box average straight from the pixels, in the
// same run.
//
//   skewpave_window_bench [--benchmark_filter=Choose]

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include "geometry/TileTypeList.h"
#include "picture/ImageView.h"
#include "picture/PictureFile.h"
#include "ui/PictureScaler.h"
#include "ui/SkewpaveMainFm.h"
#include "ui/TileView.h"

using namespace skewpave;

namespace {

// A picture with detail everywhere, written once per size and format.
QString PictureFile(int Width, int Height, const char* Format = "BMP") {
  static QTemporaryDir Dir;
  static std::map<std::pair<int, std::string>, QString> Names;
  QString& Name = Names[{Width, Format}];
  if (Name.isEmpty()) {
    QImage Picture(Width, Height, QImage::Format_RGB32);
    for (int Y = 0; Y < Picture.height(); ++Y) {
      auto* Row = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
      for (int X = 0; X < Picture.width(); ++X) Row[X] = qRgb(X * 7 % 256, Y * 5 % 256, (X ^ Y) % 256);
    }
    Name = Dir.filePath(QStringLiteral("photo-%1.%2").arg(Width).arg(QString::fromLatin1(Format).toLower()));
    Picture.save(Name, Format, 90);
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

// The row with the largest tile wider than high (Tall false) or higher
// than wide (Tall true).
QTreeWidgetItem* Largest(TMainFm& Window, bool Tall) {
  auto* List = Window.findChild<QTreeWidget*>(QStringLiteral("TileTypeLv"));
  QTreeWidgetItem* Found = nullptr;
  long long Area = 0;
  for (int I = 0; I < List->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Row = List->topLevelItem(I);
    const long long W = Row->text(1).toLongLong(), H = Row->text(2).toLongLong();
    if ((H > W) == Tall && W * H > Area) {
      Area = W * H;
      Found = Row;
    }
  }
  return Found;
}

// Selects Row and presses Enter on it, without waiting.
void Choose(TMainFm& Window, QTreeWidgetItem* Row) {
  auto* List = Window.findChild<QTreeWidget*>(QStringLiteral("TileTypeLv"));
  List->setCurrentItem(Row);
  QTest::keyClick(List, Qt::Key_Return);
}

// Until the window's frames are made and painted.
void WaitUntilShown(TMainFm& Window) {
  (void)QTest::qWaitFor([&] { return !Window.Drawing(); }, 60000);
  Window.repaint();
}

void ChooseLargest(TMainFm& Window, bool Tall = false) {
  Choose(Window, Largest(Window, Tall));
  WaitUntilShown(Window);
}

void BM_OpenPicture(benchmark::State& State) {
  const int Width = static_cast<int>(State.range(0)), Height = static_cast<int>(State.range(1));
  PictureFile(Width, Height);
  auto Window = std::make_unique<TMainFm>();
  for (auto _ : State) benchmark::DoNotOptimize(Window->OpenPicture(PictureFile(Width, Height)));
}

// The longest the window's thread is kept from its events while a photo
// opens (decoded, listed, scaled for its panel), as stall_ms: the largest
// gap between the ticks of a 2 ms timer, from the open until the picture
// is shown. The time is the whole open.
void BM_OpenStall(benchmark::State& State) {
  const int Width = static_cast<int>(State.range(0)), Height = static_cast<int>(State.range(1));
  const QString Name = PictureFile(Width, Height, "JPG");
  auto Window = std::make_unique<TMainFm>();
  Window->resize(1920, 1080);
  Window->show();
  (void)QTest::qWaitForWindowExposed(Window.get());
  double Stall = 0;
  for (auto _ : State) {
    QElapsedTimer Since;
    qint64 Longest = 0;
    QTimer Tick;
    Tick.setInterval(2);
    QObject::connect(&Tick, &QTimer::timeout, [&] {
      Longest = std::max(Longest, Since.nsecsElapsed());
      Since.restart();
    });
    bool Opened = false;
    Since.start();
    Tick.start();
    Window->StartOpening(QFile::encodeName(Name), [&](bool) { Opened = true; });
    (void)QTest::qWaitFor([&] { return Opened; }, 60000);
    Window->repaint();
    Longest = std::max(Longest, Since.nsecsElapsed());
    Stall = std::max(Stall, static_cast<double>(Longest) / 1e6);
  }
  State.counters["stall_ms"] = Stall;
}

// Until the tile is on the screen: chosen, then its frames made and the
// whole window painted; shown_ms until the first frames (coarse ones for
// scaled-down views) are. Each run starts from the other giant, so that
// nothing is kept from the one before.
void BM_ChooseLargestEntry(benchmark::State& State) {
  const int Width = static_cast<int>(State.range(0)), Height = static_cast<int>(State.range(1));
  const bool Tall = State.range(2) != 0;
  auto Window = OpenWindow(Width, Height);
  QTreeWidgetItem* Row = Largest(*Window, Tall);
  State.SetLabel(QStringLiteral("%1 x %2").arg(Row->text(1), Row->text(2)).toStdString());
  double Shown = 0;
  for (auto _ : State) {
    State.PauseTiming();
    ChooseLargest(*Window, !Tall);
    const QString Before = Window->windowTitle();
    State.ResumeTiming();
    QElapsedTimer Clock;
    Clock.start();
    Choose(*Window, Row);
    // The caption changes with the first frames on the screen.
    (void)QTest::qWaitFor([&] { return Window->windowTitle() != Before; }, 60000);
    Window->repaint();
    Shown += static_cast<double>(Clock.nsecsElapsed()) / 1e6;
    WaitUntilShown(*Window);
  }
  State.counters["shown_ms"] = benchmark::Counter(Shown, benchmark::Counter::kAvgIterations);
  State.counters["rss_MiB"] = ResidentMiB();
  State.counters["picture_MiB"] = static_cast<double>(Width) * Height * 4 / (1 << 20);
}

// Seven choices alternating between the wide and the tall giant, one key
// after the other, starting from the tall one shown; timed from the last
// key (the wide one) until its final frames are on the screen, shown_ms
// until its first ones are. The ones before it are abandoned.
void BM_QuickChoices(benchmark::State& State) {
  const int Width = static_cast<int>(State.range(0)), Height = static_cast<int>(State.range(1));
  auto Window = OpenWindow(Width, Height);
  QTreeWidgetItem* Rows[] = {Largest(*Window, false), Largest(*Window, true)};
  double Shown = 0;
  for (auto _ : State) {
    State.PauseTiming();
    ChooseLargest(*Window, true);
    for (int I = 0; I < 6; ++I) Choose(*Window, Rows[I % 2]);
    State.ResumeTiming();
    QElapsedTimer Clock;
    Clock.start();
    Choose(*Window, Rows[0]);
    (void)QTest::qWaitFor([&] { return Window->windowTitle().contains(QStringLiteral("幅：") + Rows[0]->text(1)); }, 60000);
    Window->repaint();
    Shown += static_cast<double>(Clock.nsecsElapsed()) / 1e6;
    WaitUntilShown(*Window);
  }
  State.counters["shown_ms"] = benchmark::Counter(Shown, benchmark::Counter::kAvgIterations);
  State.counters["rss_MiB"] = ResidentMiB();
}

// The two frames a choice makes off the window's thread, for the wide and
// the tall giant of a 4000 x 3000 picture: the panel's image at the step
// that fits a 1920 x 1080 window's free area, and the background over the
// whole window at 1:1.
void BM_MakeFrame(benchmark::State& State) {
  const bool Tall = State.range(0) != 0, Panel = State.range(1) != 0;
  auto Window = OpenWindow(4000, 3000);
  QTreeWidgetItem* Row = Largest(*Window, Tall);
  ChooseLargest(*Window, Tall);
  auto Picture = std::make_shared<TPixelBuffer>();
  QString Error;
  (void)TPictureFile::Load(PictureFile(4000, 3000), *Picture, Error);
  TTileTypeList List;
  List.MakeTileTypes(Picture->Width(), Picture->Height());
  const TTileView View(List[Row->text(4).toInt()].Type, Picture, std::size_t{64} << 20);
  const int Step = Panel ? 32 : 1;
  const QSize Size = Panel ? View.ScaledSize(Step) : QSize(1920, 1080);
  State.SetLabel(QStringLiteral("%1 x %2 at 1/%3").arg(Size.width()).arg(Size.height()).arg(Step).toStdString());
  for (auto _ : State) benchmark::DoNotOptimize(View.Part(Step, QRect(QPoint(0, 0), Size)));
}

// The picture panel's image: Qt's smooth scaling of a view of the picture
// (Ours 0), which is what the window did, or TPictureScaler (Ours 1).
void BM_ScalePicture(benchmark::State& State) {
  const bool Ours = State.range(0) != 0;
  TPixelBuffer Picture(6000, 4000);
  for (int Y = 0; Y < Picture.Height(); ++Y)
    for (int X = 0; X < Picture.Width(); ++X)
      Picture.SetPixel(X, Y,
                       0xFF000000u | static_cast<std::uint32_t>(X * 7 % 256) << 16 |
                           static_cast<std::uint32_t>(Y * 5 % 256) << 8 | static_cast<std::uint32_t>((X ^ Y) % 256));
  constexpr int Step = 16;
  const QSize Size = TPictureScaler::ScaledSize(Picture, Step);
  for (auto _ : State) {
    if (Ours)
      benchmark::DoNotOptimize(TPictureScaler::Scaled(Picture, Step));
    else
      benchmark::DoNotOptimize(ImageView(Picture).scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
}

void BM_RepaintTiledBackground(benchmark::State& State) {
  auto Window = OpenWindow(4000, 3000);
  ChooseLargest(*Window);
  if (State.range(0) != 0) Window->ZoomBackground(Window->MaxBackgroundStep());
  State.counters["step"] = Window->BackgroundStep();
  for (auto _ : State) Window->repaint();
}

BENCHMARK(BM_OpenPicture)->Args({4000, 3000})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenStall)->Args({8000, 6000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChooseLargestEntry)
    ->ArgNames({"w", "h", "tall"})
    ->ArgsProduct({{4000}, {3000}, {0, 1}})
    ->Args({6000, 4000, 0})
    ->Args({6000, 4000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_QuickChoices)->Args({4000, 3000})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MakeFrame)
    ->ArgNames({"tall", "panel"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_ScalePicture)->ArgName("ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RepaintTiledBackground)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The pictures opened here are no one's recent pictures.
  const QTemporaryDir Settings;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(Settings.path()));
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
