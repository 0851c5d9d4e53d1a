#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include "geometry/TileFinder.h"
#include "geometry/TileType.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace skewpave {

// The window's find panel: the angle typed in the form's field is looked
// for in a picture's whole family, and the tiles found nearest to it are
// listed, each with its angle, size, copies and the seam its literal map
// leaves, nearest first. It fills and sizes the form's panel, caption and
// list, and moves the focus between the field and the list; where the
// panel goes, closing it and what a chosen row shows stay with the window.
// A row stands for its tile through the index it keeps, so the tile is at
// hand whether the picture's list holds it or not.
class TFindPanel {
  Q_DECLARE_TR_FUNCTIONS(skewpave::TFindPanel)

 public:
  // The panel lists this many tiles at most, none with a side longer
  // than MaxSide.
  static constexpr int Rows = 8;
  static constexpr int MaxSide = 16384;

  // Sizes the list's columns to their widest texts and the panel to the
  // list; PanelMargin is the panel's frame on each side.
  TFindPanel(QWidget* ThePanel, QLabel* TheCaption, QTreeWidget* TheList, QLineEdit* TheField, int PanelMargin);

  // The degrees typed into the angle field: a number written as the list
  // writes angles, or with the decimal separator of the user's own
  // numbers (Typing's: "45,5" in German), with an input method's
  // full-width digits and signs allowed and a degree sign or 度 after it.
  // Nothing when it is no finite number; group separators are never
  // taken ("1,234" is no angle in English, nor "1.234,5" in German).
  static std::optional<double> TypedDegrees(const QString& Text, const QLocale& Typing = QLocale::system());

  enum class TSearch { Listed, NotAnAngle, NoneFound };
  // Looks for the tiles of a picture of that size nearest the angle in the
  // field and lists them; else Reason says why there is nothing to list
  // (NotAnAngle: the field holds no angle).
  TSearch Search(int PictureWidth, int PictureHeight, QString& Reason);
  // Lists the tiles found for Degrees in a picture of that size; the
  // panel becomes as tall as its rows.
  void Fill(double Degrees, std::vector<TTileMatch> Matches, int PictureWidth, int PictureHeight);

  // What a key pressed in the field or the list comes to: Down from the
  // field and Up from the list's first row move between them (Moved);
  // Escape asks the window to close the panel, Enter in the list to show
  // the current row's tile; the field and the list keep every other key.
  enum class TKey { Kept, Moved, Close, Choose };
  TKey FieldKey(const QKeyEvent& Event);
  TKey ListKey(const QKeyEvent& Event);
  // Empties the list.
  void Clear();
  bool Empty() const { return Found.empty(); }

  // The tile a row stands for; nullptr for none.
  const TTileType* TypeOf(const QTreeWidgetItem* Row) const;

 private:
  QWidget* Panel;
  QLabel* Caption;
  QTreeWidget* List;
  QLineEdit* Field;
  int Margin;
  std::vector<TTileMatch> Found;
};

}  // namespace skewpave
