/*
 * Chooses a file format for a tile, refuses what that format cannot hold, and streams the tile's
 * bands through a matching encoder into an output file. SaveRendered and SaveBuffer are two ways
 * into the same path: each finds out whether there is alpha, asks Refusal, wraps its pixels as a
 * band source and hands that to Save, which builds the encoder and drives the writer. Refusal has
 * to come before Save, which does not repeat its checks. Results are optional strings: nothing
 * means success, otherwise the text is a reason for the user or the writer's Cancelled.
 */
#include "TileSaver.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "BmpEncoder.h"
#include "JpegEncoder.h"
#include "OutputFile.h"
#include "PngEncoder.h"
#include "TiffEncoder.h"
#include "TileLimits.h"
#include "WebpEncoder.h"
#include "geometry/Cores.h"
#include "geometry/ParallelBands.h"
#include "geometry/TileRenderer.h"

namespace skewpave {

namespace {

// SizeProblem and EncodingProblem return text that already has this prefix, so their callers pass
// it on as it is; wrapping it again would double the prefix.
std::string Unwritable(const std::string& Reason) { return std::string(TTileSaver::CannotWrite) + Reason; }

}  // namespace

// A name without an extension counts as BMP, while an extension that is not known gives nothing,
// which lets a caller tell the two apart. A name ending in a dot has an empty extension and so
// gives nothing too.
std::optional<TTileFormat> TTileSaver::NamedFormat(const std::string& Name) {
  // The directory part goes first, so that a dot in it is not taken for an extension: "out.d/tile"
  // leaves "tile", which is BMP.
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
  if (Extension == "webp") return TTileFormat::Webp;
  if (Extension == "jpg" || Extension == "jpeg") return TTileFormat::Jpeg;
  return std::nullopt;
}

// Unlike NamedFormat this always settles on a format: "tile.gif" becomes BMP here, where
// NamedFormat gives nothing.
TTileFormat TTileSaver::FormatFor(const std::string& Name) {
  // Five characters are enough for the longest endings compared below, such as ".webp". The min
  // keeps the start at 0 for a shorter name; without it the subtraction would wrap and substr
  // would throw.
  std::string Lower = Name.substr(Name.size() - std::min<std::size_t>(Name.size(), 5));
  std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                 [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; });
  const auto EndsWith = [&Lower](std::string_view Ending) { return std::string_view(Lower).ends_with(Ending); };
  if (EndsWith(".png")) return TTileFormat::Png;
  if (EndsWith(".tif") || EndsWith(".tiff")) return TTileFormat::Tiff;
  if (EndsWith(".webp")) return TTileFormat::Webp;
  if (EndsWith(".jpg") || EndsWith(".jpeg")) return TTileFormat::Jpeg;
  return TTileFormat::Bmp;
}

std::string TTileSaver::FormatName(TTileFormat Format) {
  switch (Format) {
    case TTileFormat::Png: return "PNG";
    case TTileFormat::Tiff: return "TIFF";
    case TTileFormat::Webp: return "WebP";
    case TTileFormat::Jpeg: return "JPEG";
    case TTileFormat::Bmp: break;
  }
  return "BMP";
}

// WebP is lossless exactly when no quality is given; SizeProblem and the WebP encoder read a
// missing quality in the same way.
bool TTileSaver::Lossless(TTileFormat Format, const TTileEncoding& Encoding) {
  if (Format == TTileFormat::Jpeg) return false;
  return Format != TTileFormat::Webp || !Encoding.Quality;
}

int TTileSaver::MaxSide(TTileFormat Format) {
  switch (Format) {
    case TTileFormat::Webp: return TTileLimits::MaxWebpSide;
    case TTileFormat::Jpeg: return TTileLimits::MaxJpegSide;
    // A BMP's file size is what bounds it, not its sides; PNG and TIFF
    // hold more than any tile's.
    case TTileFormat::Bmp:
    case TTileFormat::Png:
    case TTileFormat::Tiff: break;
  }
  return std::numeric_limits<int>::max();
}

