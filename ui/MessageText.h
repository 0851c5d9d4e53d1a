#pragma once

#include <QString>

namespace skewpave {

// A message box breaks a text too wide for it between any two characters
// of Japanese, which has no spaces: in the middle of a word. Lines gives
// such a text lines of its own instead, short enough that the box need
// not break them: each sentence (ended by "。") on a line of its own, one
// longer than LineLength broken at its last space or "、" before that. A
// text with no Japanese in it is left to break at its spaces.
class TMessageText {
 public:
  static constexpr int LineLength = 26;

  static QString Lines(const QString& Text);
};

}  // namespace skewpave
