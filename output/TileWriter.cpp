#include "TileWriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "OutputFile.h"
#include "TileEncoder.h"
#include "geometry/Cores.h"
#include "geometry/VectorClones.h"

namespace skewpave {

namespace {

// The pixels of the band a thread is making: kept from band to band and
// never cleared, since the source writes every pixel of it.
template <typename TPixel>
struct TPixelsOf {
  std::unique_ptr<TPixel[]> Data;
  std::size_t Capacity = 0;

  TPixel* Hold(std::size_t Pixels) {
    if (Pixels > Capacity) {
      Data.reset();
      Data.reset(new TPixel[Pixels]);
      Capacity = Pixels;
    }
    return Data.get();
  }
};

// A thread's band: of a wide tile, its wide pixels and, for an encoder
// of 8 bits, the same narrowed.
struct TPixels {
  TPixelsOf<std::uint32_t> Narrow;
  TPixelsOf<std::uint64_t> Wide;
};

// One channel of 16 bits to 8, (V * 255 + 32767) / 65535 without the
// division: the two agree on every V from 0 to 65535.
inline std::uint32_t NarrowChannel(std::uint64_t Pixel, int Shift) {
  return static_cast<std::uint32_t>(((Pixel >> Shift & 0xFFFF) * 255 + 32895) >> 16);
}

SKEWPAVE_VECTOR_CLONES void NarrowPixels(const std::uint64_t* __restrict In, std::size_t Count,
                                         std::uint32_t* __restrict Out) {
  for (std::size_t I = 0; I < Count; ++I) {
    const std::uint64_t P = In[I];
    Out[I] = NarrowChannel(P, 48) << 24 | NarrowChannel(P, 32) << 16 | NarrowChannel(P, 16) << 8 | NarrowChannel(P, 0);
  }
}

// A run of bands that follow each other in the file, between the thread
// that makes them and the writer: one hand-over for all of them, so that
// bands small enough to stay in a core's cache do not cost a wake-up
// each. Only the writer waits on Made, for this slot's run.
struct TSlot {
  std::vector<TEncodedBand> Encoded;
  int Count = 0;
  int Rows = 0;
  int Run = -1;
  bool Ready = false;
  // Made by the writer itself.
  bool Own = false;
  std::condition_variable Made;
};

// The band that comes K-th in the file: top-down files start at row 0,
// bottom-up ones at the last band of rows.
void BandAt(int K, int Rows, int Height, bool BottomUp, int& First, int& Count) {
  if (BottomUp) {
    const long long End = static_cast<long long>(Height) - static_cast<long long>(K) * Rows;
    First = static_cast<int>(std::max(0LL, End - Rows));
    Count = static_cast<int>(End) - First;
  } else {
    First = static_cast<int>(static_cast<long long>(K) * Rows);
    Count = std::min(Rows, Height - First);
  }
}

// Fills a band from whichever source the tile has, and encodes it: a
// wide band as it is where the encoder keeps 16 bits, else narrowed to 8
// first.
struct TBandMaker {
  int Width;
  const TTileWriter::TBandSource* Source;
  const TTileWriter::TWideBandSource* WideSource;
  const TTileEncoder& Encoder;

