#include "RenderTile.h"

#include <stdexcept>
#include <utility>

#include "TileMap.h"
#include "TileRenderer.h"

namespace skewpave {

void RenderTileReference(const TTileType& TileType, const TPixelBuffer& Picture, TPixelBuffer& Tile,
                         TMapKind Kind) {
  if (TileType.Width < 1 || TileType.Height < 1) throw std::invalid_argument("tile has no pixels");
  const TTileMap Map(TileType, Picture.Width(), Picture.Height(), Kind);
  Tile.SetSize(TileType.Width, TileType.Height, Picture.Wide());
  for (int X = 0; X < TileType.Width; ++X)
    for (int Y = 0; Y < TileType.Height; ++Y) {
      int U = 0, V = 0;
      Map.PixelOf(X, Y, U, V);
      if (Picture.Wide())
        Tile.SetWidePixel(X, Y, Picture.WidePixel(U, V));
      else
        Tile.SetPixel(X, Y, Picture.Pixel(U, V));
    }
}

void RenderTile(const TTileType& TileType, const TPixelBuffer& Picture, TPixelBuffer& Tile, TMapKind Kind) {
  const TTileRenderer Renderer(TileType, Picture, Kind);
  if (&Picture != &Tile) {
    Renderer.Render(Tile);
    return;
  }
  // Rendering a picture onto itself: the picture must stay intact until
  // the last pixel is read.
  TPixelBuffer Rendered;
  Renderer.Render(Rendered);
  Tile = std::move(Rendered);
}

}  // namespace skewpave
