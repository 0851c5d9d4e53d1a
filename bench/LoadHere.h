#pragma once

// A whole load in this process, as the loaders do it: the format decided
// by content, the header checked, the picture decoded and any failure
// worded (TPictureFile::Decode, from memory). Beside each format's
// decoder and its library's own plain decode, it shows what the checks
// before the decode add.

#include <benchmark/benchmark.h>

#include <string>

#include <QBuffer>
#include <QByteArray>

#include "picture/PictureFile.h"

namespace skewpave {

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
