// Build step: a catalogue just made by lrelease, held against its
// translation source, and that source against a fresh scan of the code's
// texts, before it takes the place of the one the program embeds. Prints
// each fault and fails, so that the build stops.
#include <cstdio>

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

#include "ui/CatalogueCheck.h"

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  const QStringList Arguments = QCoreApplication::arguments();
  if (Arguments.size() != 3 && Arguments.size() != 4) {
    std::fprintf(stderr, "usage: skewpave-check-catalogue SOURCE.ts BUILT.qm [SCAN.ts]\n");
    return 2;
  }
  QTranslator Built;
  if (!Built.load(Arguments[2])) {
    std::fprintf(stderr, "%s: not a catalogue, or it cannot be read\n", qPrintable(Arguments[2]));
    return 1;
  }
  const QStringList Faults = skewpave::TCatalogueCheck::Faults(Arguments[1], Built, Arguments.value(3));
  for (const QString& Fault : Faults) std::fprintf(stderr, "%s\n", qPrintable(Fault));
  return Faults.isEmpty() ? 0 : 1;
}
