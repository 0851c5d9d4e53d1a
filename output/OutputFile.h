#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace skewpave {

// Where a tile's bytes go, named by the bytes the user gave (never
// re-encoded, so a name that is not valid UTF-8 is written under exactly
// that name):
// - "-" is standard output, written as it stands and left open (unless it
//   is a terminal, which a picture file would only garble);
// - an existing FIFO, character device or other file that is neither
//   regular nor a folder is opened and written in place, never replaced;
// - a regular file, or a name that does not exist yet, is written to a
//   new file in the same folder, which replaces the target only on
//   Commit, with the old file's permissions (a new file gets 0666 less
//   the umask). A symbolic link to a regular file keeps pointing at it:
//   its target is what is replaced.
// The new file has no name while it is written where the system allows
// (Linux's O_TMPFILE, with /proc to link it by): a process killed in the
// middle, even by SIGKILL, leaves nothing behind. It takes a short hidden
// name, ".skewpave-PID-XXXXXX", only for the moment between linking and
// replacing, or for the whole write where unnamed files are not to be
// had. Each output made in a folder first removes the files of such
// names whose process is gone: what a killed writer left.
// A large file that Commit replaces is let go of on a thread of its own,
// so that the system's freeing of its pages does not hold up the save.
// Until Commit, and whenever a step fails, the destination is as it was:
// the new file is removed (by Cancel or the destructor).
// Reasons are the system's own words ("No space left on device"), without
// the file's name. POSIX only.
class TOutputFile {
 public:
  TOutputFile() = default;
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  std::optional<std::string> Open(const std::string& Name);
  std::optional<std::string> Write(const void* Data, std::size_t Size);
  std::optional<std::string> Write(const std::string& Bytes) { return Write(Bytes.data(), Bytes.size()); }
  // Writes over bytes already written, Offset bytes from the first this
  // output wrote; Write goes on after the last as before. Only an output
  // that can seek takes it: a new or replaced file, or standard output
  // where it is a regular file not opened for appending (SeekProblem).
  std::optional<std::string> WriteAt(std::uint64_t Offset, const void* Data, std::size_t Size);

  // Why what Name names could not take WriteAt, asked before it is opened
  // (opening a FIFO waits for its reader): "standard output is a pipe",
  // "it is a FIFO", "it is a device" and the like; nothing where it can,
  // or where Open will give its own reason.
  static std::optional<std::string> SeekProblem(const std::string& Name);
  std::optional<std::string> Commit();
  void Cancel();

  // Whether outputs opened from now on may be written unnamed where the
  // system allows (the default); off, each is named from the start, as
  // on systems without unnamed files.
  static void AllowUnnamedFiles(bool Allowed);

  // Creates Path and the folders above it that are missing, like mkdir -p.
  static std::optional<std::string> MakeFolders(const std::string& Path);

  // Removes the temporary file of every output still being written.
  // Async-signal-safe: for a handler of SIGINT, SIGTERM or SIGHUP that
  // then ends the program, so that an interrupted write leaves the
  // destination as it was and nothing beside it.
  static void RemovePendingFiles();
  // Installs that handler: SIGINT, SIGTERM and SIGHUP remove the pending
  // files and end the program with the status a shell gives a program
  // ended by the signal (128 + its number).
  static void RemovePendingFilesOnInterrupt();

 private:
  enum class TKind { None, StandardOutput, InPlace, Replacing };

  // The slot that holds this output's temporary name for
  // RemovePendingFiles, or -1.
  int Pending = -1;

  // Links the unnamed file under a temporary name, noted for
  // RemovePendingFiles.
  std::optional<std::string> NameUnnamed();

  TKind Kind = TKind::None;
  int Fd = -1;
  // Where this output's first byte is in the file, or -1 where it cannot
  // seek.
  std::int64_t Start = -1;
  bool Unnamed = false;
  std::string Target;
  std::string Temporary;
};

}  // namespace skewpave
