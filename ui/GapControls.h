#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QSize>
#include <QString>

#include "geometry/Gap.h"

class QAbstractButton;
class QColor;
class QColorDialog;
class QLineEdit;
class QWidget;

namespace skewpave {

// The toolbar's gap between the copies of the picture: the field that
// takes it as N or NxM pixels (x, X or ×; empty for none) once Enter is
// pressed or the field is left, and the swatch that shows its colour and
// opens the colour dialog, alpha and all. It holds the gap in use and
// keeps it within the size limits of the picture PictureSize gives: a
// text that is no gap, or a gap that takes the picture past the limits,
// is refused (Refused, with the words for the user) and the field shows
// the gap in use again.
class TGapControls : public QObject {
  Q_OBJECT

 public:
  // The dialog is made a child of DialogParent (named "GapColourDlg").
  TGapControls(QLineEdit* Field, QAbstractButton* Swatch, QWidget* DialogParent, std::function<QSize()> PictureSize);

  const TGap& Gap() const { return Spacing; }
  // Gives the gap Colour, as the colour dialog does.
  void SetColour(const QColor& Colour);
  // Why a picture of Picture's size, padded by Candidate, is beyond the
  // limits; nothing when it is within them.
  static std::optional<QString> Problem(const TGap& Candidate, QSize Picture);
  // For a picture just opened: a gap its size does not allow is set
  // aside (the field emptied) and the reason given; nothing where the gap
  // holds.
  std::optional<QString> DropIfTooLarge();

 signals:
  // The field took other sides.
  void SidesChanged();
  void ColourChanged();
  void Refused(const QString& Reason);
  // The colour dialog has closed, chosen or not.
  void DialogClosed();

 private:
  void FieldDone();
  void SwatchClicked();

  QLineEdit* Field;
  QAbstractButton* Swatch;
  QColorDialog* Dialog;
  std::function<QSize()> PictureSize;
  TGap Spacing;
  // The field's text the gap was last taken from.
  QString SpacingText;
};

}  // namespace skewpave
