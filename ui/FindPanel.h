#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QString>

#include "geometry/TileFinder.h"
#include "geometry/TileType.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace skewpave {

// The rows of the window's find panel: the tiles of a picture's whole
// family found nearest to an angle, each with its angle, size, copies and
// the seam its literal map leaves, nearest first. It fills and sizes the
// form's panel, caption and list; where the panel goes, the keys and what
// a chosen row shows stay with the window. A row stands for its tile
// through the index it keeps, so the tile is at hand whether the picture's
// list holds it or not.
class TFindPanel {
  Q_DECLARE_TR_FUNCTIONS(skewpave::TFindPanel)

 public:
  // The panel lists this many tiles at most, none with a side longer
  // than MaxSide.
  static constexpr int Rows = 8;
  static constexpr int MaxSide = 16384;

  // Sizes the list's columns to their widest texts and the panel to the
  // list; PanelMargin is the panel's frame on each side.
  TFindPanel(QWidget* ThePanel, QLabel* TheCaption, QTreeWidget* TheList, int PanelMargin);

  // The degrees typed into the angle field: a number written as the list
  // writes angles, with an input method's full-width digits and signs
  // allowed and a degree sign or 度 after it. Nothing when it is no finite
  // number.
  static std::optional<double> TypedDegrees(const QString& Text);

  // Lists the tiles found for Degrees in a picture of that size; the
  // panel becomes as tall as its rows.
  void Fill(double Degrees, std::vector<TTileMatch> Matches, int PictureWidth, int PictureHeight);
  // Empties the list.
  void Clear();
  bool Empty() const { return Found.empty(); }

  // The tile a row stands for; nullptr for none.
  const TTileType* TypeOf(const QTreeWidgetItem* Row) const;

 private:
  QWidget* Panel;
  QLabel* Caption;
  QTreeWidget* List;
  int Margin;
  std::vector<TTileMatch> Found;
};

}  // namespace skewpave
