/*
 * Computes where floating panels go as plain rectangles, and separately sizes, clamps and drags
 * the real widgets. Arrange gives pinned panels their places first and then fits the others one by
 * one, testing the candidates from Spots against the frames already taken. The functions that take
 * a QWidget belong on the window's thread. QRect's right() and bottom() name the last pixel
 * inside, so the edge sums here add 1.
 */
#include "PanelArea.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

namespace skewpave {

TPanelArea::TPanelArea(std::function<QRect()> Area) : FreeArea(std::move(Area)) {}

QString TPanelArea::ScaleText(int Step, int Magnify) {
  if (Magnify > 1) return QStringLiteral("%1:1").arg(Magnify);
  return Step == 1 ? QStringLiteral("1:1") : QStringLiteral("1/%1").arg(Step);
}

QSize TPanelArea::FrameSize(QSize Content, int Step) {
  // Division rounds up, so a partly filled last pixel still has room: 101 wide at Step 2 is 51,
  // and 59 with both margins.
  return QSize((Content.width() + Step - 1) / Step + 2 * Margin, (Content.height() + Step - 1) / Step + 2 * Margin);
}

int TPanelArea::FitStep(const QRect& Area, QSize Size) {
  const QSize Room = Area.size() - QSize(2 * Margin, 2 * Margin);
  int Step = 1;
  // An area of 208 x 108 leaves room for 200 x 100, so 500 x 150 goes through 500 and 250 wide and
  // fits at Step 4 as 125 x 38. If nothing fits, the loop ends at MaxStep, so the result is no
  // promise of a fit.
  while (Step < MaxStep && ((Size.width() + Step - 1) / Step > Room.width() ||
                            (Size.height() + Step - 1) / Step > Room.height()))
    Step *= 2;
  return Step;
}

void TPanelArea::Size(QWidget* Panel, QWidget* View, QLabel* Scale, QSize Shown, int Step) {
  View->resize(Shown);
  Panel->resize(Shown + QSize(2 * Margin, 2 * Margin));
  Scale->setText(ScaleText(Step));
  Scale->adjustSize();
  // The label's position depends on its own size, so this follows setText and adjustSize; it also
  // needs the panel's new size.
  Scale->move(Panel->width() - Scale->width() - Margin, Panel->height() - Scale->height() - Margin);
  Scale->setVisible(Step > 1);
  Scale->raise();
}

namespace {

// Where a panel of Size may go in Area beside the panels Taken: where it
// is (a panel that has room stays put), its corner, then beside and below
// each of them, a margin apart.
std::vector<QPoint> Spots(const QRect& Area, const std::vector<QRect>& Taken, QSize Size, bool FromRight,
                          QPoint Now) {
  const int Gap = TPanelArea::Margin;
  // The order is the order of preference, as Arrange takes the first spot that works. Spots may
  // lie outside the area or over other panels; Arrange does the checking.
  std::vector<QPoint> Points{Now};
  Points.emplace_back(FromRight ? Area.right() + 1 - Size.width() : Area.left(), Area.top());
  for (const QRect& Other : Taken) {
    const int Below = Other.bottom() + 1 + Gap;
    const int Right = Other.right() + 1 + Gap;
    const int Left = Other.left() - Gap - Size.width();
    // A panel that starts from the right tries to line up with right edges and go leftwards first;
    // the others try left edges and rightwards first.
    if (FromRight) {
      Points.emplace_back(Other.right() + 1 - Size.width(), Below);
      Points.emplace_back(Left, Other.top());
      Points.emplace_back(Left, Area.top());
      Points.emplace_back(Area.right() + 1 - Size.width(), Below);
    }
    Points.emplace_back(Other.left(), Below);
    Points.emplace_back(Right, Other.top());
    Points.emplace_back(Right, Area.top());
    Points.emplace_back(Area.left(), Below);
    if (!FromRight) {
      Points.emplace_back(Left, Other.top());
      Points.emplace_back(Other.right() + 1 - Size.width(), Below);
    }
  }
  return Points;
}

QRect KeptIn(const QRect& Area, QRect Frame) {
  // The outer max wins when the frame is larger than the area: a frame 120 wide in an area 100
  // wide from 0 has a limit of -20 but is put at 0, so its top left corner stays in view.
  Frame.moveLeft(std::max(Area.left(), std::min(Frame.left(), Area.right() + 1 - Frame.width())));
  Frame.moveTop(std::max(Area.top(), std::min(Frame.top(), Area.bottom() + 1 - Frame.height())));
  return Frame;
}

QSize Framed(const TPanelArea::TWish& Wish, int Step) {
  return Wish.Scales ? TPanelArea::FrameSize(Wish.Content, Step) : Wish.Content;
}

}  // namespace

std::vector<TPanelArea::TPlace> TPanelArea::Arrange(const QRect& Area, const std::vector<TWish>& Wishes) {
  std::vector<TPlace> Places(Wishes.size());
  std::vector<QRect> Taken;
  // Pinned panels go first, whatever their index, so that the others make way for them. They are
  // only clamped into the area, not tested against each other.
  for (std::size_t I = 0; I < Wishes.size(); ++I) {
    const TWish& Wish = Wishes[I];
    if (!Wish.Pinned) continue;
    Places[I].Step = Wish.Scales ? FitStep(Area, Wish.Content) : 1;
    Places[I].Frame = KeptIn(Area, QRect(Wish.At, Framed(Wish, Places[I].Step)));
    Taken.push_back(Places[I].Frame);
  }
  for (std::size_t I = 0; I < Wishes.size(); ++I) {
    const TWish& Wish = Wishes[I];
    if (Wish.Pinned) continue;
    std::optional<TPlace> Found;
    // Every spot is tried at one step before the view is halved, so a larger view counts for more
    // than a preferred spot.
    for (int Step = 1; !Found; Step *= 2) {
      const QSize Size = Framed(Wish, Step);
      for (const QPoint& At : Spots(Area, Taken, Size, Wish.FromRight, Wish.At)) {
        const QRect Frame(At, Size);
        if (Area.contains(Frame) &&
            std::none_of(Taken.begin(), Taken.end(), [&](const QRect& Other) { return Other.intersects(Frame); })) {
          Found = TPlace{Step, Frame, true};
          break;
        }
      }
      // Halving further shrinks nothing once a pixel stands for the whole.
      const bool Smallest = Size == Framed(Wish, Step * 2);
      // A panel that does not scale gets one round only. Content of 3 x 3 shrinks to 2 and then 1
      // pixel, and the search ends at Step 4, as Step 8 would give the same frame.
      if (!Wish.Scales || Step >= MaxStep || Smallest) break;
    }
    // The fallback step regards the area alone, not the other panels.
    if (!Found) {
      const int Step = Wish.Scales ? FitStep(Area, Wish.Content) : 1;
      const QSize Size = Framed(Wish, Step);
      const QPoint Corner(Wish.FromRight ? Area.right() + 1 - Size.width() : Area.left(), Area.top());
      Found = TPlace{Step, KeptIn(Area, QRect(Corner, Size)), false};
    }
    Places[I] = *Found;
    // Taken even when it overlaps, so that later panels still look for room clear of it.
    Taken.push_back(Found->Frame);
  }
  return Places;
}

void TPanelArea::KeepIn(QWidget* Panel) const {
  const QRect Area = Free();
  const int X = std::max(Area.left(), std::min(Panel->x(), Area.right() + 1 - Panel->width()));
  const int Y = std::max(Area.top(), std::min(Panel->y(), Area.bottom() + 1 - Panel->height()));
  if (QPoint(X, Y) != Panel->pos()) Panel->move(X, Y);
}

// Pinned is left alone here, so a click without movement does not pin the panel. Neither drag
// function clears Active; ending the drag is up to the caller.
void TPanelArea::StartDrag(QWidget* Panel, const QMouseEvent* Event, TDrag& Drag) {
  Drag.At = Event->globalPosition().toPoint();
  Drag.Active = true;
  Panel->raise();
}

// Screen coordinates, because the control under the mouse moves with the
// panel while the mouse moves over it.
bool TPanelArea::ContinueDrag(QWidget* Panel, const QMouseEvent* Event, TDrag& Drag) const {
  if (!Drag.Active) return false;
  const QPoint Position = Event->globalPosition().toPoint();
  Panel->move(Panel->pos() + (Position - Drag.At));
  if (Position != Drag.At) Drag.Pinned = true;
  // Follows the mouse even where KeepIn then holds the panel back: after 50 pixels past the edge,
  // 10 pixels back move the panel 10 pixels away from the edge at once.
  Drag.At = Position;
  KeepIn(Panel);
  return true;
}

}  // namespace skewpave
