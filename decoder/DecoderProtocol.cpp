/*
 * Turns a decode request into ten words and back, and a picture's metadata into one byte string
 * and back, so that both can cross between processes. Each pair shares a layout that exists only
 * in its two functions: word positions for the request, TMetaFields plus a tail for the metadata.
 * A change to one side needs the same change in the other. The reading sides check before they
 * fill in a result, and nothing here keeps state between calls.
 */
#include "DecoderProtocol.h"

#include <cstring>

#include "geometry/WholeNumber.h"

namespace skewpave {

// Parse finds each word by its index, so order and count are fixed. Limits.WallSeconds is not
// among them, and a parsed request has its default.
std::vector<std::string> TDecoderProtocol::TRequest::Words() const {
  return {Format,
          std::to_string(Width),
          std::to_string(Height),
          std::to_string(BytesPerPixel),
          std::to_string(Limits.MemoryBytes),
          std::to_string(Limits.CpuSeconds),
          Transport == TTransport::Stream ? "stream" : "shared",
          std::to_string(Offset),
          KeepStored ? "stored" : "shown",
          std::to_string(WorkBytes)};
}

std::optional<TDecoderProtocol::TRequest> TDecoderProtocol::TRequest::Parse(const std::vector<std::string>& Words) {
  if (Words.size() != 10) return std::nullopt;
  const auto W = WholeNumber<std::int64_t>(Words[1]), H = WholeNumber<std::int64_t>(Words[2]);
  const auto Bytes = WholeNumber<int>(Words[3]);
  const auto Memory = WholeNumber<std::uint64_t>(Words[4]);
  const auto Cpu = WholeNumber<int>(Words[5]);
  const auto Offset = WholeNumber<std::uint64_t>(Words[7]);
  const auto Work = WholeNumber<std::uint64_t>(Words[9]);
  // The format word is passed on unchecked; only the numbers and the two keyword choices can fail
  // here.
  if (!W || !H || !Bytes || (*Bytes != 4 && *Bytes != 8) || !Memory || !Cpu || !Offset || !Work ||
      (Words[6] != "stream" && Words[6] != "shared") || (Words[8] != "stored" && Words[8] != "shown"))
    return std::nullopt;
  TRequest Request;
  Request.Format = Words[0];
  Request.Width = *W;
  Request.Height = *H;
  Request.BytesPerPixel = *Bytes;
  Request.Limits.MemoryBytes = *Memory;
  Request.Limits.CpuSeconds = *Cpu;
  Request.Transport = Words[6] == "stream" ? TTransport::Stream : TTransport::Shared;
  Request.Offset = *Offset;
  Request.KeepStored = Words[8] == "stored";
  Request.WorkBytes = *Work;
  return Request;
}

namespace {

// The fixed fields of a packing, in this order, host byte order: the two
// processes are one build on one machine.
struct TMetaFields {
  // Two 8-byte doubles, one 4-byte count and four single bytes make 24 bytes; Reserved fills the
  // last, leaving no padding to be copied out unset.
  double XDpi;
  double YDpi;
  std::uint32_t ProfileBytes;
  std::uint8_t Srgb;
  std::uint8_t SrgbIntent;
  std::uint8_t Orientation;
  std::uint8_t Reserved;
};

}  // namespace

std::string TDecoderProtocol::PackMeta(const TPictureMeta& Meta) {
  // The empty string is shorter than the fixed fields, so UnpackMeta refuses it.
  if (Meta.Profile.size() > TPictureMeta::MaxProfileBytes) return {};
  TMetaFields Fields{Meta.XDpi, Meta.YDpi, static_cast<std::uint32_t>(Meta.Profile.size()),
                     Meta.Srgb ? std::uint8_t{1} : std::uint8_t{0}, Meta.SrgbIntent, Meta.Orientation, 0};
  std::string Bytes(sizeof Fields + Meta.Profile.size(), '\0');
  std::memcpy(Bytes.data(), &Fields, sizeof Fields);
  if (!Meta.Profile.empty()) std::memcpy(Bytes.data() + sizeof Fields, Meta.Profile.data(), Meta.Profile.size());
  return Bytes;
}

bool TDecoderProtocol::UnpackMeta(std::string_view Bytes, TPictureMeta& Meta) {
  TMetaFields Fields{};
  if (Bytes.size() < sizeof Fields) return false;
  std::memcpy(&Fields, Bytes.data(), sizeof Fields);
  // The length must match exactly: ProfileBytes of 100 needs 124 bytes in all. Meta is still
  // untouched when this fails.
  if (Fields.ProfileBytes > TPictureMeta::MaxProfileBytes || Bytes.size() != sizeof Fields + Fields.ProfileBytes)
    return false;
  Meta = TPictureMeta();
  // A NaN fails the comparison too, and so becomes 0 like a negative value.
  Meta.XDpi = Fields.XDpi > 0 ? Fields.XDpi : 0;
  Meta.YDpi = Fields.YDpi > 0 ? Fields.YDpi : 0;
  Meta.Srgb = Fields.Srgb != 0;
  Meta.SrgbIntent = Fields.SrgbIntent;
  Meta.Orientation = Fields.Orientation >= 1 && Fields.Orientation <= 8 ? Fields.Orientation : 1;
  const auto* Profile = reinterpret_cast<const std::uint8_t*>(Bytes.data() + sizeof Fields);
  Meta.Profile.assign(Profile, Profile + Fields.ProfileBytes);
  return true;
}

}  // namespace skewpave
