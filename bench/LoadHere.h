#pragma once

// The two ways each format's benchmark decodes its file in this process,
// beside its library's own plain decode: the format's decoder alone into
// memory used again (DecodeHere), and a whole load as the loaders do it,
// the format decided by content, the header checked, the picture decoded
// and any failure worded (LoadHere, TPictureFile::Decode from memory),
// which shows what the checks before the decode add.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>

#include "decode/FormatDecoder.h"
#include "decode/PictureSource.h"
#include "picture/PictureFile.h"

namespace skewpave {

// Rows into one picture's memory, kept from decode to decode: 32-bit
// pixels, or 64-bit ones where the decoder keeps 16 bits a channel.
class TMemoryTarget : public TRowTarget {
 public:
  TMemoryTarget(int W, int H, bool Wide = false)
      : Width(W),
        Pixels(Wide ? 0 : static_cast<std::size_t>(W) * static_cast<std::size_t>(H)),
        WidePixels(Wide ? static_cast<std::size_t>(W) * static_cast<std::size_t>(H) : 0) {}
  std::uint32_t* Rows(int Y, int) override {
    return Pixels.empty() ? nullptr : Pixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width);
  }
  std::uint64_t* WideRows(int Y, int) override {
    return WidePixels.empty() ? nullptr
                              : WidePixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width);
  }
  int Width;
  std::vector<std::uint32_t> Pixels;
  std::vector<std::uint64_t> WidePixels;
};

// The file, of the format Extension names, decoded by its decoder after
// one header check (16-bit pictures kept at 16 bits where KeepDepth); a
// warning is a failure, as the files are sound.
inline void DecodeHere(benchmark::State& State, const std::string& File, const char* Extension,
                       bool KeepDepth = false) {
  TMemorySource Source(reinterpret_cast<const unsigned char*>(File.data()), File.size());
  const TPictureFormat& Format = *TPictureFormat::ByExtension(Extension);
  TPictureHeader Header;
  if (File.empty() || Header.Parse(Format, Source)) {
    State.SkipWithError("the header check refuses the file");
    return;
  }
  Header.KeepDepth(KeepDepth);
  TMemoryTarget Target(static_cast<int>(Header.Width), static_cast<int>(Header.Height), Header.Wide());
  for (auto _ : State) {
    auto Decoder = TFormatDecoder::Make(Format, Source, Header);
    TPictureMeta Meta;
    int Applied = 0;
    const TDecodeResult Result =
        Decoder->Run(Header, true, Meta, Applied, [&](int, int, bool) -> TRowTarget* { return &Target; });
    if (!Result.Ok() || Result.Warning != TDecodeWarning::None) State.SkipWithError("the decode failed");
    benchmark::DoNotOptimize(Target.Pixels.data());
    benchmark::DoNotOptimize(Target.WidePixels.data());
  }
  State.SetItemsProcessed(State.iterations() * Header.Width * Header.Height);
}

inline void LoadHere(benchmark::State& State, const std::string& File) {
  QByteArray Bytes = QByteArray::fromRawData(File.data(), static_cast<qsizetype>(File.size()));
  for (auto _ : State) {
    QBuffer Device(&Bytes);
    Device.open(QIODevice::ReadOnly);
    TPixelBuffer Picture;
    QString Reason, Warning;
    if (!TPictureFile::Decode(Device, nullptr, Picture, Reason, Warning)) State.SkipWithError("the load failed");
    benchmark::DoNotOptimize(Picture.Bits());
  }
}

}  // namespace skewpave
