#include "TileSaver.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BmpEncoder.h"
#include "OutputFile.h"
#include "PngEncoder.h"
#include "TileLimits.h"
#include "TiffEncoder.h"
#include "geometry/Cores.h"
#include "geometry/ParallelBands.h"
#include "geometry/TileRenderer.h"

namespace skewpave {

namespace {

std::string Unwritable(const std::string& Reason) { return std::string(TTileSaver::CannotWrite) + Reason; }

}  // namespace

std::optional<TTileFormat> TTileSaver::NamedFormat(const std::string& Name) {
  const std::size_t Slash = Name.rfind('/');
  const std::string Base = Slash == std::string::npos ? Name : Name.substr(Slash + 1);
  const std::size_t Dot = Base.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (Dot == std::string::npos || Dot == 0) return TTileFormat::Bmp;
  std::string Extension = Base.substr(Dot + 1);
  std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                 [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; });
  if (Extension == "png") return TTileFormat::Png;
  if (Extension == "bmp") return TTileFormat::Bmp;
  if (Extension == "tif" || Extension == "tiff") return TTileFormat::Tiff;
  return std::nullopt;
}

TTileFormat TTileSaver::FormatFor(const std::string& Name) {
  std::string Lower = Name.substr(Name.size() - std::min<std::size_t>(Name.size(), 5));
  std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                 [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; });
  const auto EndsWith = [&Lower](std::string_view Ending) { return std::string_view(Lower).ends_with(Ending); };
  if (EndsWith(".png")) return TTileFormat::Png;
  if (EndsWith(".tif") || EndsWith(".tiff")) return TTileFormat::Tiff;
  return TTileFormat::Bmp;
}

std::optional<std::string> TTileSaver::SizeProblem(int Width, int Height, TTileFormat Format, bool Alpha) {
  if (Width < 1 || Height < 1) return "there is no tile to save";
  if (Format == TTileFormat::Bmp)
    if (auto Problem = TTileLimits::BmpTileProblem(Width, Height, Alpha)) return Unwritable(*Problem);
  if (Format == TTileFormat::Tiff)
    if (auto Problem = TTileLimits::TiffTileProblem(Width, Height)) return Unwritable(*Problem);
  return std::nullopt;
}

std::string TTileSaver::PngBytes(const TPixelBuffer& Tile, const TTileWriter::TProgress& Progress,
                                 const TTileMeta& Meta) {
  const int W = Tile.Width(), H = Tile.Height();
  TPngEncoder Encoder(W, H, HasAlpha(Tile), Meta);
  std::string Png = Encoder.Head();
  const int Rows = TTileWriter::BandRows(W);
  TEncodedBand Band;
  for (int Y = 0; Y < H; Y += Rows) {
    const int Count = std::min(Rows, H - Y);
    Encoder.EncodeBand(Y, Count, Tile.Row(Y), Y + Count == H, Band);
    Encoder.AppendBand(Band, Png);
    if (Progress && !Progress(Y + Count)) return {};
  }
  return Png + Encoder.Tail();
}

// A photo's pixels are tens of megabytes: read on all cores they take a
// fraction of the time one core takes, which a save would otherwise wait
// for before it writes a byte.
bool TTileSaver::HasAlpha(const TPixelBuffer& Pixels) {
  const std::uint32_t* P = Pixels.Bits();
  const std::size_t Count = Pixels.PixelCount();
  if (Count == 0) return false;
  constexpr std::size_t Least = std::size_t{1} << 20;
  const int Parts = static_cast<int>(std::clamp<std::size_t>(Count / Least, 1, static_cast<std::size_t>(TCores::Usable())));
  std::vector<std::uint32_t> All(static_cast<std::size_t>(Parts), 0xFF000000u);
  RunBands(Parts, [&](int Part) {
    const std::size_t From = Count * static_cast<std::size_t>(Part) / static_cast<std::size_t>(Parts);
    const std::size_t To = Count * static_cast<std::size_t>(Part + 1) / static_cast<std::size_t>(Parts);
    std::uint32_t And = 0xFF000000u;
    for (std::size_t I = From; I < To; ++I) And &= P[I];
    All[static_cast<std::size_t>(Part)] = And;
  });
  return std::any_of(All.begin(), All.end(), [](std::uint32_t And) { return And != 0xFF000000u; });
}

std::optional<std::string> TTileSaver::SaveRendered(const TTileType& Type, const TPixelBuffer& Picture,
                                                    const std::string& Name, const TTileWriter::TProgress& Progress,
                                                    TMapKind Kind, std::optional<TTileFormat> Format,
                                                    const TTileMeta& Meta) {
  const TTileFormat Chosen = Format.value_or(FormatFor(Name));
  // Every tile pixel is a picture pixel, so the picture tells whether
  // the tile can hold alpha.
  const bool Alpha = HasAlpha(Picture);
  if (auto Problem = SizeProblem(Type.Width, Type.Height, Chosen, Alpha)) return Problem;
  const TTileRenderer Renderer(Type, Picture, Kind);
  return Save(
      Type.Width, Type.Height,
      [&Renderer](int FirstRow, int RowCount, std::uint32_t* Out) { Renderer.RenderBand(FirstRow, RowCount, Out); },
      Alpha, Name, Chosen, Progress, Meta);
}

std::optional<std::string> TTileSaver::SaveBuffer(const TPixelBuffer& Tile, const std::string& Name,
                                                  const TTileWriter::TProgress& Progress, const TTileMeta& Meta,
                                                  std::optional<TTileFormat> Format) {
  const TTileFormat Chosen = Format.value_or(FormatFor(Name));
  const bool Alpha = HasAlpha(Tile);
  if (auto Problem = SizeProblem(Tile.Width(), Tile.Height(), Chosen, Alpha)) return Problem;
  return Save(
      Tile.Width(), Tile.Height(),
      [&Tile](int FirstRow, int RowCount, std::uint32_t* Out) {
        std::memcpy(Out, Tile.Row(FirstRow),
                    static_cast<std::size_t>(RowCount) * static_cast<std::size_t>(Tile.Width()) * sizeof(std::uint32_t));
      },
      Alpha, Name, Chosen, Progress, Meta);
}

std::optional<std::string> TTileSaver::Save(int Width, int Height, const TTileWriter::TBandSource& Source, bool Alpha,
                                            const std::string& Name, TTileFormat Format,
                                            const TTileWriter::TProgress& Progress, const TTileMeta& Meta) {
  std::unique_ptr<TTileEncoder> Encoder;
  if (Format == TTileFormat::Png)
    Encoder = std::make_unique<TPngEncoder>(Width, Height, Alpha, Meta);
  else if (Format == TTileFormat::Tiff)
    Encoder = std::make_unique<TTiffEncoder>(Width, Height, Alpha, Meta);
  else
    Encoder = std::make_unique<TBmpEncoder>(Width, Height, Alpha, Meta);
  if (Encoder->SeeksBack())
    if (auto Problem = TOutputFile::SeekProblem(Name))
      return Unwritable("TIFF needs a file it can seek in, and " + *Problem +
                        ": write it to a regular file, or as PNG or BMP");
  TOutputFile Output;
  if (auto Problem = Output.Open(Name)) return Unwritable(*Problem);
  if (auto Problem = TTileWriter::Write(Width, Height, Source, *Encoder, Output, 0, Progress)) {
    Output.Cancel();
    return *Problem == TTileWriter::Cancelled ? Problem : Unwritable(*Problem);
  }
  if (auto Problem = Output.Commit()) return Unwritable(*Problem);
  return std::nullopt;
}

}  // namespace skewpave
