/*
 * Serves a picture's bytes by offset, from a descriptor or from memory, cutting each request off
 * at the source's end, so a short count is how a caller learns that the bytes stop. ReadWhole uses
 * the same interface, Size and then ReadAt, to fill one buffer.
 */
#include "decode/PictureSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace skewpave {

TFdSource::TFdSource(int Descriptor, std::uint64_t Start) : Fd(Descriptor), Base(Start) {
  struct stat Info {};
  if (fstat(Fd, &Info) != 0 || Info.st_size < 0) return;
  const auto Whole = static_cast<std::uint64_t>(Info.st_size);
  // A start at or past the end gives an empty source that is still valid.
  Bytes = Whole > Base ? Whole - Base : 0;
  Ok = true;
}

std::size_t TFdSource::ReadAt(std::uint64_t Offset, unsigned char* Buffer, std::size_t Count) {
  if (Offset >= Bytes) return 0;
  Count = static_cast<std::size_t>(std::min<std::uint64_t>(Count, Bytes - Offset));
  std::size_t Got = 0;
  while (Got < Count) {
    const std::uint64_t At = Base + Offset + Got;
    if (At > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
    const ssize_t Read = pread(Fd, Buffer + Got, Count - Got, static_cast<off_t>(At));
    // A signal can interrupt pread before it has read anything, so the same bytes are asked for
    // again.
    if (Read < 0 && errno == EINTR) continue;
    if (Read <= 0) break;
    Got += static_cast<std::size_t>(Read);
  }
  return Got;
}

std::size_t TMemorySource::ReadAt(std::uint64_t Offset, unsigned char* Buffer, std::size_t Wanted) {
  if (Offset >= Count) return 0;
  const auto Take = static_cast<std::size_t>(std::min<std::uint64_t>(Wanted, Count - Offset));
  std::memcpy(Buffer, Data + Offset, Take);
  return Take;
}

bool ReadWhole(TPictureHeader::TSource& Source, std::vector<unsigned char>& Bytes) {
  const std::uint64_t Size = Source.Size();
  if (Size > std::numeric_limits<std::size_t>::max() / 2) return false;
  Bytes.resize(static_cast<std::size_t>(Size));
  // After a short read Bytes keeps its full size, so its contents count only on true.
  return Source.ReadAt(0, Bytes.data(), Bytes.size()) == Bytes.size();
}

}  // namespace skewpave
