#include "TileView.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "PictureScaler.h"
#include "geometry/Cores.h"
#include "geometry/ParallelBands.h"

namespace skewpave {

namespace {

// Samples per axis for a block of Side tile pixels seen at 1/Step.
int SamplesFor(int Step, int Side, int Most) { return std::min({Step, Side, Most}); }

// The offset of sample J of N spread over Side pixels, each in the middle
// of its share of the block.
int SampleAt(int J, int N, int Side) { return (2 * J + 1) * Side / (2 * N); }

}  // namespace

TTileView::TTileView(const TTileType& Type, std::shared_ptr<const TPixelBuffer> Picture, std::size_t Bytes,
                     TMapKind Kind, const TGap& Gap)
    : Entry(Type),
      MapKind(Kind),
      Between(Gap),
      Source(std::move(Picture)),
      Tiles(Type, *Source, Kind, Gap),
      AlongRows(Type, *Source, Kind, Gap, TTileRenderer::TWalk::RowBlocks),
      CacheBytes(Bytes) {}

// Rounds up so that a partial block at the edge still gets a pixel: a width of 1001 at Step 4
// gives 1004 / 4 = 251.
QSize TTileView::ScaledSize(int Step) const {
  return QSize((Width() + Step - 1) / Step, (Height() + Step - 1) / Step);
}

double TTileView::CostOfWhole(int Step) const { return CostOf(Step, ScaledSize(Step)); }

bool TTileView::Keeps(int Step) const {
  const QSize Size = ScaledSize(Step);
  // Four bytes per ARGB32 pixel, counted in double because the product can exceed an int. An 8000
  // x 8000 tile at Step 8 scales to 1000 x 1000, so 4,000,000 bytes at a cost of 1000 * 4 * 1000 *
  // 8 = 32e6, just within MaxCachedCost.
  const double Bytes = 4.0 * Size.width() * Size.height();
  return Bytes <= static_cast<double>(CacheBytes) && CostOfWhole(Step) <= MaxCachedCost;
}

// Sample rows are rendered across the part's whole width in the tile.
double TTileView::CostOf(int Step, QSize Rect, int Samples) {
  return static_cast<double>(Rect.height()) * std::min(Step, Samples) * Rect.width() * Step;
}

QImage TTileView::Whole(int Step, std::stop_token Stop) const {
  {
    const std::lock_guard Lock(CacheLock);
    if (const auto Found = Cache.find(Step); Found != Cache.end()) return Found->second;
  }
  if (!Keeps(Step)) return QImage();
  // Rendered without the lock, so other steps can be served meanwhile. Two threads may make the
  // same step at once; try_emplace keeps the first image and gives it to both. A stopped render is
  // null and is not stored.
  QImage Made = Part(Step, QRect(QPoint(0, 0), ScaledSize(Step)), Stop);
  if (Made.isNull()) return Made;
  const std::lock_guard Lock(CacheLock);
  return Cache.try_emplace(Step, Made).first->second;
}

QImage TTileView::Part(int Step, const QRect& Rect, std::stop_token Stop, int Samples) const {
  QImage Out(Rect.size(), QImage::Format_ARGB32);
  if (Out.isNull()) throw std::bad_alloc();
  Samples = std::clamp(Samples, 1, MaxSamples);
  const int Threads = CostOf(Step, Rect.size(), Samples) < 262144
                          ? 1
                          : std::clamp(TCores::Usable(), 1,
                                       std::max(1, Rect.height()));
  // The rows' memory, taken once here: asked for on each helper thread,
  // the image would count its own references there without a lock.
  uchar* const Bits = Out.bits();
  const qsizetype BytesPerLine = Out.bytesPerLine();
  RunBands(Threads, [&](int I) {
    const int First = Rect.height() * I / Threads, Last = Rect.height() * (I + 1) / Threads;
    if (Source->Wide())
      RenderRows<std::uint64_t>(Step, Rect, First, Last, Bits, BytesPerLine, Stop, Samples);
    else
      RenderRows<std::uint32_t>(Step, Rect, First, Last, Bits, BytesPerLine, Stop, Samples);
  });
  return Stop.stop_requested() ? QImage() : Out;
}

template <typename TPixel>
void TTileView::RenderRows(int Step, const QRect& Rect, int FirstRow, int LastRow, uchar* Bits, qsizetype BytesPerLine,
                           const std::stop_token& Stop, int Samples) const {
  constexpr bool Wide = sizeof(TPixel) == 8;
  // A channel's bits, and where channel C (alpha first) lies in a pixel.
  constexpr int Bits1 = Wide ? 16 : 8;
  constexpr std::uint64_t Mask = Wide ? 0xFFFF : 0xFF;
  const auto Line = [&](int R) { return reinterpret_cast<std::uint32_t*>(Bits + R * BytesPerLine); };
  if (Step == 1) {
    // Bands of rows in one call each: steep entries are walked down
    // columns, which a call for a single row would cut to one pixel each.
    // Wide pixels go through a band of their own, narrowed row by row.
    constexpr int Band = Wide ? TTileRenderer::BlockHeight / 4 : TTileRenderer::BlockHeight;
    std::vector<std::uint64_t> WideBand(Wide ? static_cast<std::size_t>(Rect.width()) * Band : 0);
    for (int R = FirstRow; R < LastRow && !Stop.stop_requested(); R += Band) {
      const int Rows = std::min(Band, LastRow - R);
      if constexpr (Wide) {
        const auto Stride = static_cast<std::size_t>(Rect.width());
        Tiles.RenderRect(Rect.left(), Rect.top() + R, Rect.width(), Rows, WideBand.data(), Stride);
        for (int Y = 0; Y < Rows; ++Y) {
          const std::uint64_t* In = WideBand.data() + static_cast<std::size_t>(Y) * Stride;
          std::uint32_t* Out = Line(R + Y);
          for (int X = 0; X < Rect.width(); ++X) Out[X] = TPictureScaler::Narrow(In[X]);
        }
      } else {
        Tiles.RenderRect(Rect.left(), Rect.top() + R, Rect.width(), Rows, Line(R),
                         static_cast<std::size_t>(BytesPerLine / 4));
      }
    }
    return;
  }
  // Tile columns of the part, and the samples each output column takes.
  const int Left = Rect.left() * Step;
  const int Right = std::min(Width(), (Rect.right() + 1) * Step);
  std::vector<TPixel> Row(static_cast<std::size_t>(Right - Left));
  std::vector<std::uint64_t> Sums(static_cast<std::size_t>(Rect.width()) * 4);
  std::vector<int> Counts(static_cast<std::size_t>(Rect.width()));
  for (int R = FirstRow; R < LastRow && !Stop.stop_requested(); ++R) {
    const int Top = (Rect.top() + R) * Step;
    const int BlockHeight = std::min(Step, Height() - Top);
    const int Down = SamplesFor(Step, BlockHeight, Samples);
    std::fill(Sums.begin(), Sums.end(), 0u);
    std::fill(Counts.begin(), Counts.end(), 0);
    for (int J = 0; J < Down; ++J) {
      AlongRows.RenderRect(Left, Top + SampleAt(J, Down, BlockHeight), Right - Left, 1, Row.data(), Row.size());
      for (int C = 0; C < Rect.width(); ++C) {
        const int BlockLeft = (Rect.left() + C) * Step;
        const int BlockWidth = std::min(Step, Width() - BlockLeft);
        const int Across = SamplesFor(Step, BlockWidth, Samples);
        for (int I = 0; I < Across; ++I) {
          const std::uint64_t P = Row[static_cast<std::size_t>(BlockLeft - Left + SampleAt(I, Across, BlockWidth))];
          std::uint64_t* S = &Sums[static_cast<std::size_t>(C) * 4];
          S[0] += P >> (3 * Bits1);
          S[1] += P >> (2 * Bits1) & Mask;
          S[2] += P >> Bits1 & Mask;
          S[3] += P & Mask;
        }
        Counts[static_cast<std::size_t>(C)] += Across;
      }
    }
    std::uint32_t* Out = Line(R);
    for (int C = 0; C < Rect.width(); ++C) {
      const std::uint64_t* S = &Sums[static_cast<std::size_t>(C) * 4];
      const auto N = static_cast<std::uint64_t>(Counts[static_cast<std::size_t>(C)]);
      const auto Mean = [N](std::uint64_t Sum) {
        const auto Value = static_cast<std::uint32_t>((Sum + N / 2) / N);
        return Wide ? TPictureScaler::Narrow(Value) : Value;
      };
      Out[C] = Mean(S[0]) << 24 | Mean(S[1]) << 16 | Mean(S[2]) << 8 | Mean(S[3]);
    }
  }
}

}  // namespace skewpave
