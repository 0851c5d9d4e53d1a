/*
 * Parses a Qt translation source as XML and compares it with a loaded translator and, if asked,
 * with a second source. Both files go through ReadSource, which hands over messages one at a time:
 * the first pass collects them, the second looks them up among the keys of the first, so the keys
 * must be complete before the scan is read. A source that cannot be read, has another language or
 * holds no texts ends the check with a single fault; later faults add up.
 */
#include "CatalogueCheck.h"

#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <QTranslator>
#include <QXmlStreamReader>

namespace skewpave {

namespace {

struct TMessage {
  QString Context;
  QString Source;
  QString Comment;
  QString Translation;
  bool Finished = true;
  bool Plural = false;
  // Vanished and obsolete texts are no longer in the code.
  bool Gone = false;
  qint64 Line = 0;
};

QString Where(const QString& SourcePath, const TMessage& Message) {
  return QStringLiteral("%1:%2: %3 \"%4\"").arg(SourcePath).arg(Message.Line).arg(Message.Context, Message.Source);
}

// Reads the translation source at Path, handing each message that is
// still in the code to Take; returns the file's language, or the reason
// it cannot be read after a "!".
template <typename TTake>
QString ReadSource(const QString& Path, TTake&& Take) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return QStringLiteral("!%1: cannot be read").arg(Path);
  QXmlStreamReader Xml(&File);
  QString Language;
  QString Context;
  while (!Xml.atEnd()) {
    if (Xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto Name = Xml.name();
    if (Name == QLatin1String("TS")) {
      Language = Xml.attributes().value(QLatin1String("language")).toString();
    } else if (Name == QLatin1String("name")) {
      // Holds for the messages that follow, until the next context's name replaces it.
      Context = Xml.readElementText();
    } else if (Name == QLatin1String("message")) {
      TMessage Message;
      Message.Context = Context;
      Message.Line = Xml.lineNumber();
      Message.Plural = Xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
      // Ends at the message's closing tag, provided each branch consumes its child element whole;
      // hence the skip for unknown ones.
      while (Xml.readNextStartElement()) {
        const auto Part = Xml.name();
        if (Part == QLatin1String("source")) {
          Message.Source = Xml.readElementText();
        } else if (Part == QLatin1String("comment")) {
          Message.Comment = Xml.readElementText();
        } else if (Part == QLatin1String("translation")) {
          const auto Type = Xml.attributes().value(QLatin1String("type"));
          Message.Gone = Type == QLatin1String("vanished") || Type == QLatin1String("obsolete");
          // A finished translation carries no type attribute; any value, such as "unfinished",
          // counts against it.
          Message.Finished = Type.isEmpty();
          // Plural translations hold child elements, which the default mode would treat as an
          // error.
          Message.Translation = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else {
          Xml.skipCurrentElement();
        }
      }
      if (!Message.Gone) Take(Message);
    }
  }
  // Malformed XML shows only here, after earlier messages have already gone to Take.
  if (Xml.hasError()) return QStringLiteral("!%1:%2: %3").arg(Path).arg(Xml.lineNumber()).arg(Xml.errorString());
  return Language;
}

QString Key(const TMessage& Message) {
  // The null characters keep the parts apart: "ab" with "c" must not equal "a" with "bc".
  return Message.Context + QChar(0) + Message.Source + QChar(0) + Message.Comment;
}

}  // namespace

bool TCatalogueCheck::IsJapanese(const QString& Text) {
  for (const QChar Char : Text) {
    const char16_t Code = Char.unicode();
    // CJK punctuation, kana, kanji, and the full- and half-width forms.
    if ((Code >= 0x3000 && Code <= 0x30FF) || (Code >= 0x3400 && Code <= 0x9FFF) || (Code >= 0xFF00 && Code <= 0xFFEF))
      return true;
  }
  return false;
}

QStringList TCatalogueCheck::Faults(const QString& SourcePath, const QTranslator& Built, const QString& ScanPath) {
  QStringList Found;
  QList<TMessage> Messages;
  const QString Language = ReadSource(SourcePath, [&](const TMessage& Message) { Messages << Message; });
  if (Language.startsWith(QLatin1Char('!'))) return {Language.mid(1)};
  // Matching the start lets regional codes such as "ja_JP" through.
  const bool Japanese = Language.startsWith(QStringLiteral("ja"));
  if (!Japanese && !Language.startsWith(QStringLiteral("en")))
    return {QStringLiteral("%1: the language \"%2\" is neither Japanese nor English").arg(SourcePath, Language)};
  if (Messages.isEmpty()) return {QStringLiteral("%1: holds no texts").arg(SourcePath)};

  QSet<QString> Known;
  for (const TMessage& Message : Messages) {
    // Recorded before the checks below can skip the message, so the scan does not report it a
    // second time as absent.
    Known.insert(Key(Message));
    if (Message.Plural) {
      Found << Where(SourcePath, Message) + QStringLiteral(": plural forms are not checked");
      continue;
    }
    if (!Message.Finished || Message.Translation.isEmpty()) {
      // With no translation the source text itself is shown. "Open" gives false here, which
      // differs from true in a Japanese catalogue and is a fault, but equals false in an English
      // one and passes.
      if (IsJapanese(Message.Source) != Japanese)
        Found << Where(SourcePath, Message) + QStringLiteral(": not translated");
      continue;
    }
    const QByteArray Comment = Message.Comment.toUtf8();
    const QString Given = Built.translate(Message.Context.toUtf8().constData(), Message.Source.toUtf8().constData(),
                                          Comment.isEmpty() ? nullptr : Comment.constData());
    // The translator returns an empty string for a text it does not hold, which selects the
    // "missing" wording.
    if (Given != Message.Translation)
      Found << Where(SourcePath, Message) + (Given.isEmpty()
                                                 ? QStringLiteral(": missing from the built catalogue")
                                                 : QStringLiteral(": the built catalogue gives \"%1\"").arg(Given));
  }

  if (!ScanPath.isEmpty()) {
    const QString Scanned = ReadSource(ScanPath, [&](const TMessage& Message) {
      if (!Known.contains(Key(Message)))
        Found << QStringLiteral("%1: %2 \"%3\": in the code, not in the catalogue (build update_translations)")
                     .arg(SourcePath, Message.Context, Message.Source);
    });
    // A scan that breaks off adds its reason to the faults found so far.
    if (Scanned.startsWith(QLatin1Char('!'))) Found << Scanned.mid(1);
  }
  return Found;
}

}  // namespace skewpave
