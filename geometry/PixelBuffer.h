#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace skewpave {

// A picture or tile held in memory: Width x Height pixels, rows top to
// bottom with no padding, each pixel one 32-bit value (0xAARRGGBB, 8 bits a
// channel) or, in a wide buffer, one 64-bit value (0xAAAARRRRGGGGBBBB, 16
// bits a channel, the same order). The values are opaque to the geometry:
// they are copied, never interpreted. Row, Bits and Pixel serve 32-bit
// buffers, WideRow, WideBits and WidePixel wide ones; asking a buffer for
// the other width is a fault of the caller (checked in debug builds). Sizes and offsets are
// computed in 64 bits so a tile of several hundred megapixels indexes safely.
// Large buffers are aligned to 2 MB and, where the system offers it, backed
// by huge pages, so that first touching them costs a few hundred page
// faults rather than a hundred thousand. Pages are not touched here: the
// first writer (usually one rendering thread per band) maps them.
class TPixelBuffer {
 public:
  TPixelBuffer() = default;
  TPixelBuffer(int Width, int Height, bool Wide = false);

  // Gives the buffer a new size, of the width of pixel it has (or of
  // Wide's); the old pixels are dropped and the new ones are left unset,
  // for the caller to overwrite every one. Storage of the same byte count
  // is kept rather than freed and mapped again.
  void SetSize(int Width, int Height);
  void SetSize(int Width, int Height, bool Wide);

  // The same pixels, in the same order, as rows of another width: a
  // picture turned a quarter as it was decoded. Width x Height must be
  // the pixel count the buffer has; false, and nothing changed, if not.
  bool Reshape(int Width, int Height);

  int Width() const { return W; }
  int Height() const { return H; }
  bool IsEmpty() const { return W <= 0 || H <= 0; }
  std::size_t PixelCount() const { return static_cast<std::size_t>(W) * static_cast<std::size_t>(H); }
  // 16 bits a channel, 8 bytes a pixel.
  bool Wide() const { return IsWide; }
  std::size_t PixelBytes() const { return IsWide ? 8 : 4; }
  std::size_t ByteCount() const { return PixelCount() * PixelBytes(); }

  std::uint32_t* Row(int Y) { return Bits() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(W); }
  const std::uint32_t* Row(int Y) const { return Bits() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(W); }
  std::uint32_t Pixel(int X, int Y) const { return Row(Y)[X]; }
  void SetPixel(int X, int Y, std::uint32_t Value) { Row(Y)[X] = Value; }
  std::uint32_t* Bits() {
    assert(!IsWide);
    return static_cast<std::uint32_t*>(Data.get());
  }
  const std::uint32_t* Bits() const {
    assert(!IsWide);
    return static_cast<const std::uint32_t*>(Data.get());
  }

  std::uint64_t* WideRow(int Y) { return WideBits() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(W); }
  const std::uint64_t* WideRow(int Y) const {
    return WideBits() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(W);
  }
  std::uint64_t WidePixel(int X, int Y) const { return WideRow(Y)[X]; }
  void SetWidePixel(int X, int Y, std::uint64_t Value) { WideRow(Y)[X] = Value; }
  std::uint64_t* WideBits() {
    assert(IsWide);
    return static_cast<std::uint64_t*>(Data.get());
  }
  const std::uint64_t* WideBits() const {
    assert(IsWide);
    return static_cast<const std::uint64_t*>(Data.get());
  }

  // The pixels' bytes, of either width.
  void* Bytes() { return Data.get(); }
  const void* Bytes() const { return Data.get(); }

  bool operator==(const TPixelBuffer& Other) const;

  // Takes over Bytes of pages mapped with mmap that hold Width x Height
  // pixels (a picture handed over by another process through shared
  // memory, used where it lies); they are unmapped when the buffer lets go
  // of them. Resizing to another pixel count drops them for storage of
  // its own.
  static TPixelBuffer FromMapping(int Width, int Height, void* Mapping, std::size_t Bytes, bool Wide = false);
  // Width x Height pixels that are all 0 (transparent black), without a
  // pass over them where the system can help: a large buffer comes as
  // fresh pages, which read as zero until written, so a decoder that
  // writes every pixel pays for each page once, and rows a damaged file
  // leaves out stay 0.
  static TPixelBuffer Cleared(int Width, int Height, bool Wide = false);

 private:
  struct TRelease {
    std::size_t Alignment;
    std::size_t MappedBytes;  // nonzero: pages of mmap, not of operator new
    void operator()(void* Pixels) const noexcept;
  };

  int W = 0;
  int H = 0;
  bool IsWide = false;
  std::unique_ptr<void, TRelease> Data;
};

}  // namespace skewpave
