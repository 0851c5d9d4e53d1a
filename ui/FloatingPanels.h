#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <QObject>
#include <QSize>

#include "PanelArea.h"

class QEvent;
class QWidget;

namespace skewpave {

// The window's three floating panels (the picture, the tile, the found
// angles) and where they go in the free area: each dragged by its grip
// (the picture, the tile, the caption), and laid out clear of each other
// by TPanelArea::Arrange, the picture first, then the tile, the found
// angles from the top right; where the found angles find no room the
// others make it for them, as they cannot shrink. A panel the user has
// moved stays where it was put; putting one down emits PutDown, for the
// others to make way.
class TFloatingPanels : public QObject {
  Q_OBJECT

 public:
  struct TParts {
    QWidget* Picture = nullptr;
    QWidget* PictureGrip = nullptr;
    QWidget* Tile = nullptr;
    QWidget* TileGrip = nullptr;
    QWidget* Find = nullptr;
    QWidget* FindGrip = nullptr;
  };
  // Where the panels shown go; an index is None for a panel not shown.
  struct TLayout {
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::vector<TPanelArea::TWish> Wishes;
    std::vector<QWidget*> Panels;  // the panel of each wish
    std::vector<TPanelArea::TPlace> Places;
    std::size_t PictureAt = None, TileAt = None, FindAt = None;
  };

  TFloatingPanels(TParts Parts, const TPanelArea& Area);
  ~TFloatingPanels() override;

  // For a picture and a tile of those sizes; an empty size stands for
  // none, its panel as large as it is.
  TLayout Layout(QSize Picture, QSize Tile) const;
  // The tile panel's step in that layout.
  int TileStep(QSize Picture, QSize Tile) const;
  // The picture panel's step for a picture of a size, usable on any
  // thread: with the panels the user has put somewhere where they are
  // now, and the found angles closed. Empty while the panel is hidden.
  std::function<int(QSize)> PictureStepFor() const;
  void Place(const TLayout& Made) const;
  // Before the found angles are shown: at the area's top right, below the
  // angle field, unless the user has put them somewhere.
  void ShowingFound() const;

 signals:
  void PutDown();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TParts Parts;
  const TPanelArea& Area;
  TPanelArea::TDrag PictureDrag, TileDrag, FindDrag;
};

}  // namespace skewpave
