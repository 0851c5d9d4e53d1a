#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "Glyphs.h"
#include "SkewpaveMainFm.h"

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Skewpave"));
  QApplication::setWindowIcon(TGlyphs::AppIcon());

  QCommandLineParser Parser;
  Parser.setApplicationDescription(QStringLiteral("Makes tile patterns that show a picture repeated at an angle."));
  Parser.addHelpOption();
  Parser.addPositionalArgument(QStringLiteral("picture"), QStringLiteral("BMP picture to open at start."),
                               QStringLiteral("[PICTURE]"));
  Parser.process(App);

  TMainFm MainFm;

  // The version box and the help dialog are created here, after the main
  // window and before the event loop, and the help dialog is handed to
  // the main window with MainFm.SetHelpDialog(...).

  MainFm.show();
  const QStringList Pictures = Parser.positionalArguments();
  if (!Pictures.isEmpty())
    QTimer::singleShot(0, &MainFm, [&MainFm, Picture = Pictures.first()] { MainFm.OpenPicture(Picture); });
  return App.exec();
}
