/*
 * Gives the commands their subject: either a fully decoded picture or just a width and height.
 * ReadSize takes the size from the text of --size or, through LoadPicture, from the one picture
 * named. LoadPicture hands the KeepStored and KeepDepth flags to the loader, so a command must set
 * them first.
 */
#include "CommandInput.h"

#include <ostream>

#include <QByteArray>
#include <QString>

#include "Messages.h"
#include "Options.h"
#include "picture/PictureFile.h"
#include "decode/PictureLimits.h"

namespace skewpave::cli {

bool TCommandInput::LoadPicture(const std::string& FileName, TPixelBuffer& Picture, std::ostream& Err,
                                TPictureMeta* Meta) const {
  QString Error, Warned;
  TPictureMeta Found;
  TLoadOptions Options;
  Options.KeepStored = KeepStored;
  Options.KeepDepth = KeepDepth;
  const bool Loaded =
      FileName == "-" ? TPictureFile::LoadStandardInput(Picture, Error, Warned, Found, Options)
                      : TPictureFile::Load(QByteArray::fromStdString(FileName), Picture, Error, Warned, Found, Options);
  // The details go to the caller only after a successful load; on failure *Meta is left as it was.
  if (Loaded && Meta) *Meta = std::move(Found);
  if (!Loaded) {
    Failure(Err, Local(Error));
    return false;
  }
  if (!Warned.isEmpty() && !Quiet) Warning(Err, Local(Warned));
  return true;
}

std::optional<int> TCommandInput::ReadSize(const std::vector<std::string>& Positional,
                                           const std::optional<std::string>& Size, const std::string& Command,
                                           int& Width, int& Height, std::ostream& Err, TPictureMeta* Meta) const {
  if (Size && Positional.empty()) {
    // "100x60" splits at index 3 into "100" and "60". Without an x, both halves must stay empty:
    // npos + 1 wraps to 0, and the whole text would be read as the height.
    const std::size_t X = Size->find('x');
    const std::optional<int> W = X == std::string::npos ? std::nullopt : ParseInt(Size->substr(0, X));
    const std::optional<int> H = X == std::string::npos ? std::nullopt : ParseInt(Size->substr(X + 1));
    if (!W || !H || *W < 1 || *H < 1)
      return UsageError(Err, "--size takes WxH, two whole numbers of at least 1 (e.g. 100x60), not '" + *Size + "'",
                        Command);
    // A bare size is held to the caps a picture of that size would meet.
    if (const auto TooLarge = TPictureLimits::PictureProblem(*W, *H)) return Failure(Err, *Size + ": " + *TooLarge);
    Width = *W;
    Height = *H;
    return std::nullopt;
  }
  if (!Size && Positional.size() == 1) {
    // The picture is decoded in full just for its two sides; its pixels are dropped on return.
    TPixelBuffer Picture;
    if (!LoadPicture(Positional[0], Picture, Err, Meta)) return 1;
    Width = Picture.Width();
    Height = Picture.Height();
    return std::nullopt;
  }
  return UsageError(Err, Command + " takes one PICTURE or --size WxH", Command);
}

}  // namespace skewpave::cli