// For example, a 40000 × 40000 BMP without alpha has rows of 120000 bytes, 4.8 billion bytes in
// all, and is refused; the same size as PNG passes, having no limit here. WebP also depends on the
// quality and the alpha, because its memory estimate differs between them.
std::optional<std::string> TTileSaver::SizeProblem(int Width, int Height, TTileFormat Format, bool Alpha,
                                                   const TTileEncoding& Encoding) {
  if (Width < 1 || Height < 1) return "there is no tile to save";
  std::optional<std::string> Problem;
  switch (Format) {
    case TTileFormat::Bmp: Problem = TTileLimits::BmpTileProblem(Width, Height, Alpha); break;
    case TTileFormat::Tiff: Problem = TTileLimits::TiffTileProblem(Width, Height); break;
    case TTileFormat::Webp: Problem = TTileLimits::WebpTileProblem(Width, Height, !Encoding.Quality, Alpha); break;
    case TTileFormat::Jpeg: Problem = TTileLimits::JpegTileProblem(Width, Height); break;
    case TTileFormat::Png: break;
  }
  if (Problem) return Unwritable(*Problem);
  return std::nullopt;
}

std::optional<std::string> TTileSaver::EncodingProblem(TTileFormat Format, bool Alpha, const TTileEncoding& Encoding) {
  if (Encoding.Quality && Format != TTileFormat::Webp && Format != TTileFormat::Jpeg)
    return Unwritable(FormatName(Format) + " keeps every pixel exactly and takes no quality; only WebP and JPEG do");
  if (Encoding.Quality && (*Encoding.Quality < 0 || *Encoding.Quality > 100))
    return Unwritable("the quality runs from 0 to 100, not " + std::to_string(*Encoding.Quality));
  // Flatten is the caller's consent to lose the transparency; without it a JPEG of a tile with
  // alpha is refused rather than silently changed.
  if (Format == TTileFormat::Jpeg && Alpha && !Encoding.Flatten)
    return Unwritable("JPEG holds no transparency: save as PNG, TIFF or WebP to keep it");
  return std::nullopt;
}

std::optional<std::string> TTileSaver::Refusal(int Width, int Height, TTileFormat Format, bool Alpha,
                                               const TTileEncoding& Encoding) {
  // The encoding is judged first, so when both are wrong the user hears about the quality or the
  // transparency before the size.
  if (auto Problem = EncodingProblem(Format, Alpha, Encoding)) return Problem;
  return SizeProblem(Width, Height, Format, Alpha, Encoding);
}

// Encodes on the calling thread, band after band in file order, into a string. An empty result
// means that Progress asked to stop.
std::string TTileSaver::PngBytes(const TPixelBuffer& Tile, const TTileWriter::TProgress& Progress,
                                 const TTileMeta& Meta) {
  const int W = Tile.Width(), H = Tile.Height();
  const bool Wide = Tile.Wide();
  TPngEncoder Encoder(W, H, HasAlpha(Tile), Meta, Wide);
  std::string Png = Encoder.Head();
  const int Rows = TTileWriter::BandRows(W);
  TEncodedBand Band;
  // The last band may be shorter, and only it is flagged as last: with 100 rows in bands of 32,
  // the bands start at 0, 32, 64 and 96, and the one at 96 has 4 rows.
  for (int Y = 0; Y < H; Y += Rows) {
    const int Count = std::min(Rows, H - Y);
    if (Wide)
      Encoder.EncodeWideBand(Y, Count, Tile.WideRow(Y), Y + Count == H, Band);
    else
      Encoder.EncodeBand(Y, Count, Tile.Row(Y), Y + Count == H, Band);
    Encoder.AppendBand(Band, Png);
    if (Progress && !Progress(Y + Count)) return {};
  }
  return Png + Encoder.Tail();
}

namespace {

// Whether the alpha of some pixel of Count from P on is below Opaque, on
// all cores.
template <typename TPixel>
bool AnyBelow(const TPixel* P, std::size_t Count, TPixel Opaque) {
  if (Count == 0) return false;
  constexpr std::size_t Least = std::size_t{1} << 20;
  // One part for each full 2^20 pixels, up to the usable cores: 5,000,000 pixels make 4 parts on 8
  // cores, and a small picture makes one. The clamp needs Usable() to be at least 1.
  const int Parts = static_cast<int>(std::clamp<std::size_t>(Count / Least, 1, static_cast<std::size_t>(TCores::Usable())));
  std::vector<TPixel> All(static_cast<std::size_t>(Parts), Opaque);
  RunBands(Parts, [&](int Part) {
    // Each part ends where the next begins, so no pixel is skipped or read twice: 4194305 pixels
    // in 4 parts give three of 1048576 and a last one of 1048577.
    const std::size_t From = Count * static_cast<std::size_t>(Part) / static_cast<std::size_t>(Parts);
    const std::size_t To = Count * static_cast<std::size_t>(Part + 1) / static_cast<std::size_t>(Parts);
    TPixel And = Opaque;
    // Starting from Opaque masks the colour bits away, and an alpha bit survives only if every
    // pixel has it set: alphas 0xFF and 0xFE leave 0xFE, which differs from Opaque. Keeping the
    // running value local means each part writes to the shared vector once, in its own slot.
    for (std::size_t I = From; I < To; ++I) And &= P[I];
    All[static_cast<std::size_t>(Part)] = And;
  });
  return std::any_of(All.begin(), All.end(), [Opaque](TPixel And) { return And != Opaque; });
}

}  // namespace

