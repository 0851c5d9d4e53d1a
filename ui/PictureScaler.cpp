#include "PictureScaler.h"

#include <algorithm>
#include <new>
#include <vector>

#include "geometry/Cores.h"
#include "geometry/ParallelBands.h"

namespace skewpave {

namespace {

// A pixel's four channels, alpha first, at the buffer's own depth.
struct TChannels {
  std::uint64_t A, R, G, B;
};

inline TChannels Unpack(std::uint32_t P) { return {P >> 24, P >> 16 & 0xFF, P >> 8 & 0xFF, P & 0xFF}; }
inline TChannels Unpack(std::uint64_t P) { return {P >> 48, P >> 32 & 0xFFFF, P >> 16 & 0xFFFF, P & 0xFFFF}; }

// The 32-bit pixel of a mean at the buffer's depth.
inline std::uint32_t Pack(const TChannels& Mean, bool Wide) {
  const auto Channel = [Wide](std::uint64_t V) {
    const auto Value = static_cast<std::uint32_t>(V);
    return Wide ? TPictureScaler::Narrow(Value) : Value;
  };
  return Channel(Mean.A) << 24 | Channel(Mean.R) << 16 | Channel(Mean.G) << 8 | Channel(Mean.B);
}

// Sums alpha and alpha x colour in 64 bits: a block of 2^28 wide pixels
// (the largest picture whole) stays below 2^60.
template <typename TPixel>
void ScaleRowsOf(const TPixelBuffer& Picture, int Step, int FirstRow, int LastRow, uchar* Bits, qsizetype BytesPerLine,
                 const std::stop_token& Stop) {
  constexpr bool Wide = sizeof(TPixel) == 8;
  const int W = Picture.Width(), H = Picture.Height();
  const int Columns = (W + Step - 1) / Step;
  const auto RowOf = [&Picture](int Y) -> const TPixel* {
    if constexpr (Wide)
      return Picture.WideRow(Y);
    else
      return Picture.Row(Y);
  };
  std::vector<std::uint64_t> Sums(static_cast<std::size_t>(Columns) * 4);
  for (int R = FirstRow; R < LastRow && !Stop.stop_requested(); ++R) {
    const int Top = R * Step, Bottom = std::min(H, Top + Step);
    std::fill(Sums.begin(), Sums.end(), 0);
    for (int Y = Top; Y < Bottom; ++Y) {
      const TPixel* Row = RowOf(Y);
      std::uint64_t* S = Sums.data();
      for (int X = 0; X < W; X += Step, S += 4) {
        const int End = std::min(W, X + Step);
        std::uint64_t A = 0, Red = 0, Green = 0, Blue = 0;
        for (int I = X; I < End; ++I) {
          const TChannels P = Unpack(Row[I]);
          A += P.A;
          Red += P.A * P.R;
          Green += P.A * P.G;
          Blue += P.A * P.B;
        }
        S[0] += A;
        S[1] += Red;
        S[2] += Green;
        S[3] += Blue;
      }
    }
    auto* Out = reinterpret_cast<std::uint32_t*>(Bits + static_cast<qsizetype>(R - FirstRow) * BytesPerLine);
    const auto Height = static_cast<std::uint64_t>(Bottom - Top);
    for (int C = 0; C < Columns; ++C) {
      const std::uint64_t* S = &Sums[static_cast<std::size_t>(C) * 4];
      const int Left = C * Step, Right = std::min(W, Left + Step);
      const std::uint64_t N = Height * static_cast<std::uint64_t>(Right - Left);
      TChannels Mean{};
      if (S[0] != 0) {
        const std::uint64_t Weight = S[0];
        Mean = {(Weight + N / 2) / N, (S[1] + Weight / 2) / Weight, (S[2] + Weight / 2) / Weight,
                (S[3] + Weight / 2) / Weight};
      } else {
        // A transparent block keeps its colours' plain mean, for whoever
        // looks past the alpha; blocks wholly transparent are rare, so
        // they are summed again here rather than all along above.
        for (int Y = Top; Y < Bottom; ++Y)
          for (int X = Left; X < Right; ++X) {
            const TChannels P = Unpack(RowOf(Y)[X]);
            Mean.R += P.R;
            Mean.G += P.G;
            Mean.B += P.B;
          }
        Mean = {0, (Mean.R + N / 2) / N, (Mean.G + N / 2) / N, (Mean.B + N / 2) / N};
      }
      Out[C] = Pack(Mean, Wide);
    }
  }
}

}  // namespace

QSize TPictureScaler::ScaledSize(const TPixelBuffer& Picture, int Step) {
  return QSize((Picture.Width() + Step - 1) / Step, (Picture.Height() + Step - 1) / Step);
}

void TPictureScaler::ScaleRows(const TPixelBuffer& Picture, int Step, int FirstRow, int LastRow, uchar* Bits,
                               qsizetype BytesPerLine, const std::stop_token& Stop) {
  if (Picture.Wide())
    ScaleRowsOf<std::uint64_t>(Picture, Step, FirstRow, LastRow, Bits, BytesPerLine, Stop);
  else
    ScaleRowsOf<std::uint32_t>(Picture, Step, FirstRow, LastRow, Bits, BytesPerLine, Stop);
}

QImage TPictureScaler::Scaled(const TPixelBuffer& Picture, int Step, std::stop_token Stop) {
  if (Picture.IsEmpty() || Step < 1) return QImage();
  const QSize Size = ScaledSize(Picture, Step);
  QImage Out(Size, QImage::Format_ARGB32);
  if (Out.isNull()) throw std::bad_alloc();
  // Bands of whole shown rows; a small picture is not worth the threads.
  const int Threads =
      static_cast<long long>(Picture.PixelCount()) < (256LL << 10) ? 1 : std::clamp(TCores::Usable(), 1, Size.height());
  // The rows' memory, taken once here: asked for on each helper thread,
  // the image would count its own references there without a lock.
  uchar* const Bits = Out.bits();
  const qsizetype BytesPerLine = Out.bytesPerLine();
  RunBands(Threads, [&](int I) {
    const int First = Size.height() * I / Threads, Last = Size.height() * (I + 1) / Threads;
    ScaleRows(Picture, Step, First, Last, Bits + static_cast<qsizetype>(First) * BytesPerLine, BytesPerLine, Stop);
  });
  return Stop.stop_requested() ? QImage() : Out;
}

}  // namespace skewpave
