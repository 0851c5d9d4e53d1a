/*
 * Puts the command line's messages into words and onto the error stream. Quoted text goes through
 * the picture file code's escaping before it is printed, and the two functions that report an
 * error hand back the exit status, so a caller can report and return in one statement.
 */
#include "Messages.h"

#include <ostream>

#include <QByteArray>
#include <QString>

#include "picture/PictureFile.h"

namespace skewpave::cli {

std::string Shown(const std::string& Message) {
  return TPictureFile::ShownName(QByteArray::fromStdString(Message)).toUtf8().toStdString();
}

int UsageError(std::ostream& Err, const std::string& Message, const std::string& Command) {
  // An empty Command gives 'skewpave-cli --help', and render gives 'skewpave-cli render --help'.
  Err << Program << ": " << Shown(Message) << "\nTry '" << Program << (Command.empty() ? "" : " " + Command)
      << " --help'.\n";
  return Misused;
}

int Failure(std::ostream& Err, const std::string& Message) {
  Err << Program << ": " << Shown(Message) << '\n';
  return Unusable;
}

void Warning(std::ostream& Err, const std::string& Message) {
  Err << Program << ": warning: " << Shown(Message) << '\n';
}

std::string DpiMessage(const std::string& Given) {
  return "--dpi takes a number of pixels per inch above 0, up to 1000000, not '" + Given + "'";
}

std::string NoResolutionMessage(const std::string& Option, const std::string& Given) {
  return "--" + Option + " " + Given +
         " is a length on paper: it needs --dpi N, or a picture whose file gives its resolution";
}

std::string Local(const QString& Text) { return Text.toLocal8Bit().toStdString(); }

}  // namespace skewpave::cli
