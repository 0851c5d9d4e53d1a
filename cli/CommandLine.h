#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/PixelBuffer.h"
#include "geometry/TileMap.h"
#include "geometry/TileTypeList.h"
#include "output/TileSaver.h"

namespace skewpave {

// skewpave-cli: lists the tile types of a picture (or of a bare size),
// finds the tiles of its whole family nearest to an angle, and renders
// one tile (listed, or any of the family), or every listed one, with the
// literal or the seamless map, to BMP or PNG files or to standard output.
// Options are taken as GNU tools take them (getopt_long: "--opt value" or
// "--opt=value", anywhere among the arguments, "--" ends them). Run takes
// the arguments after the program name and returns the exit status: 0
// done, 1 a picture, entry or output that could not be used (one line on
// Err naming the file and the reason), 2 a usage error. Nothing is written
// on any error found before the first tile.
class TCommandLine {
 public:
  // Executable: the program's own file, whose version block --version reads.
  // Terminal: standard error is a terminal, so long work shows progress.
  explicit TCommandLine(std::string ProgramFile = std::string(), bool ErrorsOnTerminal = false)
      : Executable(std::move(ProgramFile)), Terminal(ErrorsOnTerminal) {}

  // The file name --all gives an entry's tile: "tile-018.4deg-190x63-id0.bmp".
  static std::string TileFileName(const TTileTypeEntry& Entry, TTileFormat Format = TTileFormat::Bmp);

  int Run(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);

  static const char* const UsageText;

 private:
  // What render --all writes, besides where.
  struct TAllOptions {
    TMapKind Kind = TMapKind::Literal;
    TTileFormat Format = TTileFormat::Bmp;
    std::optional<double> MaxSeam;
    std::optional<std::int64_t> MaxPixels;
  };

  int Dispatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int List(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int Render(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int Find(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int Version(std::ostream& Out, std::ostream& Err);
  bool LoadPicture(const std::string& FileName, TPixelBuffer& Picture, std::ostream& Err) const;
  std::optional<int> ReadSize(const std::vector<std::string>& Positional, const std::optional<std::string>& Size,
                              const std::string& Command, int& Width, int& Height, std::ostream& Err) const;
  std::optional<std::string> RenderType(const TTileType& Type, const TPixelBuffer& Picture,
                                        const std::string& OutputName, TMapKind Kind, TTileFormat Format,
                                        std::ostream& Err) const;
  int RenderAll(const TTileTypeList& List, const TPixelBuffer& Picture, const std::string& Folder,
                const TAllOptions& Options, std::ostream& Err) const;

  std::string Executable;
  bool Terminal;
  bool Quiet = false;
};

}  // namespace skewpave
