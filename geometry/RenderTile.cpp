/*
 * Fills a tile from a picture in two ways: a plain loop that asks the map for each pixel, and a
 * hand-over to the block renderer that also copes with a picture rendered onto itself.
 */
#include "RenderTile.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "TileMap.h"
#include "TileRenderer.h"

namespace skewpave {

void RenderTileReference(const TTileType& TileType, const TPixelBuffer& Picture, TPixelBuffer& Tile, TMapKind Kind,
                         const TGap& Gap) {
  if (TileType.Width < 1 || TileType.Height < 1) throw std::invalid_argument("tile has no pixels");
  if (Picture.IsEmpty()) throw std::invalid_argument("picture has no pixels");
  const TTileMap Map(TileType, Gap.PaddedWidth(Picture.Width()), Gap.PaddedHeight(Picture.Height()), Kind);
  const std::uint32_t NarrowColour = Gap.NarrowColour();
  // Picture and Tile must be different objects here, since the tile is resized before any picture
  // pixel is read.
  Tile.SetSize(TileType.Width, TileType.Height, Picture.Wide());
  for (int X = 0; X < TileType.Width; ++X)
    for (int Y = 0; Y < TileType.Height; ++Y) {
      int U = 0, V = 0;
      Map.PixelOf(X, Y, U, V);
      // With a picture 100 wide padded to 110, U from 100 to 109 is gap.
      const bool InGap = U >= Picture.Width() || V >= Picture.Height();
      if (Picture.Wide())
        Tile.SetWidePixel(X, Y, InGap ? Gap.Colour : Picture.WidePixel(U, V));
      else
        Tile.SetPixel(X, Y, InGap ? NarrowColour : Picture.Pixel(U, V));
    }
}

void RenderTile(const TTileType& TileType, const TPixelBuffer& Picture, TPixelBuffer& Tile, TMapKind Kind,
                const TGap& Gap) {
  const TTileRenderer Renderer(TileType, Picture, Kind, Gap);
  if (&Picture != &Tile) {
    Renderer.Render(Tile);
    return;
  }
  // Rendering a picture onto itself: the picture must stay intact until
  // the last pixel is read.
  TPixelBuffer Rendered;
  Renderer.Render(Rendered);
  // Renderer still points at the old picture's pixels, so it must not render again after this.
  Tile = std::move(Rendered);
}

}  // namespace skewpave
