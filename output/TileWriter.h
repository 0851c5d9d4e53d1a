#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace skewpave {

class TOutputFile;
class TTileEncoder;

// Streams a tile into a file without ever holding the whole tile: the
// tile is cut into bands of whole rows (about BandPixels pixels each, or
// fewer where the encoder asks, at least one row), which worker threads
// fill from a band source (the renderer, or rows of a tile already in
// memory) and encode in parallel, while the calling thread writes the
// encoded bands in file order. Workers hand bands over in runs of
// consecutive ones (about RunPixels pixels a run, at least one band), so
// that small bands cost no more hand-overs than large ones. The calling
// thread counts as one of the threads: it makes runs too whenever it has
// none to write.
// Memory: one run per thread is in flight, plus one being written and
// one ready to follow, each holding its encoded bytes, and each thread
// holds the pixels of one band (BytesPerPixel a pixel at most, both
// together; WideBytesPerPixel for a wide tile); the more threads, the
// fewer rows a band and the fewer bands a run holds, so that all of them
// stay within WorkingBytes whatever the number of cores. Only a tile whose single row is too wide for that goes
// beyond it, one row a band.
// Where the encoder asks (TIFF), band heights are a multiple of its rows,
// and what it has to say at the start of the file once the end is known
// is written there last, which needs an output that can seek.
// A failed write stops the workers at their next band and leaves the
// output to the caller to cancel. The source and the encoder's EncodeBand
// (EncodeWideBand) are called from several threads at once. A 32-bit
// source needs an encoder of 8 bits; a wide one takes either kind.
class TTileWriter {
 public:
  // Fills RowCount * Width pixels from Out on with tile rows FirstRow ..
  // FirstRow + RowCount - 1, top to bottom.
  using TBandSource = std::function<void(int FirstRow, int RowCount, std::uint32_t* Out)>;
  // The same for a wide tile: 0xAAAARRRRGGGGBBBB pixels, 16 bits a
  // channel.
  using TWideBandSource = std::function<void(int FirstRow, int RowCount, std::uint64_t* Out)>;
  // Told how many rows have been written so far; returns false to stop.
  using TProgress = std::function<bool(int RowsWritten)>;

  // What Write returns when Progress said stop.
  static inline const std::string Cancelled = "cancelled";

  static constexpr std::int64_t BandPixels = 1 << 20;
  // From this many workers on, the calling thread only writes.
  static constexpr int ManyWorkers = 8;
  static constexpr std::int64_t RunPixels = 1 << 18;
  static constexpr std::int64_t WorkingBytes = 32 << 20;
  // A pixel's four bytes and room for its encoded bytes.
  static constexpr std::int64_t BytesPerPixel = 8;
  // A wide pixel's eight bytes and room for its encoded bytes (up to
  // eight in a 16-bit file), or for the four it is narrowed to and theirs.
  static constexpr std::int64_t WideBytesPerPixel = 16;

  // Writes the Width x Height tile to Output, which must be open. Returns
  // nothing when every byte was written, "cancelled" when Progress said
  // stop, else the output's reason. Threads: 0 for as many as the
  // process may use (TCores). Exceptions from the source or the encoder (std::bad_alloc)
  // are passed on once every worker has stopped.
  static std::optional<std::string> Write(int Width, int Height, const TBandSource& Source, TTileEncoder& Encoder,
                                          TOutputFile& Output, int Threads = 0, const TProgress& Progress = {});
  // A wide tile: an encoder that KeepsSixteenBits gets its bands as they
  // are, any other one each band narrowed to 8 bits on its worker.
  static std::optional<std::string> Write(int Width, int Height, const TWideBandSource& Source, TTileEncoder& Encoder,
                                          TOutputFile& Output, int Threads = 0, const TProgress& Progress = {});

  // Count wide pixels rounded to 8 bits a channel, each channel v to
  // (v * 255 + 32767) / 65535, the nearest 8-bit value.
  static void Narrow(const std::uint64_t* In, std::size_t Count, std::uint32_t* Out);

  // The rows a band holds for a tile this wide, at most: about
  // BandPixels pixels.
  static int BandRows(int Width);
  // The rows a band holds when Workers threads fill bands of at most
  // MaxPixels pixels (Wide: of WideBytesPerPixel each).
  static int BandRows(int Width, int Workers, std::int64_t MaxPixels = BandPixels, bool Wide = false);
  // The bands a run holds, when bands are Rows rows of a tile this wide
  // and Workers threads make them.
  static int RunBands(int Width, int Rows, int Workers, bool Wide = false);
  // The runs held at once with Workers threads.
  static constexpr int SlotsFor(int Workers) { return Workers + 2; }

 private:
  // Write of either source (the other null).
  static std::optional<std::string> WriteAny(int Width, int Height, const TBandSource* Source,
                                             const TWideBandSource* WideSource, TTileEncoder& Encoder,
                                             TOutputFile& Output, int Threads, const TProgress& Progress);
};

}  // namespace skewpave
