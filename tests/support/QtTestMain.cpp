#include <QCoreApplication>

#include <gtest/gtest.h>

// Picture reading and QProcess want an application object, as in the CLI.
int main(int argc, char* argv[]) {
  QCoreApplication App(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
