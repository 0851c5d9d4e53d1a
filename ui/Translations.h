#pragma once

class QCoreApplication;

namespace skewpave {

// The window speaks Japanese whatever the system's language: its own
// texts from the catalogue built into the program (ui/translations), and
// Qt's dialogs and buttons (file dialogs, message box buttons) from Qt's
// catalogue where it is installed. The command-line tool installs none of
// this and keeps its English messages.
class TTranslations {
 public:
  // Installs both catalogues into App; returns whether the program's own
  // was found (Qt's is optional).
  static bool Install(QCoreApplication& App);
};

}  // namespace skewpave
