#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/PixelBuffer.h"
#include "geometry/TileMap.h"
#include "geometry/TileTypeList.h"

namespace skewpave {

// skewpave-cli: lists the tile types of a picture (or of a bare size),
// finds the tiles of its whole family nearest to an angle, and renders
// one tile (listed, or any of the family), or every listed one, with the
// literal or the seamless map, to BMP or PNG files or as BMP to standard
// output. Run takes the arguments after the program name and
// returns the exit status: 0 done, 1 a picture, entry or output that could
// not be used (one line on Err naming the file and the reason), 2 a usage
// error.
class TCommandLine {
 public:
  // Executable: the program's own file, whose version block --version reads.
  // Terminal: standard error is a terminal, so --all shows its progress.
  explicit TCommandLine(std::string ProgramFile = std::string(), bool ErrorsOnTerminal = false)
      : Executable(std::move(ProgramFile)), Terminal(ErrorsOnTerminal) {}

  // The file name --all gives an entry's tile: "tile-018.4deg-190x63-id0.bmp".
  static std::string TileFileName(const TTileTypeEntry& Entry);

  int Run(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);

  static const char* const UsageText;

 private:
  int Dispatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int List(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int Render(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int Find(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int Version(std::ostream& Out, std::ostream& Err);
  static std::optional<int> ReadSize(const std::vector<std::string>& Args, const std::string& Command, int& Width,
                                     int& Height, std::ostream& Err);
  static std::optional<std::string> RenderType(const TTileType& Type, const TPixelBuffer& Picture,
                                               const std::string& OutputName, TMapKind Kind);
  int RenderAll(const TTileTypeList& List, const TPixelBuffer& Picture, const std::string& Folder, TMapKind Kind,
                std::ostream& Err);

  std::string Executable;
  bool Terminal;
};

}  // namespace skewpave
