#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "CommandLine.h"

using namespace skewpave;

int main(int argc, char* argv[]) {
  QCoreApplication App(argc, argv);
  std::vector<std::string> Args(argv + 1, argv + argc);
  const bool Terminal = isatty(STDERR_FILENO) == 1;
  return TCommandLine(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString(), Terminal)
      .Run(Args, std::cout, std::cerr);
}
