/*
 * Works out where three floating panels go and lets the user drag them by their grips. Layout
 * computes places without moving anything, and Place then applies them. The event filter keeps a
 * drag state for each panel, whose Pinned flag the following layouts read.
 */
#include "FloatingPanels.h"

#include <utility>

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace skewpave {

// The area is kept by reference, so it must outlive this object.
TFloatingPanels::TFloatingPanels(TParts Given, const TPanelArea& Room) : Parts(Given), Area(Room) {
  for (QWidget* Grip : {Parts.PictureGrip, Parts.TileGrip, Parts.FindGrip}) Grip->installEventFilter(this);
}

// The grips are used once more here, so they must still exist.
TFloatingPanels::~TFloatingPanels() {
  for (QWidget* Grip : {Parts.PictureGrip, Parts.TileGrip, Parts.FindGrip}) Grip->removeEventFilter(this);
}

TFloatingPanels::TLayout TFloatingPanels::Layout(QSize Picture, QSize Tile) const {
  TLayout Made;
  // Adds a wish for a panel that is not hidden and returns its index. Wishes and Panels grow in
  // step, so one index serves both, and Places as well.
  const auto Add = [&](QWidget* Panel, QSize Content, const TPanelArea::TDrag& Drag, bool FromRight) {
    if (Panel->isHidden()) return TLayout::None;
    const bool Scales = !Content.isEmpty();
    Made.Wishes.push_back({Panel->pos(), Scales ? Content : Panel->size(), Scales, Drag.Pinned, FromRight});
    Made.Panels.push_back(Panel);
    return Made.Wishes.size() - 1;
  };
  const auto Find = [&] { Made.FindAt = Add(Parts.Find, QSize(), FindDrag, true); };
  const auto Others = [&] {
    Made.PictureAt = Add(Parts.Picture, Picture, PictureDrag, false);
    Made.TileAt = Add(Parts.Tile, Tile, TileDrag, false);
  };
  Others();
  Find();
  Made.Places = Area.Arrange(Made.Wishes);
  // The order of the wishes decides who gives way. With all three shown, picture, tile and find
  // are 0, 1 and 2 at first; if find is not clear, everything is arranged again with find at 0,
  // picture at 1 and tile at 2.
  if (Made.FindAt != TLayout::None && !Made.Places[Made.FindAt].Clear) {
    Made = TLayout();
    Find();
    Others();
    Made.Places = Area.Arrange(Made.Wishes);
  }
  return Made;
}

int TFloatingPanels::TileStep(QSize Picture, QSize Tile) const {
  const TLayout Made = Layout(Picture, Tile);
  // A hidden tile panel has no place in the layout, so its step comes from the area alone.
  return Made.TileAt != TLayout::None ? Made.Places[Made.TileAt].Step : Area.FitStep(Tile);
}

std::function<int(QSize)> TFloatingPanels::PictureStepFor() const {
  if (Parts.Picture->isHidden()) return {};
  std::vector<TPanelArea::TWish> Pinned;
  if (TileDrag.Pinned && !Parts.Tile->isHidden())
    Pinned.push_back({Parts.Tile->pos(), Parts.Tile->size(), false, true, false});
  // Everything is captured by value, so the function touches no widget when it runs;
  // PictureStepFor itself reads widgets and belongs on their thread. The picture's wish goes in
  // last, which is why back() is its place.
  return [Free = Area.Free(), Pinned, At = Parts.Picture->pos(), Put = PictureDrag.Pinned](QSize Size) {
    std::vector<TPanelArea::TWish> Wishes = Pinned;
    Wishes.push_back({At, Size, true, Put, false});
    return TPanelArea::Arrange(Free, Wishes).back().Step;
  };
}

// Only moves the panels: a size that follows from a step is for the caller to apply.
void TFloatingPanels::Place(const TLayout& Made) const {
  for (std::size_t At = 0; At < Made.Places.size(); ++At) Made.Panels[At]->move(Made.Places[At].Frame.topLeft());
}

void TFloatingPanels::ShowingFound() const {
  if (!Parts.Find->isHidden() || FindDrag.Pinned) return;
  const QRect Free = Area.Free();
  // QRect's right is its last column: in an area from 0 to 799, a panel 200 wide goes to 600.
  Parts.Find->move(Free.right() + 1 - Parts.Find->width(), Free.top());
}

bool TFloatingPanels::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type Type = Event->type();
  // Qt sends a double click in place of the second press, so it has to start a drag as well.
  const bool Press = Type == QEvent::MouseButtonPress || Type == QEvent::MouseButtonDblClick;
  if (!Press && Type != QEvent::MouseMove && Type != QEvent::MouseButtonRelease) return false;
  QWidget* Panel = nullptr;
  TPanelArea::TDrag* Drag = nullptr;
  if (Watched == Parts.PictureGrip) {
    Panel = Parts.Picture;
    Drag = &PictureDrag;
  } else if (Watched == Parts.TileGrip) {
    Panel = Parts.Tile;
    Drag = &TileDrag;
  } else if (Watched == Parts.FindGrip) {
    Panel = Parts.Find;
    Drag = &FindDrag;
  } else {
    return false;
  }
  auto* Mouse = static_cast<QMouseEvent*>(Event);
  if (Press) {
    TPanelArea::StartDrag(Panel, Mouse, *Drag);
  } else if (Type == QEvent::MouseMove) {
    Area.ContinueDrag(Panel, Mouse, *Drag);
  } else {
    Drag->Active = false;
    // The drag is marked as over before the signal, so a slot that lays out the panels finds it
    // finished.
    if (Drag->Pinned) emit PutDown();
  }
  return true;
}

}  // namespace skewpave
