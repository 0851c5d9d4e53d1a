#pragma once

// How output/'s encoders deflate: a band or strip of bytes as a raw
// deflate stream, through ISA-L's igzip where the build has it or through
// zlib, with the checksum arithmetic of whichever is used. For the
// encoders' own files only (it needs the build's SKEWPAVE_HAVE_ISAL).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#if defined(SKEWPAVE_HAVE_ISAL)
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace skewpave::deflater {

// Neither library takes more than 32 bits of input length per call.
constexpr std::size_t MaxPut = std::size_t{1} << 30;

// How a Put ends its input: mid-stream, with a full flush (byte aligned,
// nothing referring back), or with the final block.
enum class TEnd { None, Flush, Final };

// The two bytes of a zlib stream's header: deflate with a 32 KiB window
// (0x78), then the level hint (fastest, fast, default, best) with the
// check bits that make the pair a multiple of 31.
inline std::string_view ZlibHeader(bool Isal, int Level) {
  constexpr std::string_view Headers[] = {{"\x78\x01", 2}, {"\x78\x5E", 2}, {"\x78\x9C", 2}, {"\x78\xDA", 2}};
  if (Isal) return Headers[0];
  return Headers[Level < 2 ? 0 : Level < 6 ? 1 : Level == 6 ? 2 : 3];
}

inline std::uint32_t Adler32(std::uint32_t Adler, const unsigned char* Data, std::size_t Size) {
#if defined(SKEWPAVE_HAVE_ISAL)
  return isal_adler32(Adler, Data, Size);
#else
  return static_cast<std::uint32_t>(adler32_z(Adler, Data, Size));
#endif
}

// Gives Out room after its Used bytes, doubling it so that a band's
// output is copied only a few times as it grows.
inline void Reserve(std::string& Out, std::size_t Used) {
  constexpr std::size_t MinRoom = std::size_t{4} << 10;
  if (Out.size() - Used < MinRoom) Out.resize(std::max(Used + MinRoom, Out.size() * 2));
}

#if defined(SKEWPAVE_HAVE_ISAL)
// A raw deflate stream through igzip, appended to what Output holds. Each
// Put takes at most MaxPut bytes.
class TIsalDeflate {
 public:
  TIsalDeflate(int Level, std::string& Output)
      : Stream(std::make_unique<isal_zstream>()), Out(&Output), Used(Output.size()) {
    isal_deflate_init(Stream.get());
    Stream->level = static_cast<std::uint32_t>(Level);
    Stream->gzip_flag = IGZIP_DEFLATE;
    static constexpr std::size_t LevelBufferBytes[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT,
                                                       ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
    LevelBuffer.resize(LevelBufferBytes[Level]);
    Stream->level_buf = LevelBuffer.empty() ? nullptr : LevelBuffer.data();
    Stream->level_buf_size = static_cast<std::uint32_t>(LevelBuffer.size());
  }

  void Put(const unsigned char* Data, std::size_t Size, TEnd End) {
    Stream->next_in = const_cast<std::uint8_t*>(Data);
    Stream->avail_in = static_cast<std::uint32_t>(Size);
    Stream->flush = End == TEnd::Flush ? FULL_FLUSH : NO_FLUSH;
    Stream->end_of_stream = End == TEnd::Final ? 1 : 0;
    for (;;) {
      Reserve(*Out, Used);
      const std::size_t Room = std::min(Out->size() - Used, MaxPut);
      Stream->next_out = reinterpret_cast<std::uint8_t*>(Out->data() + Used);
      Stream->avail_out = static_cast<std::uint32_t>(Room);
      if (isal_deflate(Stream.get()) != COMP_OK) throw std::runtime_error("igzip refused the deflate state");
      Used += Room - Stream->avail_out;
      if (Stream->avail_in > 0) continue;
      if (End == TEnd::None) break;
      if (End == TEnd::Flush && Stream->avail_out > 0) break;
      if (End == TEnd::Final && Stream->internal_state.state == ZSTATE_END) break;
    }
  }

  void Finish() { Out->resize(Used); }
  // Starts a stream of its own after what Output holds now, with the
  // same level and buffers.
  void Restart() {
    isal_deflate_reset(Stream.get());
    Used = Out->size();
  }
  // The same, after what Output holds: one deflater's state and buffers
  // kept for stream after stream.
  void Restart(std::string& Output) {
    Out = &Output;
    Restart();
  }
  int Level() const { return static_cast<int>(Stream->level); }

 private:
  std::unique_ptr<isal_zstream> Stream;
  std::vector<std::uint8_t> LevelBuffer;
  std::string* Out;
  std::size_t Used;
};
#endif

// A raw deflate stream through zlib, appended to what Output holds. Each Put
// takes at most MaxPut bytes.
class TZlibDeflate {
 public:
  TZlibDeflate(int Level, std::string& Output) : Out(&Output), Used(Output.size()), StreamLevel(Level) {
    // Negative window bits: raw deflate, the zlib wrapper is the file's.
    if (deflateInit2(&Stream, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  }
  ~TZlibDeflate() { deflateEnd(&Stream); }
  TZlibDeflate(const TZlibDeflate&) = delete;
  TZlibDeflate& operator=(const TZlibDeflate&) = delete;

  void Put(const unsigned char* Data, std::size_t Size, TEnd End) {
    Stream.next_in = const_cast<Bytef*>(Data);
    Stream.avail_in = static_cast<uInt>(Size);
    const int Flush = End == TEnd::None ? Z_NO_FLUSH : End == TEnd::Flush ? Z_FULL_FLUSH : Z_FINISH;
    for (;;) {
      Reserve(*Out, Used);
      const std::size_t Room = std::min(Out->size() - Used, MaxPut);
      Stream.next_out = reinterpret_cast<Bytef*>(Out->data() + Used);
      Stream.avail_out = static_cast<uInt>(Room);
      // Z_BUF_ERROR only says that this call had nothing to do.
      const int Result = deflate(&Stream, Flush);
      if (Result != Z_OK && Result != Z_STREAM_END && Result != Z_BUF_ERROR)
        throw std::runtime_error("zlib refused the deflate state");
      Used += Room - Stream.avail_out;
      if (Stream.avail_in > 0) continue;
      if (End == TEnd::None) break;
      if (End == TEnd::Flush && Stream.avail_out > 0) break;
      if (End == TEnd::Final && Result == Z_STREAM_END) break;
    }
  }

  void Finish() { Out->resize(Used); }
  void Restart() {
    if (deflateReset(&Stream) != Z_OK) throw std::runtime_error("zlib refused the deflate state");
    Used = Out->size();
  }
  void Restart(std::string& Output) {
    Out = &Output;
    Restart();
  }
  int Level() const { return StreamLevel; }

 private:
  z_stream Stream{};
  std::string* Out;
  std::size_t Used;
  int StreamLevel;
};

}  // namespace skewpave::deflater
