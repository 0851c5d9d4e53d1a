#include "Glyphs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <QPixmap>

namespace skewpave {

namespace {

constexpr int GlyphSide = 16;

// The 16 colours of the classic display palette, each with the letter the
// pixel art below uses for it. '.' (fuchsia) is the transparent colour:
// no drawing uses it.
struct TPaletteEntry {
  char Code;
  QRgb Colour;
};
constexpr std::array<TPaletteEntry, 16> Palette{{
    {'k', 0xFF000000}, {'m', 0xFF800000}, {'g', 0xFF008000}, {'o', 0xFF808000},
    {'n', 0xFF000080}, {'p', 0xFF800080}, {'t', 0xFF008080}, {'s', 0xFFC0C0C0},
    {'d', 0xFF808080}, {'r', 0xFFFF0000}, {'l', 0xFF00FF00}, {'y', 0xFFFFFF00},
    {'b', 0xFF0000FF}, {'.', 0xFFFF00FF}, {'a', 0xFF00FFFF}, {'w', 0xFFFFFFFF},
}};

int IndexOf(char Code) {
  for (int I = 0; I < static_cast<int>(Palette.size()); ++I)
    if (Palette[static_cast<std::size_t>(I)].Code == Code) return I;
  return IndexOf('.');
}

QList<QRgb> ColourTable() {
  QList<QRgb> Table;
  for (const TPaletteEntry& Entry : Palette) Table << Entry.Colour;
  return Table;
}

using TArt = std::array<std::string_view, GlyphSide>;

// An open door: the leaf swung out towards the viewer on its hinge, sky
// and grass seen through the doorway.
constexpr TArt ExitArt{{
    "................",
    "....kkkkkkkkkkk.",
    "...kkaaaaaaaaak.",
    "..kmkaaaaaaaaak.",
    ".kmmkaaaaaaaaak.",
    ".kmmkaaaaaaaaak.",
    ".kmmkaaaaaaaaak.",
    ".kmmkaaaaaaaaak.",
    ".kymkaaaaaaaaak.",
    ".kmmkaaaaaaaaak.",
    ".kmmkaaaaaaaaak.",
    ".kmmkgggggggggk.",
    ".kmmkgggggggggk.",
    ".kmmkgggggggggk.",
    ".kmmkkkkkkkkkkk.",
    ".kk.............",
}};

// An open yellow folder: the darker back with its tab, the front flap
// tilted forward.
constexpr TArt OpenArt{{
    "................",
    "................",
    "................",
    "..kkkk..........",
    ".kwyyyk.........",
    ".kyoooykkkkkkk..",
    ".kyoooooooooyk..",
    ".kyoooooooooyk..",
    ".kyookkkkkkkkkkk",
    ".kyokyyyyyyyyyyk",
    ".kykyyyyyyyyyyk.",
    ".kkyyyyyyyyyyk..",
    ".kyyyyyyyyyyk...",
    ".kkkkkkkkkkk....",
    "................",
    "................",
}};

// A floppy disk: blue body with a cut corner, metal shutter, ruled label.
constexpr TArt SaveArt{{
    "................",
    ".kkkkkkkkkkkkk..",
    ".kbbsssssddsbbk.",
    ".kbbsssssddsbbk.",
    ".kbbsssssddsbbk.",
    ".kbbssssssssbbk.",
    ".kbbbbbbbbbbbbk.",
    ".kbbbbbbbbbbbbk.",
    ".kbwwwwwwwwwwbk.",
    ".kbwddddddddwbk.",
    ".kbwwwwwwwwwwbk.",
    ".kbwddddddddwbk.",
    ".kbwwwwwwwwwwbk.",
    ".kbwwwwwwwwwwbk.",
    ".kkkkkkkkkkkkkk.",
    "................",
}};

// A red question mark on a yellow disc.
constexpr TArt HelpArt{{
    ".....kkkkkk.....",
    "...kkyyyyyykk...",
    "..kyyyrrrryyyk..",
    ".kyyyrryyrryyyk.",
    ".kyyyrryyrryyyk.",
    "kyyyyyyyyrryyyyk",
    "kyyyyyyyrryyyyyk",
    "kyyyyyyrryyyyyyk",
    "kyyyyyyrryyyyyyk",
    "kyyyyyyrryyyyyyk",
    ".kyyyyyyyyyyyyk.",
    ".kyyyyyrryyyyyk.",
    "..kyyyyrryyyyk..",
    "...kkyyyyyykk...",
    ".....kkkkkk.....",
    "................",
}};

constexpr bool IsSquare(const TArt& Art) {
  for (std::string_view Row : Art)
    if (Row.size() != GlyphSide) return false;
  return true;
}
static_assert(IsSquare(ExitArt) && IsSquare(OpenArt) && IsSquare(SaveArt) && IsSquare(HelpArt),
              "every glyph row must be 16 pixels");

const TArt& ArtOf(TGlyphs::TGlyph Glyph) {
  switch (Glyph) {
    case TGlyphs::TGlyph::Exit: return ExitArt;
    case TGlyphs::TGlyph::Open: return OpenArt;
    case TGlyphs::TGlyph::Save: return SaveArt;
    case TGlyphs::TGlyph::Help: return HelpArt;
  }
  return HelpArt;
}

bool IsDark(QRgb Colour) { return qGray(Colour) < 160; }

QPixmap TransparentHalf(const QImage& Strip, int Left) {
  const QRgb Transparent = Strip.pixel(0, Strip.height() - 1);
  QImage Half = Strip.copy(Left, 0, GlyphSide, GlyphSide).convertToFormat(QImage::Format_ARGB32);
  for (int Y = 0; Y < Half.height(); ++Y)
    for (int X = 0; X < Half.width(); ++X)
      if (Half.pixel(X, Y) == Transparent) Half.setPixel(X, Y, qRgba(0, 0, 0, 0));
  return QPixmap::fromImage(Half);
}

}  // namespace

QImage TGlyphs::Strip(TGlyph Glyph) {
  QImage Image(2 * GlyphSide, GlyphSide, QImage::Format_Indexed8);
  Image.setColorTable(ColourTable());
  Image.fill(static_cast<uint>(IndexOf('.')));
  const TArt& Art = ArtOf(Glyph);
  for (int Y = 0; Y < GlyphSide; ++Y)
    for (int X = 0; X < GlyphSide; ++X)
      Image.setPixel(X, Y, static_cast<uint>(IndexOf(Art[static_cast<std::size_t>(Y)][static_cast<std::size_t>(X)])));

  // The disabled image: every dark stroke in grey, raised by a white copy
  // one pixel down and to the right; light areas vanish.
  const auto DarkAt = [&](int X, int Y) {
    const char Code = Art[static_cast<std::size_t>(Y)][static_cast<std::size_t>(X)];
    return Code != '.' && IsDark(Palette[static_cast<std::size_t>(IndexOf(Code))].Colour);
  };
  for (int Y = 0; Y + 1 < GlyphSide; ++Y)
    for (int X = 0; X + 1 < GlyphSide; ++X)
      if (DarkAt(X, Y)) Image.setPixel(GlyphSide + X + 1, Y + 1, static_cast<uint>(IndexOf('w')));
  for (int Y = 0; Y < GlyphSide; ++Y)
    for (int X = 0; X < GlyphSide; ++X)
      if (DarkAt(X, Y)) Image.setPixel(GlyphSide + X, Y, static_cast<uint>(IndexOf('d')));
  return Image;
}

QIcon TGlyphs::Icon(TGlyph Glyph) {
  const QImage Image = Strip(Glyph);
  QIcon Icon;
  Icon.addPixmap(TransparentHalf(Image, 0), QIcon::Normal);
  Icon.addPixmap(TransparentHalf(Image, GlyphSide), QIcon::Disabled);
  return Icon;
}

QImage TGlyphs::AppIconImage(int Size) {
  // Bricks Length x Course pixels including the mortar, rows climbing at
  // about 18 degrees, every other row shifted half a brick. The 16 x 16
  // image has bricks of its own; from 32 x 32 up the bricks grow with the
  // image, so every size shows the same wall.
  const bool Large = Size >= 32;
  const double Scale = Large ? Size / 32.0 : 1.0;
  const double Length = Large ? 10.0 * Scale : 6.0;
  const double Course = Large ? 5.0 * Scale : 3.0;
  const double Mortar = Scale;
  const double Slope = std::atan2(1.0, 3.0);
  const double C = std::cos(Slope), S = std::sin(Slope);
  const uint Black = static_cast<uint>(IndexOf('k'));
  const uint Red = static_cast<uint>(IndexOf('r'));
  const uint Shade = static_cast<uint>(IndexOf('m'));

  QImage Image(Size, Size, QImage::Format_Indexed8);
  Image.setColorTable(ColourTable());
  for (int Y = 0; Y < Size; ++Y)
    for (int X = 0; X < Size; ++X) {
      const double Px = X + 0.5, Py = Y + 0.5;
      const double U = Px * C + Py * S;
      const double V = -Px * S + Py * C + Size;  // kept positive for the floor below
      const double Row = std::floor(V / Course);
      const double Shift = std::fmod(Row, 2.0) != 0.0 ? Length / 2 : 0.0;
      const double Along = std::fmod(U + Shift, Length);
      const double Across = V - Row * Course;
      uint Index = Red;
      if (Along < Mortar || Across < Mortar) Index = Black;
      else if (Across >= Course - Mortar) Index = Shade;
      Image.setPixel(X, Y, Index);
    }
  return Image;
}

QImage TGlyphs::SwatchImage(QRgb Colour, int Size) {
  QImage Image(Size, Size, QImage::Format_ARGB32);
  const int Alpha = qAlpha(Colour);
  for (int Y = 0; Y < Size; ++Y)
    for (int X = 0; X < Size; ++X) {
      if (X == 0 || Y == 0 || X == Size - 1 || Y == Size - 1) {
        Image.setPixel(X, Y, qRgb(0x40, 0x40, 0x40));
        continue;
      }
      // Squares of a quarter of the swatch, so that even a 16-pixel one
      // shows a chequer.
      const int Square = std::max(1, Size / 4);
      const int Under = (X / Square + Y / Square) % 2 == 0 ? 0xFF : 0xC0;
      const auto Mix = [&](int Channel) { return (Channel * Alpha + Under * (255 - Alpha) + 127) / 255; };
      Image.setPixel(X, Y, qRgb(Mix(qRed(Colour)), Mix(qGreen(Colour)), Mix(qBlue(Colour))));
    }
  return Image;
}

QIcon TGlyphs::Swatch(QRgb Colour) { return QIcon(QPixmap::fromImage(SwatchImage(Colour))); }

QIcon TGlyphs::AppIcon() {
  QIcon Icon;
  Icon.addPixmap(QPixmap::fromImage(AppIconImage(32)));
  Icon.addPixmap(QPixmap::fromImage(AppIconImage(16)));
  return Icon;
}

}  // namespace skewpave
