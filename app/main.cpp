#include <cstring>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include "ui/AboutDlg.h"
#include "ui/Glyphs.h"
#include "ui/Help.h"
#include "ui/SkewpaveMainFm.h"
#include "ui/Translations.h"
#include "version/Version.h"

using namespace skewpave;

namespace {

// Name and version as the executable's own version block gives them, so
// that --version and the version box can never disagree.
void Describe(QCoreApplication& App, QCommandLineParser& Parser) {
  const TVersion Version(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
  App.setApplicationName(QString::fromStdString(Version.ProductName()));
  App.setApplicationVersion(QString::fromStdString(Version.FileVersion()));
  Parser.setApplicationDescription(QStringLiteral("Makes tile patterns that show a picture repeated at an angle."));
  Parser.addHelpOption();
  Parser.addVersionOption();
  Parser.addPositionalArgument(QStringLiteral("picture"), QStringLiteral("Picture to open at start."),
                               QStringLiteral("[PICTURE]"));
}

// --help and --version print and leave; they must work without a display.
bool OnlyPrints(int argc, char* argv[]) {
  for (int I = 1; I < argc; ++I)
    for (const char* Option : {"-h", "--help", "--help-all", "-?", "-v", "--version"})
      if (std::strcmp(argv[I], Option) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (OnlyPrints(argc, argv)) {
    QCoreApplication App(argc, argv);
    QCommandLineParser Parser;
    Describe(App, Parser);
    Parser.process(App);
    return 0;
  }

  QApplication App(argc, argv);
  TTranslations::Install(App);
  QApplication::setWindowIcon(TGlyphs::AppIcon());
  // Lets the desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.skewpave.Skewpave"));
  QCommandLineParser Parser;
  Describe(App, Parser);
  Parser.process(App);

  TMainFm MainFm;
  TAboutBox AboutBox(QCoreApplication::applicationFilePath(), &MainFm);
  THelpDlg HelpDlg(&AboutBox, &MainFm);
  MainFm.SetHelpDialog(&HelpDlg);

  MainFm.show();
  const QStringList Pictures = Parser.positionalArguments();
  if (!Pictures.isEmpty())
    QTimer::singleShot(0, &MainFm, [&MainFm, Picture = Pictures.first()] { MainFm.OpenPicture(Picture); });
  return App.exec();
}