// A photo's pixels are tens of megabytes: read on all cores they take a
// fraction of the time one core takes, which a save would otherwise wait
// for before it writes a byte.
bool TTileSaver::HasAlpha(const TPixelBuffer& Pixels) {
  if (Pixels.IsEmpty()) return false;
  if (Pixels.Wide()) return AnyBelow<std::uint64_t>(Pixels.WideBits(), Pixels.PixelCount(), 0xFFFF000000000000u);
  return AnyBelow<std::uint32_t>(Pixels.Bits(), Pixels.PixelCount(), 0xFF000000u);
}

bool TTileSaver::TileHasAlpha(const TPixelBuffer& Picture, const TGap& Gap) {
  // The gap's alpha is judged at the picture's own depth, so a 16-bit alpha of 0xFFFE counts as
  // transparent for a wide picture. A gap with alpha settles the answer without scanning the
  // picture.
  const bool GapAlpha =
      !Gap.IsEmpty() && (Picture.Wide() ? Gap.Colour >> 48 != 0xFFFF : Gap.NarrowColour() >> 24 != 0xFF);
  return GapAlpha || HasAlpha(Picture);
}

bool TTileSaver::KeepsSixteenBits(TTileFormat Format) {
  return Format == TTileFormat::Png || Format == TTileFormat::Tiff;
}

std::optional<std::string> TTileSaver::SaveRendered(const TTileType& Type, const TPixelBuffer& Picture,
                                                    const std::string& Name, const TTileWriter::TProgress& Progress,
                                                    TMapKind Kind, std::optional<TTileFormat> Format,
                                                    const TTileMeta& Meta, const TTileEncoding& Encoding,
                                                    const TGap& Gap) {
  const TTileFormat Chosen = Format.value_or(FormatFor(Name));
  const bool Alpha = TileHasAlpha(Picture, Gap);
  // Refused before the renderer is built or the output opened, so a refusal costs no rendering and
  // leaves the named file alone.
  if (auto Problem = Refusal(Type.Width, Type.Height, Chosen, Alpha, Encoding)) return Problem;
  const TTileRenderer Renderer(Type, Picture, Kind, Gap);
  // The source's type tells Save which depth the bands have, hence the explicit wrapping. The
  // lambda refers to the local Renderer, which is sound because Save finishes writing before it
  // returns.
  if (Picture.Wide())
    return Save(Type.Width, Type.Height,
                TTileWriter::TWideBandSource([&Renderer](int FirstRow, int RowCount, std::uint64_t* Out) {
                  Renderer.RenderBand(FirstRow, RowCount, Out);
                }),
                Alpha, Name, Chosen, Progress, Meta, Encoding);
  return Save(Type.Width, Type.Height,
              TTileWriter::TBandSource([&Renderer](int FirstRow, int RowCount, std::uint32_t* Out) {
                Renderer.RenderBand(FirstRow, RowCount, Out);
              }),
              Alpha, Name, Chosen, Progress, Meta, Encoding);
}

std::optional<std::string> TTileSaver::SaveBuffer(const TPixelBuffer& Tile, const std::string& Name,
                                                  const TTileWriter::TProgress& Progress, const TTileMeta& Meta,
                                                  std::optional<TTileFormat> Format, const TTileEncoding& Encoding) {
  const TTileFormat Chosen = Format.value_or(FormatFor(Name));
  const bool Alpha = HasAlpha(Tile);
  if (auto Problem = Refusal(Tile.Width(), Tile.Height(), Chosen, Alpha, Encoding)) return Problem;
  const std::size_t Width = static_cast<std::size_t>(Tile.Width());
  if (Tile.Wide())
    return Save(Tile.Width(), Tile.Height(),
                TTileWriter::TWideBandSource([&Tile, Width](int FirstRow, int RowCount, std::uint64_t* Out) {
                  // One copy takes the whole band, which relies on the buffer's rows lying one
                  // after another without padding.
                  std::memcpy(Out, Tile.WideRow(FirstRow),
                              static_cast<std::size_t>(RowCount) * Width * sizeof(std::uint64_t));
                }),
                Alpha, Name, Chosen, Progress, Meta, Encoding);
  return Save(Tile.Width(), Tile.Height(),
              TTileWriter::TBandSource([&Tile, Width](int FirstRow, int RowCount, std::uint32_t* Out) {
                std::memcpy(Out, Tile.Row(FirstRow),
                            static_cast<std::size_t>(RowCount) * Width * sizeof(std::uint32_t));
              }),
              Alpha, Name, Chosen, Progress, Meta, Encoding);
}

