#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "CommandLine.h"

int main(int argc, char* argv[]) {
  QCoreApplication App(argc, argv);
  std::vector<std::string> Args(argv + 1, argv + argc);
  return TCommandLine(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString()).Run(Args, std::cout, std::cerr);
}
