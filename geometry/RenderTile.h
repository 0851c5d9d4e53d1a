#pragma once

#include "Gap.h"
#include "PixelBuffer.h"
#include "TileMap.h"
#include "TileType.h"

namespace skewpave {

// The reference renderer: one pixel at a time, column by column, every
// step in extended precision through TTileMap. Slow (a few megapixels a
// second); kept as the definition other renderers are checked against.
// The tile has the picture's width of pixel (32-bit or wide). With a gap,
// TileType is an entry of the picture padded by it, and a tile pixel that
// falls in the padding takes the gap's colour (narrowed for a 32-bit
// picture). Throws std::invalid_argument for a tile without pixels, an
// empty picture or a gap TGap refuses.
void RenderTileReference(const TTileType& TileType, const TPixelBuffer& Picture, TPixelBuffer& Tile,
                         TMapKind Kind = TMapKind::Literal, const TGap& Gap = TGap{});

// Resizes Tile to the entry's Width x Height and fills every pixel from
// Picture, which must hold at least one pixel: the same pixels as
// RenderTileReference, computed by TTileRenderer on all cores.
void RenderTile(const TTileType& TileType, const TPixelBuffer& Picture, TPixelBuffer& Tile,
                TMapKind Kind = TMapKind::Literal, const TGap& Gap = TGap{});

}  // namespace skewpave
