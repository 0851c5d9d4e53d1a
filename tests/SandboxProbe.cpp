// A stand-in for the decoder process: enters the same sandbox, then
// tries one thing and reports how it went.
// SandboxProbe ACTION MEMORY CPU [prepared]: "prepared" works the filter
// out before entering, as a decoder process waiting for its picture does.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "decoder/DecoderSandbox.h"

using namespace skewpave;

namespace {

// Reports that the step was let through (Decoded) or failed with errno
// (Refused).
[[noreturn]] void Done(bool Through, int Error = 0) {
  TDecoderSandbox::TReport Report;
  Report.Kind = Through ? TDecoderSandbox::TKind::Decoded : TDecoderSandbox::TKind::Refused;
  Report.Value = Through ? 0 : Error;
  TDecoderSandbox::Send(Report);
  _exit(0);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4 && argc != 5) return 2;
  const std::string Action = argv[1];
  TDecoderSandbox::TLimits Limits;
  Limits.MemoryBytes = std::strtoull(argv[2], nullptr, 10);
  Limits.CpuSeconds = std::atoi(argv[3]);
  // The probe's own executable: a path that surely exists.
  const std::string Self = argv[0];
  if (argc == 5 && std::string(argv[4]) == "prepared") TDecoderSandbox::Prepare();
  if (TDecoderSandbox::Enter(Limits)) return 2;

  if (Action == "open") {
    const int Fd = open(Self.c_str(), O_RDONLY);
    Done(Fd >= 0, errno);
  }
  if (Action == "read") {
    // What the decoder does: read the descriptor it was given.
    char Byte = 0;
    Done(pread(TDecoderSandbox::PictureFd, &Byte, 1, 0) == 1, errno);
  }
  if (Action == "socket") Done(socket(AF_INET, SOCK_STREAM, 0) >= 0, errno);
  if (Action == "exec") {
    char* const Words[] = {const_cast<char*>(Self.c_str()), nullptr};
    execv(Self.c_str(), Words);
    Done(false, errno);
  }
  if (Action == "fork") Done(fork() >= 0, errno);
  if (Action == "thread") {
    bool Ran = false;
    std::thread([&Ran] { Ran = true; }).join();
    Done(Ran);
  }
  if (Action == "memory") {
    std::vector<std::vector<char>> Held;
    for (;;) Held.emplace_back(std::size_t{64} << 20, '\1');
  }
  if (Action == "cpu") {
    volatile unsigned long Spin = 0;
    for (;;) Spin = Spin + 1;
  }
  if (Action == "wait") {
    for (;;) sleep(1000);
  }
  if (Action == "crash") std::raise(SIGSEGV);
  return 2;
}
