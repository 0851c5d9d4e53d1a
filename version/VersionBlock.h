#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace skewpave {

// Builds a version block in the standard version-resource layout: a tree
// of nodes, each {length, value length, type, UTF-16 key, value, children},
// every part aligned to 32 bits. The root "VS_VERSION_INFO" carries the
// fixed file information; "StringFileInfo" holds one string table keyed by
// the translation ("041103A4"), "VarFileInfo" the translation itself.
// Everything is constexpr so the block can be built while compiling and
// placed in the executable as plain bytes; tests build odd blocks with it.
// Keys and values are ASCII.
struct TVersionBlockContent {
  std::uint16_t LangID = 0x0411;
  std::uint16_t CharsetID = 0x03A4;
  std::uint16_t Major = 0, Minor = 0, Patch = 0, Tweak = 0;
  bool WithTranslation = true;
  std::vector<std::pair<std::string_view, std::string_view>> Strings;
};

class TVersionBlock {
 public:
  static constexpr std::vector<std::uint8_t> Build(const TVersionBlockContent& Content) {
    std::vector<std::uint8_t> Out;
    const std::size_t Root = BeginNode(Out, std::string_view("VS_VERSION_INFO"), 52, 0);
    const std::uint32_t Fixed[13] = {0xFEEF04BD,
                                     0x00010000,
                                     static_cast<std::uint32_t>(Content.Major) << 16 | Content.Minor,
                                     static_cast<std::uint32_t>(Content.Patch) << 16 | Content.Tweak,
                                     static_cast<std::uint32_t>(Content.Major) << 16 | Content.Minor,
                                     static_cast<std::uint32_t>(Content.Patch) << 16 | Content.Tweak,
                                     0x3F,
                                     0,
                                     0x00040004,
                                     1,
                                     0,
                                     0,
                                     0};
    for (std::uint32_t Word : Fixed) Put32(Out, Word);
    Align(Out);

    const std::size_t StringInfo = BeginNode(Out, std::string_view("StringFileInfo"), 0, 1);
    const std::array<char, 8> Key = HexKey(Content.LangID, Content.CharsetID);
    const std::size_t Table = BeginNode(Out, std::string_view(Key.data(), Key.size()), 0, 1);
    for (const auto& [Name, Value] : Content.Strings) {
      const std::size_t Node = BeginNode(Out, Name, static_cast<std::uint16_t>(Value.size() + 1), 1);
      PutText(Out, Value);
      EndNode(Out, Node);
    }
    EndNode(Out, Table);
    EndNode(Out, StringInfo);

    if (Content.WithTranslation) {
      const std::size_t VarInfo = BeginNode(Out, std::string_view("VarFileInfo"), 0, 1);
      const std::size_t Var = BeginNode(Out, std::string_view("Translation"), 4, 0);
      Put16(Out, Content.LangID);
      Put16(Out, Content.CharsetID);
      EndNode(Out, Var);
      EndNode(Out, VarInfo);
    }
    EndNode(Out, Root);
    return Out;
  }

  // The same block as a fixed-size array, for a constant placed in the binary.
  template <std::size_t Size>
  static constexpr std::array<std::uint8_t, Size> ToArray(const std::vector<std::uint8_t>& Block) {
    std::array<std::uint8_t, Size> Bytes{};
    for (std::size_t I = 0; I < Size && I < Block.size(); ++I) Bytes[I] = Block[I];
    return Bytes;
  }

 private:
  static constexpr void Put16(std::vector<std::uint8_t>& Out, std::uint16_t V) {
    Out.push_back(static_cast<std::uint8_t>(V & 0xFF));
    Out.push_back(static_cast<std::uint8_t>(V >> 8));
  }
  static constexpr void Put32(std::vector<std::uint8_t>& Out, std::uint32_t V) {
    Put16(Out, static_cast<std::uint16_t>(V & 0xFFFF));
    Put16(Out, static_cast<std::uint16_t>(V >> 16));
  }
  static constexpr void Align(std::vector<std::uint8_t>& Out) {
    while (Out.size() % 4) Out.push_back(0);
  }
  static constexpr void PutText(std::vector<std::uint8_t>& Out, std::string_view Chars) {
    for (char C : Chars) Put16(Out, static_cast<std::uint8_t>(C));
    Put16(Out, 0);
    Align(Out);
  }
  static constexpr std::array<char, 8> HexKey(std::uint16_t Lang, std::uint16_t Charset) {
    constexpr char Digits[] = "0123456789ABCDEF";
    const std::uint32_t Both = static_cast<std::uint32_t>(Lang) << 16 | Charset;
    std::array<char, 8> Key{};
    for (int I = 0; I < 8; ++I) Key[static_cast<std::size_t>(I)] = Digits[Both >> (28 - 4 * I) & 0xF];
    return Key;
  }
  static constexpr std::size_t BeginNode(std::vector<std::uint8_t>& Out, std::string_view Key, std::uint16_t ValueLength,
                                         std::uint16_t Type) {
    Align(Out);
    const std::size_t Start = Out.size();
    Put16(Out, 0);
    Put16(Out, ValueLength);
    Put16(Out, Type);
    PutText(Out, Key);
    return Start;
  }
  static constexpr void EndNode(std::vector<std::uint8_t>& Out, std::size_t Start) {
    const std::size_t Length = Out.size() - Start;
    Out[Start] = static_cast<std::uint8_t>(Length & 0xFF);
    Out[Start + 1] = static_cast<std::uint8_t>(Length >> 8);
  }
};

}  // namespace skewpave
