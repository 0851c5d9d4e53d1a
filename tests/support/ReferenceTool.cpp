/*
 * Decodes a picture file with a netpbm command-line tool, so that tests have pixels to compare
 * against. ReadWithNetpbm looks the tool up on PATH, runs it as a child process, parses the PAM or
 * PNM bytes it prints and rebuilds them as four samples a pixel. A failure at any of these steps
 * comes back as an empty optional, so a caller cannot tell a missing tool from one that failed.
 * Nothing is kept between calls, but a TIFF's alpha passes through a file written beside the
 * picture.
 */
#include "ReferenceTool.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace skewpave {

std::uint32_t TReferencePicture::Argb(int X, int Y) const {
  const auto Eight = [this](std::uint32_t V) -> std::uint32_t {
    // Adding half of MaxValue before dividing rounds to the nearest value: at 65535, a sample of
    // 32768 gives (8355840 + 32767) / 65535 = 128. The largest product, 65535 * 255, still fits in
    // 32 bits.
    return MaxValue == 255 ? V : (V * 255u + static_cast<std::uint32_t>(MaxValue) / 2) / static_cast<std::uint32_t>(MaxValue);
  };
  std::uint32_t R, G, B, A = 255;
  if (Depth <= 2) {
    R = G = B = Eight(Sample(X, Y, 0));
    if (Depth == 2) A = Eight(Sample(X, Y, 1));
  } else {
    R = Eight(Sample(X, Y, 0));
    G = Eight(Sample(X, Y, 1));
    B = Eight(Sample(X, Y, 2));
    if (Depth == 4) A = Eight(Sample(X, Y, 3));
  }
  return A << 24 | R << 16 | G << 8 | B;
}

namespace {

// The next token of a PNM header, past white space and comments.
std::string Token(const std::string& Bytes, std::size_t& At) {
  // Goes round again after a comment, since more white space or another comment may follow it.
  for (;;) {
    while (At < Bytes.size() && std::isspace(static_cast<unsigned char>(Bytes[At]))) ++At;
    if (At < Bytes.size() && Bytes[At] == '#') {
      while (At < Bytes.size() && Bytes[At] != '\n') ++At;
      continue;
    }
    break;
  }
  // The white space that ends a token is left unread, and ParsePam counts on this when it steps
  // over exactly one byte before the samples. At the end of Bytes the token is empty.
  const std::size_t From = At;
  while (At < Bytes.size() && !std::isspace(static_cast<unsigned char>(Bytes[At]))) ++At;
  return Bytes.substr(From, At - From);
}

}  // namespace

std::optional<TReferencePicture> ParsePam(const std::string& Bytes) {
  if (Bytes.size() < 3 || Bytes[0] != 'P') return std::nullopt;
  TReferencePicture Picture;
  std::size_t At = 2;
  if (Bytes[1] == '7') {
    for (;;) {
      const std::string Key = Token(Bytes, At);
      // An empty key means the header ran out before ENDHDR; without this return the loop would
      // never end.
      if (Key.empty()) return std::nullopt;
      if (Key == "ENDHDR") break;
      const std::string Value = Token(Bytes, At);
      if (Key == "WIDTH") Picture.Width = std::atoi(Value.c_str());
      if (Key == "HEIGHT") Picture.Height = std::atoi(Value.c_str());
      if (Key == "DEPTH") Picture.Depth = std::atoi(Value.c_str());
      if (Key == "MAXVAL") Picture.MaxValue = std::atoi(Value.c_str());
      // A tuple type may hold several words, so the rest of its line is skipped and not taken for
      // keys.
      if (Key == "TUPLTYPE")
        while (At < Bytes.size() && Bytes[At] != '\n') ++At;
    }
  } else if (Bytes[1] == '5' || Bytes[1] == '6') {
    Picture.Depth = Bytes[1] == '5' ? 1 : 3;
    Picture.Width = std::atoi(Token(Bytes, At).c_str());
    Picture.Height = std::atoi(Token(Bytes, At).c_str());
    Picture.MaxValue = std::atoi(Token(Bytes, At).c_str());
  } else {
    return std::nullopt;
  }
  ++At;  // the one white-space byte before the samples
  if (Picture.Width <= 0 || Picture.Height <= 0 || Picture.Depth < 1 || Picture.Depth > 4 || Picture.MaxValue < 1 ||
      Picture.MaxValue > 65535)
    return std::nullopt;
  const std::size_t Count = static_cast<std::size_t>(Picture.Width) * static_cast<std::size_t>(Picture.Height) *
                            static_cast<std::size_t>(Picture.Depth);
  const std::size_t Size = Picture.MaxValue > 255 ? 2 : 1;
  // At can stand one past the end after the step above, and the unsigned subtraction would then
  // wrap, so it is compared first. Bytes beyond the last sample are ignored.
  if (At > Bytes.size() || Bytes.size() - At < Count * Size) return std::nullopt;
  Picture.Samples.resize(Count);
  const auto* Data = reinterpret_cast<const unsigned char*>(Bytes.data() + At);
  // Two-byte samples are stored high byte first: 0x12 0x34 reads as 0x1234.
  for (std::size_t I = 0; I < Count; ++I)
    Picture.Samples[I] = Size == 2 ? static_cast<std::uint16_t>(Data[2 * I] << 8 | Data[2 * I + 1]) : Data[I];
  return Picture;
}

