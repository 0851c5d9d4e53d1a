#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QThreadPool>

#include "CommandLine.h"
#include "geometry/Cores.h"
#include "output/OutputFile.h"

using namespace skewpave;

int main(int argc, char* argv[]) {
  QCoreApplication App(argc, argv);
  // Qt's own threads (picture conversions) as many as the renderer's.
  QThreadPool::globalInstance()->setMaxThreadCount(TCores::Usable());
#ifndef _WIN32
  // A reader that goes away (a closed pipe) makes the write fail with its
  // reason instead of ending the program without a word.
  std::signal(SIGPIPE, SIG_IGN);
  // An interrupted write takes its temporary file with it; the old file
  // stays as it was, and the status is the one the shell gives a program
  // ended by that signal.
  TOutputFile::RemovePendingFilesOnInterrupt();
#endif
  std::vector<std::string> Args(argv + 1, argv + argc);
  const bool Terminal = isatty(STDERR_FILENO) == 1;
  return TCommandLine(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString(), Terminal)
      .Run(Args, std::cout, std::cerr);
}
