/*
 * Manages the storage behind pixel buffers, which comes either from aligned operator new or from
 * mmap. The deleter stored with the pointer records which, so moving a buffer keeps the right way
 * to free it. SetSize allocates and leaves pixels unset, FromMapping adopts pages, and Cleared
 * picks between the two by size.
 */
#include "PixelBuffer.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace skewpave {

namespace {

// Buffers from this size on are aligned to the huge page size and rounded
// up to whole huge pages; smaller ones to a cache line.
constexpr std::size_t HugePageBytes = std::size_t{2} << 20;
// Starting at two huge pages keeps the rounding below half of what was asked for: just over 4 MB
// takes 6 MB.
constexpr std::size_t HugeFromBytes = 2 * HugePageBytes;
constexpr std::size_t CacheLineBytes = 64;

void AdviseHugePages([[maybe_unused]] void* Start, [[maybe_unused]] std::size_t Bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only advice: where transparent huge pages are off this fails harmlessly.
  madvise(Start, Bytes, MADV_HUGEPAGE);
#endif
}

}  // namespace

void TPixelBuffer::TRelease::operator()(void* Pixels) const noexcept {
#if defined(__linux__)
  // A nonzero MappedBytes marks pages for munmap; otherwise Alignment must be the one given to
  // operator new.
  if (MappedBytes != 0) {
    munmap(Pixels, MappedBytes);
    return;
  }
#endif
  ::operator delete[](Pixels, std::align_val_t{Alignment});
}

// The size check comes before ownership is taken, so when it throws the mapping is still the
// caller's to unmap.
TPixelBuffer TPixelBuffer::FromMapping(int Width, int Height, void* Mapping, std::size_t Bytes, bool Wide) {
  const std::size_t PixelBytes = Wide ? 8 : 4;
  if (Width < 0 || Height < 0 ||
      static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) > Bytes / PixelBytes)
    throw std::invalid_argument("a mapping smaller than its pixels");
  TPixelBuffer Buffer;
  Buffer.Data = std::unique_ptr<void, TRelease>(Mapping, TRelease{0, Bytes});
  Buffer.W = Width;
  Buffer.H = Height;
  Buffer.IsWide = Wide;
  return Buffer;
}

TPixelBuffer::TPixelBuffer(int Width, int Height, bool Wide) { SetSize(Width, Height, Wide); }

TPixelBuffer TPixelBuffer::Cleared(int Width, int Height, bool Wide) {
  if (Width < 0 || Height < 0) throw std::invalid_argument("negative pixel buffer size");
  const std::size_t Count = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
  const std::size_t PixelBytes = Wide ? 8 : 4;
#if defined(__linux__)
  // The first test keeps the product and the rounding up from overflowing. A count that fails it
  // goes on to SetSize, which throws bad_alloc.
  if (Count <= std::numeric_limits<std::size_t>::max() / PixelBytes - HugePageBytes &&
      Count * PixelBytes >= HugeFromBytes) {
    const std::size_t Bytes = (Count * PixelBytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
    void* Fresh = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Fresh == MAP_FAILED) throw std::bad_alloc();
    AdviseHugePages(Fresh, Bytes);
    return FromMapping(Width, Height, Fresh, Bytes, Wide);
  }
#endif
  TPixelBuffer Buffer(Width, Height, Wide);
  std::fill_n(static_cast<unsigned char*>(Buffer.Bytes()), Buffer.ByteCount(), static_cast<unsigned char>(0));
  return Buffer;
}

void TPixelBuffer::SetSize(int Width, int Height) { SetSize(Width, Height, IsWide); }

void TPixelBuffer::SetSize(int Width, int Height, bool Wide) {
  if (Width < 0 || Height < 0) throw std::invalid_argument("negative pixel buffer size");
  const std::size_t Count = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
  const std::size_t PixelBytes = Wide ? 8 : 4;
  // Only the byte count matters: 100 x 50 narrow pixels and 50 x 50 wide ones both take 20000
  // bytes, so the storage is reused.
  if (Data && Count * PixelBytes == ByteCount()) {
    W = Width;
    H = Height;
    IsWide = Wide;
    return;
  }
  // Freeing first keeps old and new storage from existing together. With the sides at 0, an
  // allocation that throws leaves a valid empty buffer.
  Data.reset();
  W = 0;
  H = 0;
  IsWide = Wide;
  if (Count > 0) {
    if (Count > std::numeric_limits<std::size_t>::max() / PixelBytes - HugePageBytes) throw std::bad_alloc();
    std::size_t Bytes = Count * PixelBytes;
    const std::size_t Alignment = Bytes >= HugeFromBytes ? HugePageBytes : CacheLineBytes;
    // Rounds up to a whole multiple of Alignment: 100 bytes become 128.
    Bytes = (Bytes + Alignment - 1) / Alignment * Alignment;
    const std::align_val_t Align{Alignment};
    void* Storage = ::operator new[](Bytes, Align);
    if (Alignment == HugePageBytes) AdviseHugePages(Storage, Bytes);
    Data = std::unique_ptr<void, TRelease>(Storage, TRelease{Alignment, 0});
  }
  W = Width;
  H = Height;
}

bool TPixelBuffer::Reshape(int Width, int Height) {
  if (Width < 0 || Height < 0 ||
      static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) != PixelCount())
    return false;
  W = Width;
  H = Height;
  return true;
}

bool TPixelBuffer::operator==(const TPixelBuffer& Other) const {
  // Equal sides and pixel width make both byte counts equal, so the comparison below stays within
  // Other's storage.
  if (W != Other.W || H != Other.H || IsWide != Other.IsWide) return false;
  const auto* Mine = static_cast<const unsigned char*>(Data.get());
  return std::equal(Mine, Mine + ByteCount(), static_cast<const unsigned char*>(Other.Data.get()));
}

}  // namespace skewpave
