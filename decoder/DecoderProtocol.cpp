#include "DecoderProtocol.h"

#include <charconv>
#include <system_error>

namespace skewpave {

namespace {

template <typename TNumber>
std::optional<TNumber> Number(const std::string& Text) {
  TNumber Value{};
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  if (Ec != std::errc() || Ptr != End || Text.empty()) return std::nullopt;
  return Value;
}

}  // namespace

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
  const auto W = Number<std::int64_t>(Words[1]), H = Number<std::int64_t>(Words[2]);
  const auto Bytes = Number<int>(Words[3]);
  const auto Memory = Number<std::uint64_t>(Words[4]);
  const auto Cpu = Number<int>(Words[5]);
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
