/*
 * Turns an argument list into one command's run and an exit status. Run wraps Dispatch, which
 * strips leading quiet flags, answers help and version requests itself and passes the remaining
 * arguments to the list, render or find function. All of them work on the one Input member, whose
 * terminal flag comes from the constructor and whose quiet flag can be set before or after the
 * command's name. Output is checked once, in Run, after the command has returned, so a command
 * need not test its own writes to Out.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <ostream>

#include "FindCommand.h"
#include "ListCommand.h"
#include "Messages.h"
#include "RenderCommand.h"
#include "version/Version.h"

namespace skewpave {

using cli::Failure;
using cli::UsageError;

// Some numbers here repeat values set in code: the 10 tiles and the 16384 pixels of find are the
// starting values of Count and MaxSide in FindCommand. Change both together, and the command's own
// usage text as well.
const char* const TCommandLine::UsageText =
    "Usage:\n"
    "  skewpave-cli list [--json] [--dpi N] [--units in|cm] [--gap N[xM]]\n"
    "                    (PICTURE | - | --size WxH)\n"
    "  skewpave-cli render PICTURE (--id N | --angle DEG) [--seamless] -o TILE\n"
    "  skewpave-cli render PICTURE --mag M --lap L --type T [--seamless] -o TILE\n"
    "  skewpave-cli render PICTURE --all [--seamless] [--max-seam X] [--max-pixels N] -o FOLDER\n"
    "  skewpave-cli find (PICTURE | - | --size WxH) --angle DEG [--max-side N]\n"
    "                    [--repeat L[xL]] [--count K] [--dpi N] [--units in|cm] [--json]\n"
    "                    [--gap N[xM]]\n"
    "  skewpave-cli COMMAND --help\n"
    "  skewpave-cli --help | --version\n"
    "\n"
    "Lists every angle at which PICTURE, turned and laid in staggered rows\n"
    "without gaps or overlaps, repeats with a rectangular tile, finds the\n"
    "tiles nearest to any angle, and renders such a tile as a PNG, TIFF, BMP,\n"
    "WebP or JPEG file.\n"
    "\n"
    "list     one tab-separated line per entry, in ID order:\n"
    "         id angle width height mag lap type seam\n"
    "         (mag: picture copies per tile; type: orientation variant 1-8;\n"
    "         seam: how far, in pixels, the pattern jumps across the tile's\n"
    "         right or bottom edge, whichever is more: under 0.05 the\n"
    "         seam does not show); --json prints them as a JSON array\n"
    "         At a resolution, --dpi N or the picture's own, two columns\n"
    "         more give the tile's size on paper: width_in height_in, or\n"
    "         width_cm height_cm with --units cm\n"
    "render   writes the tile of the entry with ID N, or of the entry whose\n"
    "         angle reads DEG at one decimal (e.g. 18.4), as PNG, TIFF, BMP,\n"
    "         WebP or JPEG by the name's extension (.png, .tif, .bmp, .webp,\n"
    "         .jpg, none: BMP) or --format; --quality Q makes WebP lossy and\n"
    "         sets JPEG's (only PNG, TIFF, BMP and lossless WebP keep every\n"
    "         pixel exact); - is standard output; --all writes every\n"
    "         entry's tile into FOLDER, named by angle, size and ID\n"
    "         (--max-seam and --max-pixels choose which), leaves out those\n"
    "         too large for the format, naming each, and stops at the first\n"
    "         it cannot write;\n"
    "         --mag, --lap and --type render any tile of the family,\n"
    "         listed or not (Mag 1-99, a Lap the picture admits, type 1-8);\n"
    "         --seamless renders the tile with the seamless map, which takes\n"
    "         the seam's jump out by turning the tile a fraction of a pixel\n"
    "         less towards its far edges, so that it repeats exactly\n"
    "find     the K (default 10) tiles of the whole family nearest to DEG\n"
    "         degrees whose sides are both at most N (default 16384) pixels,\n"
    "         nearest first, then smallest, one angle each:\n"
    "         angle width height mag lap type seam error id\n"
    "         (error: degrees from DEG; id: the entry's ID, - when the\n"
    "         list does not hold it); --json prints them as a JSON array;\n"
    "         the sizes on paper as list gives them; --max-side also takes\n"
    "         a length, 24in, 61cm or 610mm, at the resolution; --repeat\n"
    "         24in (or 61cmx30cm) keeps the tiles whose width (and height)\n"
    "         go a whole number of times into the length, within half a\n"
    "         pixel; --format F keeps to the tiles render can write as F\n"
    "\n"
    "--gap N or NxM (list, render, find) puts N empty pixels right of every\n"
    "copy of the picture and M (N when only one is given) below it, 0 to\n"
    "65535: the entries, the tiles found and every tile are those of the\n"
    "picture padded to (W + N) x (H + M); render [--gap-colour C] fills them\n"
    "with #RRGGBB, #RRGGBBAA, white, black or transparent (the default).\n"
    "\n"
    "Options take their value after a space or an equals sign (--id 3 or\n"
    "--id=3), anywhere among the arguments; -- ends them.\n"
    "-q, --quiet silences progress lines and warnings, not errors.\n"
    "\n"
    "PICTURE is a BMP, PNG, JPEG, GIF, TIFF or WebP file, its format chosen\n"
    "by its extension; - reads the picture from standard input, its format\n"
    "decided by its content. Pictures and --size may have up to 268435456\n"
    "pixels (2^28) and 65535 on a side.\n"
    "\n"
    "Exit status: 0 done, 1 a file or entry could not be used (or find\n"
    "found no tile within N), 2 usage error; interrupted, the shell's status\n"
    "for the signal (130 for Ctrl-C), with no file left half written.\n";

// Only the terminal flag is known this early; the other fields of Input keep their defaults until
// arguments are read.
TCommandLine::TCommandLine(std::string ProgramFile, bool ErrorsOnTerminal) : Executable(std::move(ProgramFile)) {
  Input.Terminal = ErrorsOnTerminal;
}

std::string TCommandLine::TileFileName(const TTileTypeEntry& Entry, TTileFormat Format) {
  // The cli:: prefix is needed: inside this member the bare name would find the member itself and
  // call it without end.
  return cli::TileFileName(Entry, Format);
}

// Exceptions derived from std::exception end here as one line on Err and a failure status, so
// commands can let them pass through.
int TCommandLine::Run(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  try {
    const int Status = Dispatch(Args, Out, Err);
    // A list or help text that did not reach its reader is a failure,
    // whether the device is full or the reading end of a pipe has gone.
    // A write that failed part way through a long list left its reason in
    // errno, and nothing has been written since; otherwise the flush
    // gives its own.
    if (Out.good()) errno = 0;
    // On a stream that has already failed, flush writes nothing and the test is still true, so the
    // errno of the earlier failure survives to be reported. A failure here replaces whatever
    // status the command returned, success included.
    if (!Out.flush()) {
      // Copied at once, because building the message may allocate memory and change errno.
      const int Error = errno;
      // An errno of 0 means the stream failed without a system reason; strerror(0) would then
      // describe no error at all, so a plain phrase stands in.
      return Failure(Err, std::string("cannot write to standard output: ") +
                              (Error != 0 ? std::strerror(Error) : "write error"));
    }
    return Status;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so this handler has to come before the general one to
    // give its clearer message.
    return Failure(Err, "not enough memory for this picture or tile");
  } catch (const std::exception& E) {
    return Failure(Err, E.what());
  }
}

int TCommandLine::Dispatch(const std::vector<std::string>& Given, std::ostream& Out, std::ostream& Err) {
  // A copy, since the caller's list is const and the loop below removes entries: "-q list a.png"
  // becomes "list a.png".
  std::vector<std::string> Args = Given;
  // -q may come before the command as well.
  while (!Args.empty() && (Args.front() == "-q" || Args.front() == "--quiet")) {
    Input.Quiet = true;
    Args.erase(Args.begin());
  }
  // Tested after the quiet flags are gone, so "-q" alone also counts as a missing command.
  if (Args.empty()) return UsageError(Err, "missing command");
  // A reference into Args, so Args must not be changed from here on.
  const std::string& Command = Args.front();
  // A -q that follows the command is still in Rest; the command's own option parsing deals with
  // it, through Input.Quiet.
  const std::vector<std::string> Rest(Args.begin() + 1, Args.end());
  if (Command == "--help" || Command == "-h") {
    Out << UsageText;
    return 0;
  }
  if (Command == "--version" || Command == "-V") return Version(Out, Err);
  if (Command == "list") return cli::ListCommand(Rest, Input, Out, Err);
  if (Command == "render") return cli::RenderCommand(Rest, Input, Out, Err);
  if (Command == "find") return cli::FindCommand(Rest, Input, Out, Err);
  // Reached only when no known option or command matched, so the dash merely decides which word
  // the message uses.
  if (Command.starts_with("-")) return UsageError(Err, "unknown option '" + Command + "'");
  return UsageError(Err, "unknown command '" + Command + "'");
}

// Reads the name and number from the program file itself, so this source holds no version text to
// keep up to date. Both must be present: if either is empty the command fails and prints nothing
// on Out.
int TCommandLine::Version(std::ostream& Out, std::ostream& Err) {
  const TVersion Info(Executable);
  if (Info.ProductName().empty() || Info.FileVersion().empty())
    return Failure(Err, Executable + ": no version information in the program file");
  Out << Info.ProductName() << ' ' << Info.FileVersion() << '\n';
  return 0;
}

}  // namespace skewpave
