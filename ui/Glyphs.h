#pragma once

#include <QIcon>
#include <QImage>
#include <QRgb>

namespace skewpave {

// The toolbar glyphs and the application icon, drawn here as 16-colour
// pixel art. A glyph strip is 32 x 16 pixels: the normal 16 x 16 image on
// the left, the disabled one (the dark strokes of the normal image in grey
// with a white shadow) on the right; the colour of the strip's lower-left
// pixel stands for "transparent" wherever it occurs. The application icon
// shows red bricks in slanting, staggered rows on black; the window uses
// its 32 x 32 and 16 x 16 images, the desktop larger ones drawn the same
// way at their own size.
class TGlyphs {
 public:
  enum class TGlyph { Exit, Open, Save, Help };

  static QImage Strip(TGlyph Glyph);
  // The strip's two halves as the Normal and Disabled modes of an icon,
  // with the transparent colour made transparent.
  static QIcon Icon(TGlyph Glyph);

  static QImage AppIconImage(int Size);
  static QIcon AppIcon();

  // A Size x Size swatch of Colour (0xAARRGGBB): a dark frame round the
  // colour laid over a grey and white chequer, which shows through as far
  // as the colour is transparent.
  static QImage SwatchImage(QRgb Colour, int Size = 16);
  static QIcon Swatch(QRgb Colour);
};

}  // namespace skewpave