  void operator()(int First, int Count, bool Last, TPixels& Pixels, TEncodedBand& Out) const {
    const std::size_t Size = static_cast<std::size_t>(Count) * static_cast<std::size_t>(Width);
    if (WideSource == nullptr) {
      std::uint32_t* Band = Pixels.Narrow.Hold(Size);
      (*Source)(First, Count, Band);
      Encoder.EncodeBand(First, Count, Band, Last, Out);
      return;
    }
    std::uint64_t* Band = Pixels.Wide.Hold(Size);
    (*WideSource)(First, Count, Band);
    if (Encoder.KeepsSixteenBits()) {
      Encoder.EncodeWideBand(First, Count, Band, Last, Out);
    } else {
      std::uint32_t* Narrowed = Pixels.Narrow.Hold(Size);
      NarrowPixels(Band, Size, Narrowed);
      Encoder.EncodeBand(First, Count, Narrowed, Last, Out);
    }
  }
};

}  // namespace

int TTileWriter::BandRows(int Width) {
  return static_cast<int>(std::max<std::int64_t>(1, BandPixels / std::max(1, Width)));
}

void TTileWriter::Narrow(const std::uint64_t* In, std::size_t Count, std::uint32_t* Out) {
  NarrowPixels(In, Count, Out);
}

int TTileWriter::BandRows(int Width, int Workers, std::int64_t MaxPixels, bool Wide) {
  const std::int64_t Fit =
      WorkingBytes / (SlotsFor(Workers) * (Wide ? WideBytesPerPixel : BytesPerPixel) * std::max(1, Width));
  const std::int64_t Most = std::max<std::int64_t>(1, std::min(MaxPixels, BandPixels) / std::max(1, Width));
  return static_cast<int>(std::clamp<std::int64_t>(Fit, 1, Most));
}

int TTileWriter::RunBands(int Width, int Rows, int Workers, bool Wide) {
  const std::int64_t Band = static_cast<std::int64_t>(std::max(1, Rows)) * std::max(1, Width);
  const std::int64_t Room = WorkingBytes / (SlotsFor(Workers) * (Wide ? WideBytesPerPixel : BytesPerPixel));
  return static_cast<int>(std::clamp<std::int64_t>(std::min(RunPixels, Room) / Band, 1, 1 << 20));
}

std::optional<std::string> TTileWriter::Write(int Width, int Height, const TBandSource& Source, TTileEncoder& Encoder,
                                              TOutputFile& Output, int Threads, const TProgress& Progress) {
  return WriteAny(Width, Height, &Source, nullptr, Encoder, Output, Threads, Progress);
}

std::optional<std::string> TTileWriter::Write(int Width, int Height, const TWideBandSource& Source,
                                              TTileEncoder& Encoder, TOutputFile& Output, int Threads,
                                              const TProgress& Progress) {
  return WriteAny(Width, Height, nullptr, &Source, Encoder, Output, Threads, Progress);
}

std::optional<std::string> TTileWriter::WriteAny(int Width, int Height, const TBandSource* Source,
                                                 const TWideBandSource* WideSource, TTileEncoder& Encoder,
                                                 TOutputFile& Output, int Threads, const TProgress& Progress) {
  int Workers = Threads > 0 ? Threads : TCores::Usable();
  Workers = std::clamp(Workers, 1, std::max(1, Height));
  const bool Wide = WideSource != nullptr;
  const int Multiple = std::max(1, Encoder.RowMultiple());
  const int Rows = std::max(Multiple, BandRows(Width, Workers, Encoder.MaxBandPixels(), Wide) / Multiple * Multiple);
  const TBandMaker Make{Width, Source, WideSource, Encoder};
  const int Bands = static_cast<int>((static_cast<long long>(Height) + Rows - 1) / Rows);
  const bool BottomUp = Encoder.BottomUp();
  const int Group = std::min(Bands, RunBands(Width, Rows, Workers, Wide));
  const int Runs = (Bands + Group - 1) / Group;
  Workers = std::min(Workers, Runs);
  const int Slots = std::min(Runs, SlotsFor(Workers));

  std::vector<TSlot> Slot(static_cast<std::size_t>(Slots));
  std::mutex Lock;
  // Workers wait here for a free slot; each slot the writer frees wakes
  // one of them.
  std::condition_variable Freed;
  int NextRun = 0, Written = 0;
  bool Stop = false;
  // Stop, for a thread amid a run: it makes no more of its bands.
  std::atomic<bool> Halted = false;
  std::exception_ptr Failure;

  const auto Produce = [&](int R, TPixels& Pixels) {
    TSlot& S = Slot[static_cast<std::size_t>(R % Slots)];
    const int FirstBand = R * Group;
    S.Count = std::min(Group, Bands - FirstBand);
    if (S.Encoded.size() < static_cast<std::size_t>(S.Count)) S.Encoded.resize(static_cast<std::size_t>(S.Count));
    S.Rows = 0;
    for (int I = 0; I < S.Count && !Halted.load(std::memory_order_relaxed); ++I) {
      const int K = FirstBand + I;
      int First = 0, Count = 0;
      BandAt(K, Rows, Height, BottomUp, First, Count);
      Make(First, Count, K == Bands - 1, Pixels, S.Encoded[static_cast<std::size_t>(I)]);
      S.Rows += Count;
    }
  };
  const auto Halt = [&] {
    {
      std::lock_guard Guard(Lock);
      Stop = true;
      Halted = true;
    }
    Freed.notify_all();
    for (TSlot& S : Slot) S.Made.notify_all();
  };
  const auto Fail = [&] {
    {
      std::lock_guard Guard(Lock);
      if (!Failure) Failure = std::current_exception();
    }
    Halt();
  };
  const auto Work = [&] {
    TPixels Pixels;
    for (;;) {
      int R = 0;
      {
        std::unique_lock Guard(Lock);
        Freed.wait(Guard, [&] { return Stop || NextRun >= Runs || NextRun - Written < Slots; });
        if (Stop || NextRun >= Runs) return;
        R = NextRun++;
      }
      try {
        Produce(R, Pixels);
      } catch (...) {
        Fail();
        return;
      }
      TSlot& S = Slot[static_cast<std::size_t>(R % Slots)];
      {
        std::lock_guard Guard(Lock);
        S.Run = R;
        S.Ready = true;
        S.Own = false;
      }
      S.Made.notify_one();
    }
  };

  std::optional<std::string> Problem = Output.Write(Encoder.Head());
  {
    // The calling thread is one of the Workers: it makes runs whenever
    // it has none to write, so that on few cores no thread waits for a
    // core while holding the run the file needs next.
    std::vector<std::jthread> Pool;
    if (!Problem) {
      Pool.reserve(static_cast<std::size_t>(Workers - 1));
      for (int I = 1; I < Workers; ++I) {
        try {
          Pool.emplace_back(Work);
        } catch (const std::system_error&) {
          break;  // no more threads to be had: fewer do the work
        }
      }
    }
    TPixels Own;
    int RowsWritten = 0;
    // On many cores writing the file keeps the calling thread busy: a run
    // it made would hold up the writing the others wait for.
    const bool Helps = Workers < ManyWorkers;
    for (int R = 0; R < Runs && !Problem; ++R) {
      TSlot& S = Slot[static_cast<std::size_t>(R % Slots)];
      {
        std::unique_lock Guard(Lock);
        // It makes one only while no run of a worker's waits to be
        // written: with those ready the workers are ahead, and the
        // writing is what the file waits for. Its own runs say nothing of
        // that (on two cores one is nearly always ready).
        while (!Stop && !(S.Ready && S.Run == R)) {
          if (!Helps || NextRun >= Runs || NextRun - Written >= Slots ||
              std::any_of(Slot.begin(), Slot.end(), [](const TSlot& Other) { return Other.Ready && !Other.Own; })) {
            S.Made.wait(Guard);
            continue;
          }
          const int Mine = NextRun++;
          Guard.unlock();
          try {
            Produce(Mine, Own);
          } catch (...) {
            Fail();
            Guard.lock();
            break;
          }
          Guard.lock();
          TSlot& Made = Slot[static_cast<std::size_t>(Mine % Slots)];
          Made.Run = Mine;
          Made.Ready = true;
          Made.Own = true;
        }
        if (Stop) break;
      }
      for (int I = 0; I < S.Count && !Problem; ++I)
        Encoder.PlaceBand(S.Encoded[static_cast<std::size_t>(I)], [&](std::string_view Piece) {
          Problem = Output.Write(Piece.data(), Piece.size());
          return !Problem;
        });
      RowsWritten += S.Rows;
      {
        std::lock_guard Guard(Lock);
        S.Ready = false;
        ++Written;
      }
      Freed.notify_one();
      if (!Problem && Progress && !Progress(RowsWritten)) Problem = Cancelled;
    }
    Halt();
  }
  if (Failure) std::rethrow_exception(Failure);
  if (!Problem) Problem = Output.Write(Encoder.Tail());
  if (!Problem)
    for (const TTileEncoder::TPatch& Patch : Encoder.Patches())
      if ((Problem = Output.WriteAt(Patch.At, Patch.Bytes.data(), Patch.Bytes.size()))) break;
  return Problem;
}

}  // namespace skewpave
