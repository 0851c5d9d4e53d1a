/*
 * Keeps Qt messages of the current thread in its innermost living TDecoderMessages, and routes
 * libtiff's reports the same way through a logging category. One process-wide handler serves all
 * threads, and thread-local pointers decide whether a message is kept or passed on. Objects on one
 * thread must end in reverse order of creation.
 */
#include "DecoderMessages.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <QLoggingCategory>
#include <QtGlobal>

#include <tiffio.h>

namespace skewpave {

namespace {

Q_LOGGING_CATEGORY(TiffMessages, "skewpave.tiff")

thread_local TDecoderMessages* Active = nullptr;
thread_local QStringList* ActiveList = nullptr;

std::mutex HandlerLock;
QtMessageHandler Previous = nullptr;
// Living catchers across all threads: only 0 to 1 installs Catch and only 1 to 0 removes it, so a
// nested one does not store Catch as Previous.
int Installed = 0;

void Catch(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
  if (ActiveList) {
    ActiveList->append(Message);
    return;
  }
  QtMessageHandler Next = nullptr;
  {
    // Held only for the copy, so that a handler which itself creates a catcher cannot deadlock.
    std::lock_guard<std::mutex> Lock(HandlerLock);
    Next = Previous;
  }
  if (Next) {
    Next(Type, Context, Message);
  } else {
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(Type, Context, Message)));
  }
}

QString Formatted(const char* Module, const char* Format, va_list Args) {
  // Longer text is cut to 511 bytes plus the terminating null.
  char Text[512];
  std::vsnprintf(Text, sizeof Text, Format, Args);
  return Module ? QString::fromUtf8(Module) + QStringLiteral(": ") + QString::fromUtf8(Text) : QString::fromUtf8(Text);
}

void TiffWarning(const char* Module, const char* Format, va_list Args) {
  qCWarning(TiffMessages).noquote() << Formatted(Module, Format, Args);
}

void TiffError(const char* Module, const char* Format, va_list Args) {
  qCCritical(TiffMessages).noquote() << Formatted(Module, Format, Args);
}

}  // namespace

TDecoderMessages::TDecoderMessages() : Outer(Active) {
  static std::once_flag Tiff;
  std::call_once(Tiff, [] {
    TIFFSetWarningHandler(TiffWarning);
    TIFFSetErrorHandler(TiffError);
  });
  {
    std::lock_guard<std::mutex> Lock(HandlerLock);
    if (Installed++ == 0) Previous = qInstallMessageHandler(Catch);
  }
  Active = this;
  ActiveList = &Caught;
}

TDecoderMessages::~TDecoderMessages() {
  Active = Outer;
  // The enclosing catcher collects again, without the messages caught here.
  ActiveList = Outer ? &Outer->Caught : nullptr;
  std::lock_guard<std::mutex> Lock(HandlerLock);
  if (--Installed == 0) qInstallMessageHandler(Previous);
}

bool TDecoderMessages::Said(const char* Text) const {
  const QString Wanted = QString::fromUtf8(Text);
  for (const QString& Message : Caught)
    if (Message.contains(Wanted, Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace skewpave
