#pragma once

#include <QString>

#include "decode/PictureMeta.h"

namespace skewpave {

// What the window says of a picture beside its pixels: the colour profile
// (its name), the resolution and the turn it was shown with, as its file
// gives them, one line each, for the picture panel's hint; for a picture
// read at 16 bits a channel (Wide), a line that says so.
struct TPictureFacts {
  static QString Hint(const TPictureMeta& Meta, bool Wide = false);
};

}  // namespace skewpave
