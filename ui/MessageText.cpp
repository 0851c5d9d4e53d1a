#include "MessageText.h"

#include <algorithm>

#include <QStringList>

namespace skewpave {

namespace {

bool IsJapanese(QChar Character) {
  const char16_t Code = Character.unicode();
  return (Code >= 0x3000 && Code <= 0x30FF) || (Code >= 0x4E00 && Code <= 0x9FFF) || (Code >= 0xFF00 && Code <= 0xFFEF);
}

// What may not begin a line: the closing marks stay with what they close.
bool Closes(QChar Character) {
  static const QString Closing = QStringLiteral("、。）」』：！？)");
  return Closing.contains(Character);
}

}  // namespace

QString TMessageText::Lines(const QString& Text) {
  if (std::none_of(Text.begin(), Text.end(), IsJapanese)) return Text;
  QStringList Done;
  QString Line;
  // Where the line may be broken: after a space (which goes) or a comma.
  qsizetype Opening = -1;
  const auto Break = [&](qsizetype At) {
    Done << Line.left(At).trimmed();
    Line = Line.mid(At).trimmed();
    Opening = -1;
  };
  for (qsizetype At = 0; At < Text.size(); ++At) {
    const QChar Character = Text[At];
    const QChar Next = At + 1 < Text.size() ? Text[At + 1] : QChar();
    if (Character == QLatin1Char('\n')) {
      Break(Line.size());
      continue;
    }
    Line += Character;
    if (!Next.isNull() && !Closes(Next) && Character == QChar(0x3002)) {
      Break(Line.size());
      continue;
    }
    if (!Next.isNull() && !Closes(Next) && (Character == QLatin1Char(' ') || Character == QChar(0x3001)))
      Opening = Line.size();
    if (Line.size() > LineLength && Opening > 0) Break(Opening);
  }
  if (!Line.isEmpty()) Done << Line;
  return Done.join(QLatin1Char('\n'));
}

}  // namespace skewpave
