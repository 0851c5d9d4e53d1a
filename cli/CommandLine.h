#pragma once

// cli/: skewpave-cli, a file pair per command and what they share. It
// reads pictures with picture/, writes tiles with output/, takes the
// tiles from geometry/ and its version from version/.

#include <iosfwd>
#include <string>
#include <vector>

#include "CommandInput.h"
#include "geometry/TileTypeList.h"
#include "output/TileSaver.h"

namespace skewpave {

// skewpave-cli: lists the tile types of a picture (or of a bare size),
// finds the tiles of its whole family nearest to an angle, and renders
// one tile (listed, or any of the family), or every listed one, with the
// literal or the seamless map, to PNG, TIFF, BMP, WebP or JPEG files or to
// standard output.
// Options are taken as GNU tools take them (getopt_long: "--opt value" or
// "--opt=value", anywhere among the arguments, "--" ends them). Run takes
// the arguments after the program name, hands them to the command they
// name (ListCommand, RenderCommand, FindCommand) and returns the exit
// status: 0 done, 1 a picture, entry or output that could not be used
// (one line on Err naming the file and the reason), 2 a usage error.
// Nothing is written on any error found before the first tile.
class TCommandLine {
 public:
  // Executable: the program's own file, whose version block --version reads.
  // Terminal: standard error is a terminal, so long work shows progress.
  explicit TCommandLine(std::string ProgramFile = std::string(), bool ErrorsOnTerminal = false);

  // The file name --all gives an entry's tile: "tile-018.4deg-190x63-id0.bmp".
  static std::string TileFileName(const TTileTypeEntry& Entry, TTileFormat Format = TTileFormat::Bmp);

  int Run(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);

  static const char* const UsageText;

 private:
  int Dispatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int Version(std::ostream& Out, std::ostream& Err);

  std::string Executable;
  cli::TCommandInput Input;
};

}  // namespace skewpave
