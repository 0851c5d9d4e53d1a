#pragma once

#include <functional>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QMouseEvent;
class QWidget;

namespace skewpave {

// The part of the window the floating panels (the picture, the tile, the
// found angles) live in, and how a panel is sized, placed and dragged in
// it. The area itself comes from the window (left of the list, below the
// toolbar) each time it is asked for, as both move with the window's
// size. A panel frames its view with Margin on each side; a picture or
// tile too large for the area is shown halved until it fits, never past
// MaxStep.
class TPanelArea {
 public:
  static constexpr int Margin = 4;
  static constexpr int MaxStep = 1 << 20;

  // A drag of one panel by the mouse.
  struct TDrag {
    bool Active = false;
    QPoint At;  // screen coordinates of the last move
  };

  explicit TPanelArea(std::function<QRect()> FreeArea);

  QRect Free() const { return FreeArea(); }
  // "1:1", or "1/Step" for a view shown halved.
  static QString ScaleText(int Step);
  // The smallest halving step at which Size, framed, fits the area.
  int FitStep(QSize Size) const;
  // Sizes Panel around its View shown at Shown, with the scale label in
  // its corner (hidden at 1:1), and keeps it in the area.
  void Place(QWidget* Panel, QWidget* View, QLabel* Scale, QSize Shown, int Step) const;
  // A panel stays where the user put it as far as the area allows: it
  // never covers the list or the toolbar.
  void KeepIn(QWidget* Panel) const;
  // Moves Panel off Avoid when it lies on it: below it, else right of it,
  // else into the area's corner farthest from it.
  void PlaceClear(QWidget* Panel, const QRect& Avoid) const;

  static void StartDrag(QWidget* Panel, const QMouseEvent* Event, TDrag& Drag);
  // Moves the panel with the mouse while a drag is on; false otherwise.
  bool ContinueDrag(QWidget* Panel, const QMouseEvent* Event, TDrag& Drag) const;

 private:
  std::function<QRect()> FreeArea;
};

}  // namespace skewpave
