// libFuzzer entry: bytes -> the BMP loader -> tile types -> the tile of the
// smallest entry. Any crash, sanitizer report or broken invariant is a find.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <QBuffer>
#include <QByteArray>

#include "geometry/RenderTile.h"
#include "geometry/TileTypeList.h"
#include "decode/BmpHeader.h"
#include "picture/PictureFile.h"
#include "decode/PictureFormat.h"

using namespace skewpave;

namespace {

// Larger pictures are valid input but only slow the search down: decoding
// and rendering a megapixel under the sanitizers takes a few hundred
// milliseconds, 64 K pixels a few; and a long side makes the tile type
// walk slow whatever the pixel count (a 65535 x 1 picture takes 100 ms).
constexpr std::uint64_t MaxFuzzPixels = 1 << 16;
constexpr std::int64_t MaxFuzzSide = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TBmpHeader Header;
  if (!Header.Parse(Data, Size, Size) &&
      (static_cast<std::uint64_t>(Header.Width) * static_cast<std::uint64_t>(Header.Height) > MaxFuzzPixels ||
       std::max(Header.Width, Header.Height) > MaxFuzzSide))
    return 0;

  QByteArray Bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  QBuffer Device(&Bytes);
  Device.open(QIODevice::ReadOnly);
  TPixelBuffer Picture;
  QString Reason, Warning;
  if (!TPictureFile::Decode(Device, TPictureFormat::ByExtension("bmp"), Picture, Reason, Warning)) {
    if (Reason.isEmpty()) std::abort();
    return 0;
  }
  if (Picture.IsEmpty()) std::abort();

  TTileTypeList List;
  List.MakeTileTypes(Picture.Width(), Picture.Height());
  if (List.Count() < MaxTileTypes) std::abort();
  const TTileTypeEntry* Smallest = &List[0];
  for (const TTileTypeEntry& Entry : List.All())
    if (static_cast<std::uint64_t>(Entry.Type.Width) * static_cast<std::uint64_t>(Entry.Type.Height) <
        static_cast<std::uint64_t>(Smallest->Type.Width) * static_cast<std::uint64_t>(Smallest->Type.Height))
      Smallest = &Entry;
  TPixelBuffer Tile;
  RenderTile(Smallest->Type, Picture, Tile);
  if (Tile.Width() != Smallest->Type.Width || Tile.Pixel(0, 0) != Picture.Pixel(0, 0)) std::abort();
  return 0;
}
