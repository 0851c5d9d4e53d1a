#include "TileWriter.h"

#include <algorithm>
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

namespace skewpave {

namespace {

// A band's place between the worker that makes it and the writer. Its
// pixel memory is kept from band to band, and never cleared: the source
// writes every pixel of it. Only the writer waits on Made, for this slot's
// band.
struct TSlot {
  std::unique_ptr<std::uint32_t[]> Pixels;
  std::size_t Capacity = 0;
  int Rows = 0;
  TEncodedBand Encoded;
  int Band = -1;
  bool Ready = false;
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

}  // namespace

int TTileWriter::BandRows(int Width) {
  return static_cast<int>(std::max<std::int64_t>(1, BandPixels / std::max(1, Width)));
}

int TTileWriter::BandRows(int Width, int Workers, std::int64_t MaxPixels) {
  const std::int64_t Fit = WorkingBytes / (SlotsFor(Workers) * BytesPerPixel * std::max(1, Width));
  const std::int64_t Most = std::max<std::int64_t>(1, std::min(MaxPixels, BandPixels) / std::max(1, Width));
  return static_cast<int>(std::clamp<std::int64_t>(Fit, 1, Most));
}

std::optional<std::string> TTileWriter::Write(int Width, int Height, const TBandSource& Source, TTileEncoder& Encoder,
                                              TOutputFile& Output, int Threads, const TProgress& Progress) {
  int Workers = Threads > 0 ? Threads : TCores::Usable();
  Workers = std::clamp(Workers, 1, std::max(1, Height));
  const int Multiple = std::max(1, Encoder.RowMultiple());
  const int Rows = std::max(Multiple, BandRows(Width, Workers, Encoder.MaxBandPixels()) / Multiple * Multiple);
  const int Bands = static_cast<int>((static_cast<long long>(Height) + Rows - 1) / Rows);
  const bool BottomUp = Encoder.BottomUp();
  Workers = std::min(Workers, Bands);
  const int Slots = std::min(Bands, SlotsFor(Workers));

  std::vector<TSlot> Slot(static_cast<std::size_t>(Slots));
  std::mutex Lock;
  // Workers wait here for a free slot; each slot the writer frees wakes
  // one of them.
  std::condition_variable Freed;
  int NextBand = 0, Written = 0;
  bool Stop = false;
  std::exception_ptr Failure;

  const auto Produce = [&](int K) {
    TSlot& S = Slot[static_cast<std::size_t>(K % Slots)];
    int First = 0, Count = 0;
    BandAt(K, Rows, Height, BottomUp, First, Count);
    const std::size_t Pixels = static_cast<std::size_t>(Count) * static_cast<std::size_t>(Width);
    if (Pixels > S.Capacity) {
      S.Pixels.reset();
      S.Pixels.reset(new std::uint32_t[Pixels]);
      S.Capacity = Pixels;
    }
    S.Rows = Count;
    Source(First, Count, S.Pixels.get());
    Encoder.EncodeBand(First, Count, S.Pixels.get(), K == Bands - 1, S.Encoded);
  };
  const auto Halt = [&] {
    {
      std::lock_guard Guard(Lock);
      Stop = true;
    }
    Freed.notify_all();
    for (TSlot& S : Slot) S.Made.notify_all();
  };
  const auto Work = [&] {
    for (;;) {
      int K = 0;
      {
        std::unique_lock Guard(Lock);
        Freed.wait(Guard, [&] { return Stop || NextBand >= Bands || NextBand - Written < Slots; });
        if (Stop || NextBand >= Bands) return;
        K = NextBand++;
      }
      try {
        Produce(K);
      } catch (...) {
        {
          std::lock_guard Guard(Lock);
          if (!Failure) Failure = std::current_exception();
        }
        Halt();
        return;
      }
      TSlot& S = Slot[static_cast<std::size_t>(K % Slots)];
      {
        std::lock_guard Guard(Lock);
        S.Band = K;
        S.Ready = true;
      }
      S.Made.notify_one();
    }
  };

  std::optional<std::string> Problem = Output.Write(Encoder.Head());
  {
    std::vector<std::jthread> Pool;
    if (!Problem) {
      Pool.reserve(static_cast<std::size_t>(Workers));
      for (int I = 0; I < Workers; ++I) {
        try {
          Pool.emplace_back(Work);
        } catch (const std::system_error&) {
          break;  // no more threads to be had: fewer do the work
        }
      }
    }
    int RowsWritten = 0;
    for (int K = 0; K < Bands && !Problem; ++K) {
      TSlot& S = Slot[static_cast<std::size_t>(K % Slots)];
      if (Pool.empty()) {
        try {
          Produce(K);
        } catch (...) {
          Failure = std::current_exception();
          break;
        }
      } else {
        std::unique_lock Guard(Lock);
        S.Made.wait(Guard, [&] { return Stop || (S.Ready && S.Band == K); });
        if (!S.Ready || S.Band != K) break;
      }
      Encoder.PlaceBand(S.Encoded, [&](std::string_view Piece) {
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
