#pragma once

// output/: writing tiles, to files, devices and standard output. Standard
// C++ and POSIX on top of geometry/ (and zlib or ISA-L); no Qt, nothing of
// picture/. TTileSaver is the way in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "TileMeta.h"
#include "TileWriter.h"
#include "geometry/Gap.h"
#include "geometry/PixelBuffer.h"
#include "geometry/TileMap.h"
#include "geometry/TileType.h"

namespace skewpave {

enum class TTileFormat { Bmp, Png, Tiff, Webp, Jpeg };

// How a tile is encoded where its format gives a choice. Every pixel is
// kept exactly in BMP, PNG, TIFF and lossless WebP; lossy WebP and JPEG
// keep none exactly.
struct TTileEncoding {
  // WebP: lossy at this quality (0 to 100), lossless where none is
  // given. JPEG: its quality, TJpegEncoder::DefaultQuality where none is
  // given. The other formats take none.
  std::optional<int> Quality;
  // JPEG holds no alpha: a tile with transparency is laid over this
  // colour (0xRRGGBB), and refused where none is given.
  std::optional<std::uint32_t> Flatten;
};

// Saving a tile, the one path the command-line tool and the window share:
// the format follows the name (PNG when it ends in ".png", TIFF in ".tif"
// or ".tiff", WebP in ".webp", JPEG in ".jpg" or ".jpeg", any case; BMP
// otherwise, standard output "-" included), the
// bytes go through TOutputFile to the destination the name gives, and the
// tile is streamed band by band through TTileWriter, so that a rendered
// tile is never held whole (but as WebP, which libwebp encodes whole).
// Every format but JPEG keeps an alpha channel when the tile's pixels
// have one (any alpha other than 0xFF): PNG and TIFF as RGBA, BMP as 32
// bits a pixel, WebP with its alpha; an opaque tile is RGB PNG or TIFF or
// 24-bit BMP. JPEG refuses a tile with alpha, or lays it over the
// encoding's Flatten colour. The tile's TTileMeta goes in as each format
// can hold it: PNG, TIFF, WebP and JPEG the profile and resolution (PNG
// sRGB by name too), BMP the resolution. A wide tile (16 bits a channel,
// from a wide picture) is a 16-bit PNG or TIFF; BMP, WebP and JPEG hold 8
// bits a channel, and each of their channels is rounded to the nearest
// 8-bit value (KeepsSixteenBits tells a front end so, to say it). Every
// size a format cannot hold is refused before anything is written
// (TTileLimits). A TIFF file is finished at its start once its end is
// written, so it is refused, before anything is written, where the output
// cannot seek (a pipe, FIFO, terminal or device). Reasons are given
// without the file's name, as CannotWrite and the cause, for a user to
// read after it.
class TTileSaver {
 public:
  // What the reasons begin with, so that a front end can put its own
  // words for it in front of the cause.
  static constexpr std::string_view CannotWrite = "cannot write: ";

  static TTileFormat FormatFor(const std::string& Name);
  // The format a name asks for by its extension: PNG for ".png", TIFF for
  // ".tif" and ".tiff", WebP for ".webp", JPEG for ".jpg" and ".jpeg",
  // BMP for ".bmp" (any case) and for a name without one, standard output
  // "-" included; nothing for any other extension, which would put one
  // format's bytes under another's name.
  static std::optional<TTileFormat> NamedFormat(const std::string& Name);

  // The reason a Width x Height tile cannot be saved as Format, for its
  // size alone (and, for BMP and WebP, whether it holds alpha, and for
  // WebP whether it is lossless), so callers can ask before any work.
  static std::optional<std::string> SizeProblem(int Width, int Height, TTileFormat Format, bool Alpha = false,
                                                const TTileEncoding& Encoding = {});
  // The reason a tile whose pixels hold alpha (or not) cannot be saved
  // as Format with Encoding for anything but its size: JPEG's alpha
  // with no colour to lay it over, a quality where the format takes none
  // or out of range.
  static std::optional<std::string> EncodingProblem(TTileFormat Format, bool Alpha, const TTileEncoding& Encoding);
  // The longest side Format holds.
  static int MaxSide(TTileFormat Format);
  // The format's name as users know it: "PNG", "WebP" ...
  static std::string FormatName(TTileFormat Format);
  // Whether the format keeps every pixel exactly with Encoding.
  static bool Lossless(TTileFormat Format, const TTileEncoding& Encoding = {});

  // Renders the entry from Picture, with the map of Kind, straight into
  // the file named Name, as Format or else as FormatFor(Name); a wide
  // picture gives a wide tile. With a gap, Type is an entry of the picture
  // padded by it, and the tile holds alpha where the picture or the gap's
  // colour does.
  static std::optional<std::string> SaveRendered(const TTileType& Type, const TPixelBuffer& Picture,
                                                 const std::string& Name, const TTileWriter::TProgress& Progress = {},
                                                 TMapKind Kind = TMapKind::Literal,
                                                 std::optional<TTileFormat> Format = std::nullopt,
                                                 const TTileMeta& Meta = {}, const TTileEncoding& Encoding = {},
                                                 const TGap& Gap = {});

  // Writes a tile already in memory, as Format or else as FormatFor(Name).
  static std::optional<std::string> SaveBuffer(const TPixelBuffer& Tile, const std::string& Name,
                                               const TTileWriter::TProgress& Progress = {}, const TTileMeta& Meta = {},
                                               std::optional<TTileFormat> Format = std::nullopt,
                                               const TTileEncoding& Encoding = {});

  // A tile in memory as the bytes of a PNG file (for the clipboard), of
  // 16 bits a channel where the tile is wide; empty once Progress, told
  // the rows done, says to stop. Throws std::bad_alloc.
  static std::string PngBytes(const TPixelBuffer& Tile, const TTileWriter::TProgress& Progress = {},
                              const TTileMeta& Meta = {});

  // Whether any pixel's alpha is below 0xFF (of a wide buffer: 0xFFFF).
  static bool HasAlpha(const TPixelBuffer& Pixels);
  // Whether the tiles of Picture padded by Gap hold alpha: every tile
  // pixel is a pixel of the picture or of the gap's colour, as the
  // picture's width of pixel takes it.
  static bool TileHasAlpha(const TPixelBuffer& Picture, const TGap& Gap);

  // Whether Format keeps a wide tile's 16 bits a channel (PNG, TIFF);
  // the others hold 8, and a wide tile is rounded to them.
  static bool KeepsSixteenBits(TTileFormat Format);

 private:
  using TSource = std::variant<TTileWriter::TBandSource, TTileWriter::TWideBandSource>;
  static std::optional<std::string> Save(int Width, int Height, const TSource& Source, bool Alpha,
                                         const std::string& Name, TTileFormat Format,
                                         const TTileWriter::TProgress& Progress, const TTileMeta& Meta,
                                         const TTileEncoding& Encoding);
  static std::optional<std::string> Refusal(int Width, int Height, TTileFormat Format, bool Alpha,
                                            const TTileEncoding& Encoding);
};

}  // namespace skewpave
