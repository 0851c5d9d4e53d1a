#include "DecoderProtocol.h"

#include "geometry/WholeNumber.h"

namespace skewpave {

std::vector<std::string> TDecoderProtocol::TRequest::Words() const {
  return {Format,
          std::to_string(Width),
          std::to_string(Height),
          std::to_string(BytesPerPixel),
          std::to_string(Limits.MemoryBytes),
          std::to_string(Limits.CpuSeconds),
          Transport == TTransport::Stream ? "stream" : "shared"};
}

std::optional<TDecoderProtocol::TRequest> TDecoderProtocol::TRequest::Parse(const std::vector<std::string>& Words) {
  if (Words.size() != 7) return std::nullopt;
  const auto W = WholeNumber<std::int64_t>(Words[1]), H = WholeNumber<std::int64_t>(Words[2]);
  const auto Bytes = WholeNumber<int>(Words[3]);
  const auto Memory = WholeNumber<std::uint64_t>(Words[4]);
  const auto Cpu = WholeNumber<int>(Words[5]);
  if (!W || !H || !Bytes || !Memory || !Cpu || (Words[6] != "stream" && Words[6] != "shared")) return std::nullopt;
  TRequest Request;
  Request.Format = Words[0];
  Request.Width = *W;
  Request.Height = *H;
  Request.BytesPerPixel = *Bytes;
  Request.Limits.MemoryBytes = *Memory;
  Request.Limits.CpuSeconds = *Cpu;
  Request.Transport = Words[6] == "stream" ? TTransport::Stream : TTransport::Shared;
  return Request;
}

}  // namespace skewpave
