#pragma once

#include <functional>
#include <vector>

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
// MaxStep. Arrange lays the panels out so that none covers another, as
// long as the area has room for them at any halving.
class TPanelArea {
 public:
  static constexpr int Margin = 4;
  static constexpr int MaxStep = 1 << 20;
  // The most a view is ever magnified: 16:1.
  static constexpr int MaxMagnify = 16;

  // A drag of one panel by the mouse.
  struct TDrag {
    bool Active = false;
    QPoint At;  // screen coordinates of the last move
    // Once the user has moved the panel it stays where it was put.
    bool Pinned = false;
  };

  // A panel to lay out.
  struct TWish {
    QPoint At;  // where the panel is now
    // Its view at 1:1; for a panel that does not scale, its whole frame.
    QSize Content;
    // Shown halved until it fits; else always as large as it is.
    bool Scales = true;
    // Put by the user: it stays where it is, kept in the area.
    bool Pinned = false;
    // Starts from the area's top right corner rather than its top left.
    bool FromRight = false;
  };
  struct TPlace {
    int Step = 1;
    QRect Frame;
    // Whether it lies clear of every panel placed before it.
    bool Clear = true;
  };

  explicit TPanelArea(std::function<QRect()> FreeArea);

  QRect Free() const { return FreeArea(); }
  // "1:1", "1/Step" for a view shown halved, "Magnify:1" for one shown
  // magnified.
  static QString ScaleText(int Step, int Magnify = 1);
  // The smallest halving step at which Size, framed, fits the area.
  int FitStep(QSize Size) const { return FitStep(Free(), Size); }
  static int FitStep(const QRect& Area, QSize Size);
  // The panel's frame around Content shown at 1/Step.
  static QSize FrameSize(QSize Content, int Step);
  // Sizes Panel around its View shown at Shown, with the scale label in
  // its corner (hidden at 1:1).
  static void Size(QWidget* Panel, QWidget* View, QLabel* Scale, QSize Shown, int Step);
  // Where each panel goes and at what step: the pinned ones where the
  // user left them; the others in the order given, each at the smallest
  // step at which it finds a spot clear of the panels placed so far
  // (where it is, its corner, then beside and below those panels), else
  // at its corner over them.
  // Any thread may arrange panels in an area given.
  std::vector<TPlace> Arrange(const std::vector<TWish>& Wishes) const { return Arrange(Free(), Wishes); }
  static std::vector<TPlace> Arrange(const QRect& Area, const std::vector<TWish>& Wishes);
  // A panel stays where the user put it as far as the area allows: it
  // never covers the list or the toolbar.
  void KeepIn(QWidget* Panel) const;

  static void StartDrag(QWidget* Panel, const QMouseEvent* Event, TDrag& Drag);
  // Moves the panel with the mouse while a drag is on; false otherwise.
  bool ContinueDrag(QWidget* Panel, const QMouseEvent* Event, TDrag& Drag) const;

 private:
  std::function<QRect()> FreeArea;
};

}  // namespace skewpave
