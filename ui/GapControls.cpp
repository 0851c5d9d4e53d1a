/*
 * Ties a text field and a colour swatch to one gap, Spacing. An edit is parsed by ReadGap and
 * checked by Problem against the picture's size before it is taken over; a refused one puts the
 * old text back. SpacingText is the text that stands for the sides in use and has to change with
 * them, as FieldDone compares against it to tell a real edit.
 */
#include "GapControls.h"

#include <algorithm>
#include <utility>

#include <QAbstractButton>
#include <QColorDialog>
#include <QCoreApplication>
#include <QLineEdit>

#include "DialogPlacement.h"
#include "Glyphs.h"
#include "decode/PictureLimits.h"

namespace skewpave {

namespace {

// Texts passed in are marked with QT_TRANSLATE_NOOP where they are written, because lupdate cannot
// find them through this function.
QString Tr(const char* Text) { return QCoreApplication::translate("skewpave::TMainFm", Text); }

// "N" or "NxM" (x, X or ×), whole numbers of 0 to TGap::MaxSide; an empty
// text is no gap.
std::optional<std::pair<int, int>> ReadGap(const QString& Text) {
  if (Text.isEmpty()) return std::pair{0, 0};
  QString Sides = Text;
  // The three signs become one before the split: “40×20” gives 40 and 20, while “40x” leaves an
  // empty second part and is refused below.
  Sides.replace(QChar(0x00D7), QLatin1Char('x')).replace(QLatin1Char('X'), QLatin1Char('x'));
  const QStringList Parts = Sides.split(QLatin1Char('x'));
  if (Parts.size() > 2) return std::nullopt;
  int Read[2] = {};
  for (qsizetype I = 0; I < Parts.size(); ++I) {
    bool Number = false;
    // Digits only: toInt would take a sign and spaces.
    const bool Digits = !Parts[I].isEmpty() && std::all_of(Parts[I].begin(), Parts[I].end(), [](QChar C) {
      return C >= QLatin1Char('0') && C <= QLatin1Char('9');
    });
    Read[I] = Parts[I].toInt(&Number);
    // The digits test already rules out negative numbers, and toInt fails on a number too large
    // for an int, so just the upper bound is left to check.
    if (!Digits || !Number || Read[I] > TGap::MaxSide) return std::nullopt;
  }
  // A single number counts for both sides: “40” gives 40 and 40.
  return std::pair{Read[0], Parts.size() == 2 ? Read[1] : Read[0]};
}

}  // namespace

// DialogParent owns both this object and the colour dialog. The field and the swatch are only
// pointed to.
TGapControls::TGapControls(QLineEdit* GapField, QAbstractButton* ColourSwatch, QWidget* DialogParent,
                           std::function<QSize()> SizeOfPicture)
    : QObject(DialogParent),
      Field(GapField),
      Swatch(ColourSwatch),
      Dialog(new QColorDialog(DialogParent)),
      PictureSize(std::move(SizeOfPicture)) {
  Dialog->setObjectName(QStringLiteral("GapColourDlg"));
  Dialog->setWindowTitle(Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm", "Gap colour")));
  Dialog->setOption(QColorDialog::ShowAlphaChannel);
  TDialogPlacement::Keep(Dialog);
  Swatch->setIcon(TGlyphs::Swatch(Spacing.NarrowColour()));
  // editingFinished comes on Enter and again when the focus leaves, so FieldDone has to cope with
  // calls where nothing was edited.
  connect(Field, &QLineEdit::editingFinished, this, &TGapControls::FieldDone);
  connect(Swatch, &QAbstractButton::clicked, this, &TGapControls::SwatchClicked);
}

// The swatch is drawn from the stored colour rather than the argument, so it shows what Spacing
// holds. The signal is sent even when the colour is the same as before.
void TGapControls::SetColour(const QColor& Colour) {
  Spacing.Colour = TGap::WideColour(Colour.rgba());
  Swatch->setIcon(TGlyphs::Swatch(Spacing.NarrowColour()));
  emit ColourChanged();
}

// No value means that the gap fits. Without a picture, or with an empty gap, there is nothing to
// check.
std::optional<QString> TGapControls::Problem(const TGap& Candidate, QSize Picture) {
  if (Picture.isEmpty() || Candidate.IsEmpty()) return std::nullopt;
  const int W = Candidate.PaddedWidth(Picture.width()), H = Candidate.PaddedHeight(Picture.height());
  if (!TPictureLimits::PictureProblem(W, H)) return std::nullopt;
  return Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm",
                              "A gap of %1 × %2 makes the %3 × %4 picture %5 × %6 pixels: more than a picture may have "
                              "(%7 on a side, %8 in all)."))
      .arg(Candidate.Right)
      .arg(Candidate.Below)
      .arg(Picture.width())
      .arg(Picture.height())
      .arg(W)
      .arg(H)
      .arg(TPictureLimits::MaxSide)
      .arg(TPictureLimits::MaxPixels);
}

// Sets both sides to zero but keeps the colour. SidesChanged is not emitted: the returned message
// is how the caller learns that the gap is gone.
std::optional<QString> TGapControls::DropIfTooLarge() {
  std::optional<QString> Why = Problem(Spacing, PictureSize());
  if (!Why) return std::nullopt;
  Spacing.Right = Spacing.Below = 0;
  SpacingText.clear();
  Field->clear();
  return Why;
}

void TGapControls::FieldDone() {
  const QString Text = Field->text().trimmed();
  if (Text == SpacingText) return;
  const std::optional<std::pair<int, int>> Sides = ReadGap(Text);
  // Starting from the gap in use keeps its colour, as the text sets the sides alone.
  TGap Wanted = Spacing;
  if (Sides) std::tie(Wanted.Right, Wanted.Below) = *Sides;
  const std::optional<QString> Why =
      Sides ? Problem(Wanted, PictureSize())
            : Tr(QT_TRANSLATE_NOOP("skewpave::TMainFm",
                                   "The gap takes N or NxM, whole numbers of pixels from 0 to %1 (40, or 40x20 for 40 "
                                   "across and 20 down), not “%2”."))
                  .arg(TGap::MaxSide)
                  .arg(Text);
  if (Why) {
    // The field shows the gap in use before the message takes the focus,
    // which would otherwise finish the edit a second time.
    Field->setText(SpacingText);
    emit Refused(*Why);
    return;
  }
  SpacingText = Text;
  // Different texts can mean the same gap, such as “40” and “40x40”: the new text is kept, but no
  // change is announced.
  if (Wanted.Right == Spacing.Right && Wanted.Below == Spacing.Below) return;
  Spacing = Wanted;
  emit SidesChanged();
}

void TGapControls::SwatchClicked() {
  Dialog->setCurrentColor(QColor::fromRgba(Spacing.NarrowColour()));
  const bool Accepted = Dialog->exec() == QDialog::Accepted;
  // Sent on cancelling too, and before an accepted colour is applied, so DialogClosed comes ahead
  // of ColourChanged.
  emit DialogClosed();
  if (Accepted) SetColour(Dialog->selectedColor());
}

}  // namespace skewpave