std::optional<std::string> RunTool(const std::vector<std::string>& Argv) {
  if (Argv.empty()) return std::nullopt;
  int Pipe[2];
  if (pipe(Pipe) != 0) return std::nullopt;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
  std::vector<char*> Words;
  // These pointers lead into Argv's own strings, which outlive the spawn call; the list must end
  // in a null pointer.
  for (const std::string& Word : Argv) Words.push_back(const_cast<char*>(Word.c_str()));
  Words.push_back(nullptr);
  pid_t Pid = -1;
  const int Spawned = posix_spawn(&Pid, Argv[0].c_str(), &Actions, nullptr, Words.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  // The parent's copy of the write end has to go, or the read loop would never see the end of the
  // output.
  close(Pipe[1]);
  if (Spawned != 0) {
    close(Pipe[0]);
    return std::nullopt;
  }
  std::string Out;
  char Buffer[65536];
  for (;;) {
    // The output is drained before the wait below: a tool writing more than the pipe holds would
    // otherwise block while the parent waited for it.
    const ssize_t Got = read(Pipe[0], Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) break;
    Out.append(Buffer, static_cast<std::size_t>(Got));
  }
  close(Pipe[0]);
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  // A tool ended by a signal counts as failed too, and its partial output is dropped.
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return std::nullopt;
  return Out;
}

std::optional<TReferencePicture> ReadWithNetpbm(const std::string& Path, bool WithAlpha) {
  const bool Png = Path.size() >= 4 && Path.compare(Path.size() - 4, 4, ".png") == 0;
  const std::string Tool = FindTool(Png ? "pngtopam" : "tifftopnm");
  if (Tool.empty()) return std::nullopt;
  const std::string AlphaPath = Path + ".alpha.pgm";
  const std::optional<std::string> Out = Png ? RunTool({Tool, "-quiet", "-alphapam", Path})
                                         : WithAlpha
                                             ? RunTool({Tool, "-quiet", "-byrow", "-alphaout=" + AlphaPath, Path})
                                             : RunTool({Tool, "-quiet", "-byrow", Path});
  if (!Out) return std::nullopt;
  std::optional<TReferencePicture> Colour = ParsePam(*Out);
  // Grey pictures, with one or two samples a pixel, are refused, as the loop below copies three
  // colour samples.
  if (!Colour || Colour->Depth < 3) return std::nullopt;
  std::optional<TReferencePicture> Alpha;
  if (!Png && WithAlpha) {
    std::ifstream File(AlphaPath, std::ios::binary);
    Alpha = ParsePam(std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()));
    // Removed before the sizes are compared, so that a mismatch does not leave the file behind.
    std::remove(AlphaPath.c_str());
    if (!Alpha || Alpha->Width != Colour->Width || Alpha->Height != Colour->Height) return std::nullopt;
  }
  TReferencePicture Picture = *Colour;
  Picture.Depth = 4;
  Picture.Samples.clear();
  for (int Y = 0; Y < Colour->Height; ++Y)
    for (int X = 0; X < Colour->Width; ++X) {
      for (int S = 0; S < 3; ++S) Picture.Samples.push_back(Colour->Sample(X, Y, S));
      // Alpha comes from the separate file, else from the fourth sample, else it is the full
      // value.
      const int Max = Alpha ? Alpha->MaxValue : Colour->MaxValue;
      const std::uint16_t A = Alpha                ? Alpha->Sample(X, Y, 0)
                              : Colour->Depth == 4 ? Colour->Sample(X, Y, 3)
                                                   : static_cast<std::uint16_t>(Max);
      // An alpha of another depth than the colours' is none this reads.
      if (Max != Colour->MaxValue) return std::nullopt;
      Picture.Samples.push_back(A);
    }
  return Picture;
}

std::string FindTool(const std::string& Name) {
  const char* Path = std::getenv("PATH");
  std::stringstream Folders(Path ? Path : "/usr/bin:/bin");
  std::string Folder;
  while (std::getline(Folders, Folder, ':')) {
    // An empty entry in PATH stands for the current folder, so "/usr/bin::/opt" tries "./" and the
    // name second.
    const std::string Candidate = (Folder.empty() ? std::string(".") : Folder) + "/" + Name;
    if (access(Candidate.c_str(), X_OK) == 0) return Candidate;
  }
  return {};
}

}  // namespace skewpave
