#pragma once

class QCoreApplication;
class QLocale;

namespace skewpave {

// The window speaks its user's language: Japanese where the system's
// language is Japanese, English everywhere else. Its own texts come from
// a catalogue built into the program (ui/translations: skewpave_ja for
// the texts the code writes in English, skewpave_en for those written in
// Japanese), and in Japanese Qt's dialogs and buttons (file dialogs,
// message box buttons) from Qt's catalogue where it is installed. The
// form's English captions and hints stay as they are in both. The
// command-line tool installs none of this and keeps its English messages.
class TTranslations {
 public:
  // Whether Locale's user reads the window in Japanese.
  static bool IsJapanese(const QLocale& Locale);
  // Installs the catalogues for the system's language into App.
  static bool Install(QCoreApplication& App);
  // Installs the catalogues for Locale's language, in place of those
  // installed before; returns whether the program's own was found (Qt's
  // is optional).
  static bool Install(QCoreApplication& App, const QLocale& Locale);
};

}  // namespace skewpave
