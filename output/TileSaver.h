#pragma once

// output/: writing tiles, to files, devices and standard output. Standard
// C++ and POSIX on top of geometry/ (and zlib or ISA-L); no Qt, nothing of
// picture/. TTileSaver is the way in.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "TileMeta.h"
#include "TileWriter.h"
#include "geometry/PixelBuffer.h"
#include "geometry/TileMap.h"
#include "geometry/TileType.h"

namespace skewpave {

enum class TTileFormat { Bmp, Png, Tiff };

// Saving a tile, the one path the command-line tool and the window share:
// the format follows the name (PNG when it ends in ".png", TIFF in ".tif"
// or ".tiff", any case; BMP otherwise, standard output "-" included), the
// bytes go through TOutputFile to the destination the name gives, and the
// tile is streamed band by band through TTileWriter, so that a rendered
// tile is never held whole. Every format keeps an alpha channel when the
// tile's pixels have one (any alpha other than 0xFF): PNG and TIFF as
// RGBA, BMP as 32 bits a pixel; an opaque tile is RGB PNG or TIFF or
// 24-bit BMP. The tile's TTileMeta goes in as each format can hold it:
// PNG and TIFF the profile and resolution (PNG sRGB by name too), BMP the
// resolution. A wide tile (16 bits a channel, from a wide picture) is a
// 16-bit PNG or TIFF; BMP holds 8 bits a channel, and each of its
// channels is rounded to the nearest 8-bit value (KeepsSixteenBits
// tells a front end so, to say it). A TIFF file is finished at its start once its end is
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
  // ".tif" and ".tiff", BMP for ".bmp" (any case) and for a name without
  // one, standard output "-" included; nothing for any other extension,
  // which would put one format's bytes under another's name.
  static std::optional<TTileFormat> NamedFormat(const std::string& Name);

  // The reason a Width x Height tile cannot be saved as Format, for its
  // size alone (and, for BMP, whether it holds alpha), so callers can ask
  // before any work.
  static std::optional<std::string> SizeProblem(int Width, int Height, TTileFormat Format, bool Alpha = false);

  // Renders the entry from Picture, with the map of Kind, straight into
  // the file named Name, as Format or else as FormatFor(Name); a wide
  // picture gives a wide tile.
  static std::optional<std::string> SaveRendered(const TTileType& Type, const TPixelBuffer& Picture,
                                                 const std::string& Name,
                                                 const TTileWriter::TProgress& Progress = {},
                                                 TMapKind Kind = TMapKind::Literal,
                                                 std::optional<TTileFormat> Format = std::nullopt,
                                                 const TTileMeta& Meta = {});

  // Writes a tile already in memory, as Format or else as FormatFor(Name).
  static std::optional<std::string> SaveBuffer(const TPixelBuffer& Tile, const std::string& Name,
                                               const TTileWriter::TProgress& Progress = {},
                                               const TTileMeta& Meta = {},
                                               std::optional<TTileFormat> Format = std::nullopt);

  // A tile in memory as the bytes of a PNG file (for the clipboard), of
  // 16 bits a channel where the tile is wide; empty once Progress, told
  // the rows done, says to stop. Throws std::bad_alloc.
  static std::string PngBytes(const TPixelBuffer& Tile, const TTileWriter::TProgress& Progress = {},
                              const TTileMeta& Meta = {});

  // Whether any pixel's alpha is below 0xFF (of a wide buffer: 0xFFFF).
  static bool HasAlpha(const TPixelBuffer& Pixels);

  // Whether Format keeps a wide tile's 16 bits a channel (PNG, TIFF);
  // the others hold 8, and a wide tile is rounded to them.
  static bool KeepsSixteenBits(TTileFormat Format);

 private:
  using TSource = std::variant<TTileWriter::TBandSource, TTileWriter::TWideBandSource>;
  static std::optional<std::string> Save(int Width, int Height, const TSource& Source, bool Alpha,
                                         const std::string& Name, TTileFormat Format,
                                         const TTileWriter::TProgress& Progress, const TTileMeta& Meta = {});
};

}  // namespace skewpave
