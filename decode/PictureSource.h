#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/PictureHeader.h"

namespace skewpave {

// A picture file read by offset from an open descriptor, from Base on (a
// picture on standard input starts where the descriptor stood), with
// pread: the descriptor's own position, which another process may share,
// is never moved.
class TFdSource : public TPictureHeader::TSource {
 public:
  // Size: the file's size less Base, as fstat found it.
  TFdSource(int Fd, std::uint64_t Base);
  std::uint64_t Size() const override { return Bytes; }
  std::size_t ReadAt(std::uint64_t Offset, unsigned char* Buffer, std::size_t Count) override;
  // False where the descriptor could not be measured.
  bool Valid() const { return Ok; }

 private:
  int Fd;
  std::uint64_t Base;
  std::uint64_t Bytes = 0;
  bool Ok = false;
};

// Bytes in memory as a picture file: fixtures, fuzzers.
class TMemorySource : public TPictureHeader::TSource {
 public:
  TMemorySource(const unsigned char* Bytes, std::size_t Size) : Data(Bytes), Count(Size) {}
  std::uint64_t Size() const override { return Count; }
  std::size_t ReadAt(std::uint64_t Offset, unsigned char* Buffer, std::size_t Count) override;

 private:
  const unsigned char* Data;
  std::size_t Count;
};

// Reads a source front to back for libraries that read that way, keeping
// its place: Read gives fewer bytes than asked only at the end of the file
// or where it cannot be read.
class TSequentialReader {
 public:
  explicit TSequentialReader(TPictureHeader::TSource& Source) : Src(Source) {}
  std::size_t Read(unsigned char* Buffer, std::size_t Count) {
    const std::size_t Got = Src.ReadAt(At, Buffer, Count);
    At += Got;
    return Got;
  }
  std::uint64_t Position() const { return At; }
  void Seek(std::uint64_t Offset) { At = Offset; }
  TPictureHeader::TSource& Source() { return Src; }

 private:
  TPictureHeader::TSource& Src;
  std::uint64_t At = 0;
};

// The whole source in memory, for libraries that decode from a buffer
// (WebP); false where it could not be read whole.
bool ReadWhole(TPictureHeader::TSource& Source, std::vector<unsigned char>& Bytes);

}  // namespace skewpave
