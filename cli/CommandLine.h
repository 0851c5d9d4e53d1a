#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

// skewpave-cli: lists the tile types of a picture (or of a bare size) and
// renders one of them to a BMP file. Run takes the arguments after the
// program name and returns the exit status: 0 done, 1 a picture, entry or
// output that could not be used (one line on Err naming the file and the
// reason), 2 a usage error.
class TCommandLine {
 public:
  // Executable: the program's own file, whose version block --version reads.
  explicit TCommandLine(std::string Executable = std::string()) : Executable(std::move(Executable)) {}

  int Run(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);

  static const char* const UsageText;

 private:
  int Dispatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int List(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int Render(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
  int Version(std::ostream& Out, std::ostream& Err);

  std::string Executable;
};