std::optional<std::string> TTileSaver::Save(int Width, int Height, const TSource& Source, bool Alpha,
                                            const std::string& Name, TTileFormat Format,
                                            const TTileWriter::TProgress& Progress, const TTileMeta& Meta,
                                            const TTileEncoding& Encoding) {
  const bool Wide = std::holds_alternative<TTileWriter::TWideBandSource>(Source);
  std::unique_ptr<TTileEncoder> Encoder;
  // A borrowed view of the encoder that Encoder owns, kept because Stopped is not part of
  // TTileEncoder. It stays null for the other formats.
  TWebpEncoder* Webp = nullptr;
  TTileWriter::TProgress Rows = Progress;
  if (Format == TTileFormat::Png) {
    Encoder = std::make_unique<TPngEncoder>(Width, Height, Alpha, Meta, Wide);
  } else if (Format == TTileFormat::Tiff) {
    Encoder = std::make_unique<TTiffEncoder>(Width, Height, Alpha, Meta, Wide);
  } else if (Format == TTileFormat::Jpeg) {
    Encoder = std::make_unique<TJpegEncoder>(Width, Height, Meta,
                                             Encoding.Quality.value_or(TJpegEncoder::DefaultQuality), Encoding.Flatten);
  } else if (Format == TTileFormat::Webp) {
    // The rows are gathered in a tenth of the time the encode takes, or
    // less: the progress shown gives them that share, and the encode the
    // rest, which it can stop.
    TWebpEncoder::TEncodeProgress Encoded;
    if (Progress) {
      const std::int64_t Gathered = Height / 10;
      // Both callbacks report in rows of the tile, so the caller sees one scale: with 1000 rows,
      // gathering row 500 reports 50, and the encode at 50 percent reports 100 + 900 * 50 / 100 =
      // 550. The 64-bit Gathered keeps the products from overflowing an int.
      Rows = [Progress, Gathered, Height](int Done) {
        return Progress(static_cast<int>(Gathered * Done / std::max(1, Height)));
      };
      Encoded = [Progress, Gathered, Height](int Percent) {
        return Progress(static_cast<int>(Gathered + (Height - Gathered) * std::clamp(Percent, 0, 100) / 100));
      };
    }
    auto Made = std::make_unique<TWebpEncoder>(Width, Height, Meta, Encoding.Quality, std::move(Encoded));
    // The pointer must be taken before the move below, which leaves Made empty.
    Webp = Made.get();
    Encoder = std::move(Made);
  } else {
    Encoder = std::make_unique<TBmpEncoder>(Width, Height, Alpha, Meta);
  }
  // Asked before Open, since an encoder with patches to write at the end could not finish its file
  // on an output without seeking.
  if (Encoder->SeeksBack())
    if (auto Problem = TOutputFile::SeekProblem(Name))
      return Unwritable("TIFF needs a file it can seek in, and " + *Problem +
                        ": write it to a regular file, or as PNG or BMP");
  TOutputFile Output;
  if (auto Problem = Output.Open(Name)) return Unwritable(*Problem);
  // Generic, so that visit can call it with either kind of band source. It passes Rows rather than
  // Progress, which for WebP carries the rescaled share.
  const auto Write = [&](const auto& Each) {
    return TTileWriter::Write(Width, Height, Each, *Encoder, Output, 0, Rows);
  };
  if (auto Problem = std::visit(Write, Source)) {
    Output.Cancel();
    // Cancelled goes back without the prefix, so that callers can still compare it with the
    // constant.
    return *Problem == TTileWriter::Cancelled ? Problem : Unwritable(*Problem);
  }
  // The WebP encode can be stopped through its own callback without Write reporting a problem, so
  // this must be asked before Commit.
  if (Webp != nullptr && Webp->Stopped()) {
    Output.Cancel();
    return TTileWriter::Cancelled;
  }
  if (auto Problem = Output.Commit()) return Unwritable(*Problem);
  return std::nullopt;
}

}  // namespace skewpave
