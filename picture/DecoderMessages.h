#pragma once

#include <QString>
#include <QStringList>

namespace skewpave {

// What Qt's image decoders, and the libraries under them, say while a
// picture is decoded, caught instead of printed: for as long as it exists,
// a Qt message handler keeps every message of this thread (messages of
// other threads go on to the handler that was there before). libtiff's
// warnings and errors, which would go straight to standard error, are sent
// to Qt's handler as messages of the category "skewpave.tiff"; libjpeg's
// and libpng's warnings reach it through Qt already. libpng's errors do
// not, so PNG files are checked in full (TPictureHeader) before they are
// decoded. The reader turns the messages into a reason of its own.
class TDecoderMessages {
 public:
  TDecoderMessages();
  ~TDecoderMessages();
  TDecoderMessages(const TDecoderMessages&) = delete;
  TDecoderMessages& operator=(const TDecoderMessages&) = delete;

  // Whether any message holds Text (case-insensitive).
  bool Said(const char* Text) const;

 private:
  QStringList Caught;
  TDecoderMessages* Outer;
};

}  // namespace skewpave
