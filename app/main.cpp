#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>

#include "output/OutputFile.h"
#include "geometry/Cores.h"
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
void Describe(QCoreApplication& App) {
  const TVersion Version(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
  App.setApplicationName(QString::fromStdString(Version.ProductName()));
  App.setApplicationVersion(QString::fromStdString(Version.FileVersion()));
}

// The options QApplication takes for itself, so that parsing the
// arguments before it exists lets them through: with a value, and without.
const char* const QtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                                      "style", "stylesheet", "session", "display", "geometry", "title",
                                      "qwindowgeometry", "qwindowicon", "qwindowtitle", "name", "font", "fn",
                                      "background", "bg", "foreground", "fg", "button", "btn", "visual", "ncols"};
const char* const QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "cmap"};

// The program's options, and Qt's let through unlisted; "-platform" is
// one option, as QApplication reads it.
void AddOptions(QCommandLineParser& Parser) {
  Parser.setApplicationDescription(QStringLiteral("Makes tile patterns that show a picture repeated at an angle."));
  Parser.addHelpOption();
  Parser.addVersionOption();
  Parser.addPositionalArgument(QStringLiteral("picture"), QStringLiteral("Picture to open at start."),
                               QStringLiteral("[PICTURE]"));
  Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* Name : QtValueOptions) {
    QCommandLineOption Option(QString::fromLatin1(Name), QString(), QStringLiteral("value"));
    Option.setFlags(QCommandLineOption::HiddenFromHelp);
    Parser.addOption(Option);
  }
  for (const char* Name : QtFlagOptions) {
    QCommandLineOption Option(QString::fromLatin1(Name));
    Option.setFlags(QCommandLineOption::HiddenFromHelp);
    Parser.addOption(Option);
  }
}

// Whether Qt will look for a display the environment does not name: the
// default platform of a Linux desktop needs DISPLAY or WAYLAND_DISPLAY.
bool NoDisplay(const QCommandLineParser& Parser) {
#if defined(Q_OS_LINUX)
  const auto Set = [](const char* Name) { return !qEnvironmentVariableIsEmpty(Name); };
  return !Parser.isSet(QStringLiteral("platform")) && !Set("QT_QPA_PLATFORM") && !Set("DISPLAY") &&
         !Set("WAYLAND_DISPLAY");
#else
  (void)Parser;
  return false;
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
  // The arguments are read before any window: help, version and a bad
  // option need no display.
  QStringList Arguments;
  for (int I = 0; I < argc; ++I) Arguments << QString::fromLocal8Bit(argv[I]);
  QCommandLineParser Parser;
  AddOptions(Parser);
  if (!Parser.parse(Arguments) || Parser.positionalArguments().size() > 1) {
    const QString Problem = Parser.positionalArguments().size() > 1 && Parser.errorText().isEmpty()
                                ? QStringLiteral("only one PICTURE can be opened at a time")
                                : Parser.errorText();
    std::fprintf(stderr, "skewpave: %s (see 'skewpave --help')\n", Problem.toLocal8Bit().constData());
    return 2;
  }
  for (const char* Option : {"help", "help-all", "version"}) {
    if (!Parser.isSet(QString::fromLatin1(Option))) continue;
    QCoreApplication App(argc, argv);
    Describe(App);
    Parser.process(App);  // prints and leaves
    return 0;
  }
  if (NoDisplay(Parser)) {
    std::fprintf(stderr, "skewpave: no display to open the window on (DISPLAY is not set)\n");
    return 1;
  }

  QApplication App(argc, argv);
  // Qt's own threads (picture conversions) as many as the renderer's.
  QThreadPool::globalInstance()->setMaxThreadCount(TCores::Usable());
#ifndef _WIN32
  // SIGTERM, SIGHUP or Ctrl+C in the middle of a save leave the old file
  // as it was and nothing beside it, as with skewpave-cli.
  TOutputFile::RemovePendingFilesOnInterrupt();
#endif
  TTranslations::Install(App);
  QApplication::setWindowIcon(TGlyphs::AppIcon());
  // Lets the desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.skewpave.Skewpave"));
  Describe(App);

  TMainFm MainFm;
  TAboutBox AboutBox(QCoreApplication::applicationFilePath(), &MainFm);
  THelpDlg HelpDlg(&AboutBox, &MainFm);
  MainFm.SetHelpDialog(&HelpDlg);

  MainFm.show();
  const QStringList Pictures = Parser.positionalArguments();
  if (!Pictures.isEmpty()) {
    // The picture is opened by the bytes it was given as, which decoding
    // them for the parser may have lost (a name that is not UTF-8).
    QByteArray Picture = QFile::encodeName(Pictures.first());
    for (int I = argc - 1; I > 0; --I)
      if (QString::fromLocal8Bit(argv[I]) == Pictures.first()) {
        Picture = QByteArray(argv[I]);
        break;
      }
    QTimer::singleShot(0, &MainFm, [&MainFm, Picture] { MainFm.StartOpening(Picture); });
  }
  return App.exec();
}
