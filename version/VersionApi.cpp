/*
 * Supplies the version calls the rest of the program uses. On Windows only the module handle is
 * defined here; elsewhere the calls are built on a section of an ELF file that holds a tree of
 * version nodes. The size call and the read call each fetch and check the block from the file, and
 * VerQueryValueA then walks the tree in the caller's buffer. That buffer must be three times the
 * block, because converted texts are written behind it.
 */
#include "VersionApi.h"

#ifndef _WIN32
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#endif

namespace skewpave {

#ifdef _WIN32

// A null name asks for the module of the running program itself.
void* CurrentModuleHandle() { return GetModuleHandleA(nullptr); }

#else

namespace {

// Converted texts live behind the block, at twice their offset in it,
// where each has room for its UTF-8 form: hence three times the block.
constexpr std::uint32_t SpaceFactor = 3;

struct TSection {
  std::uint64_t Offset = 0;
  std::uint64_t Size = 0;
};

// Builds the number from its highest byte down, so the result does not depend on the machine's
// byte order: 34 12 gives 0x1234.
std::uint64_t Le(const unsigned char* P, int Bytes) {
  std::uint64_t V = 0;
  for (int I = Bytes - 1; I >= 0; --I) V = V << 8 | P[I];
  return V;
}

bool ReadAt(std::ifstream& In, std::uint64_t Offset, void* To, std::size_t Size) {
  // A read that hit the end leaves the stream failed, and seekg would then do nothing, so the
  // state is cleared first.
  In.clear();
  In.seekg(static_cast<std::streamoff>(Offset));
  In.read(static_cast<char*>(To), static_cast<std::streamsize>(Size));
  return static_cast<std::size_t>(In.gcount()) == Size;
}

// The version section of a little-endian ELF file, 32 or 64 bit.
std::optional<TSection> FindVersionSection(std::ifstream& In) {
  unsigned char Ident[64] = {};
  // 52 bytes are the whole header of a 32-bit file; a 64-bit one is read again below at its full
  // 64. Byte 5 is the byte order, with 1 for little-endian, and byte 4 the class, 1 for 32 bit and
  // 2 for 64.
  if (!ReadAt(In, 0, Ident, 52) || std::memcmp(Ident, "\x7F" "ELF", 4) != 0 || Ident[5] != 1) return std::nullopt;
  const bool Wide = Ident[4] == 2;
  if (!Wide && Ident[4] != 1) return std::nullopt;
  if (Wide && !ReadAt(In, 0, Ident, 64)) return std::nullopt;
  In.clear();
  In.seekg(0, std::ios::end);
  const std::uint64_t FileSize = static_cast<std::uint64_t>(In.tellg());

  const std::uint64_t ShOff = Wide ? Le(Ident + 40, 8) : Le(Ident + 32, 4);
  const std::uint64_t ShEntSize = Le(Ident + (Wide ? 58 : 46), 2);
  const std::uint64_t ShNum = Le(Ident + (Wide ? 60 : 48), 2);
  const std::uint64_t ShStrNdx = Le(Ident + (Wide ? 62 : 50), 2);
  const std::uint64_t MinEntSize = Wide ? 64 : 40;
  // Comparing ShOff with the file size first keeps the subtraction from wrapping. Count and entry
  // size are 16-bit values, so their product fits easily.
  if (ShEntSize < MinEntSize || ShNum == 0 || ShStrNdx >= ShNum || ShOff > FileSize ||
      ShNum * ShEntSize > FileSize - ShOff)
    return std::nullopt;

  std::vector<unsigned char> Headers(ShNum * ShEntSize);
  if (!ReadAt(In, ShOff, Headers.data(), Headers.size())) return std::nullopt;
  // Reads one header field, whose offset and width differ between the 64-bit and the 32-bit
  // layout.
  auto Field = [&](std::uint64_t Index, int Off64, int Off32, int Bytes64, int Bytes32) {
    const unsigned char* H = Headers.data() + Index * ShEntSize;
    return Wide ? Le(H + Off64, Bytes64) : Le(H + Off32, Bytes32);
  };
  auto OffsetOf = [&](std::uint64_t I) { return Field(I, 24, 16, 8, 4); };
  auto SizeOf = [&](std::uint64_t I) { return Field(I, 32, 20, 8, 4); };
  auto TypeOf = [&](std::uint64_t I) { return Field(I, 4, 4, 4, 4); };

  const std::uint64_t NamesOffset = OffsetOf(ShStrNdx), NamesSize = SizeOf(ShStrNdx);
  // The name table must lie inside the file and is limited to 16 MiB before memory is taken for
  // it.
  if (NamesOffset > FileSize || NamesSize > FileSize - NamesOffset || NamesSize > (1u << 24)) return std::nullopt;
  std::string Names(NamesSize, '\0');
  if (!ReadAt(In, NamesOffset, Names.data(), Names.size())) return std::nullopt;

  const std::string Wanted = VersionSectionName;
  for (std::uint64_t I = 0; I < ShNum; ++I) {
    const std::uint64_t NameAt = Field(I, 0, 0, 4, 4);
    // The comparison includes the terminating zero, so a longer name that merely begins with the
    // wanted one does not match.
    if (NameAt >= Names.size() || Names.compare(NameAt, Wanted.size() + 1, Wanted.c_str(), Wanted.size() + 1) != 0)
      continue;
    const TSection Section{OffsetOf(I), SizeOf(I)};
    const std::uint64_t ProgBits = 1;
    // The first section of that name decides: if its type or range is wrong, the search ends
    // without trying later ones.
    if (TypeOf(I) != ProgBits || Section.Offset > FileSize || Section.Size > FileSize - Section.Offset) return std::nullopt;
    return Section;
  }
  return std::nullopt;
}

// The block of a file, checked to be a whole root node, or nothing.
std::optional<std::vector<unsigned char>> ReadBlock(const char* FileName) {
  if (!FileName) return std::nullopt;
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return std::nullopt;
  const std::optional<TSection> Section = FindVersionSection(In);
  // Six bytes are the smallest node, three 16-bit fields: length, value length and type.
  if (!Section || Section->Size < 6 || Section->Size > 0x10000) return std::nullopt;
  std::vector<unsigned char> Block(Section->Size);
  if (!ReadAt(In, Section->Offset, Block.data(), Block.size())) return std::nullopt;
  const std::uint64_t RootLength = Le(Block.data(), 2);
  if (RootLength < 6 || RootLength > Block.size()) return std::nullopt;
  // Bytes after the root node are cut off, so the block's size equals the length in its first two
  // bytes. VerQueryValueA relies on this to find where the space for converted texts begins.
  Block.resize(RootLength);
  return Block;
}

struct TNode {
  std::size_t Start = 0;
  std::size_t End = 0;
  std::size_t ValueStart = 0;
  std::size_t ValueBytes = 0;
  std::size_t ChildrenStart = 0;
  std::uint16_t ValueLength = 0;
  std::uint16_t Type = 0;
  std::u16string Key;
};

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays.
std::size_t Aligned(std::size_t Offset) { return (Offset + 3) & ~static_cast<std::size_t>(3); }

// The node at Start inside [Start, Limit), or nothing when it does not fit.
std::optional<TNode> NodeAt(const unsigned char* Data, std::size_t Start, std::size_t Limit) {
  if (Start + 6 > Limit) return std::nullopt;
  TNode Node;
  Node.Start = Start;
  const std::size_t Length = static_cast<std::size_t>(Le(Data + Start, 2));
  // A length under 6 is refused, which also guarantees that a walk over siblings moves forward.
  if (Length < 6 || Length > Limit - Start) return std::nullopt;
  Node.End = Start + Length;
  Node.ValueLength = static_cast<std::uint16_t>(Le(Data + Start + 2, 2));
  Node.Type = static_cast<std::uint16_t>(Le(Data + Start + 4, 2));
  std::size_t At = Start + 6;
  for (;; At += 2) {
    // The key must end with a zero unit before the node does.
    if (At + 2 > Node.End) return std::nullopt;
    const char16_t C = static_cast<char16_t>(Le(Data + At, 2));
    if (C == 0) break;
    Node.Key += C;
  }
  Node.ValueStart = Aligned(At + 2);
  // Type 1 is text, whose length counts 16-bit units; other values count bytes. A text length of 5
  // therefore covers 10 bytes.
  Node.ValueBytes = Node.Type == 1 ? std::size_t{Node.ValueLength} * 2 : Node.ValueLength;
  if (Node.ValueStart > Node.End || Node.ValueBytes > Node.End - Node.ValueStart) return std::nullopt;
  // This may lie at or past End when there are no children; the search loop then does not run.
  Node.ChildrenStart = Aligned(Node.ValueStart + Node.ValueBytes);
  return Node;
}

bool SameKey(const std::u16string& Key, const std::string& Part) {
  if (Key.size() != Part.size()) return false;
  for (std::size_t I = 0; I < Key.size(); ++I) {
    char16_t A = Key[I];
    char B = Part[I];
    // Only ASCII letters are folded to upper case; other characters must match exactly.
    if (A >= u'a' && A <= u'z') A = static_cast<char16_t>(A - 32);
    if (B >= 'a' && B <= 'z') B = static_cast<char>(B - 32);
    if (A != static_cast<unsigned char>(B)) return false;
  }
  return true;
}

// Three bytes are enough for the 16-bit units passed in: 0x3042 becomes E3 81 82.
void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | C >> 6);
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xE0 | C >> 12);
    Out += static_cast<char>(0x80 | (C >> 6 & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

}  // namespace

TVerDword GetFileVersionInfoSizeA(const char* FileName, TVerDword* Handle) {
  if (Handle) *Handle = 0;
  const std::optional<std::vector<unsigned char>> Block = ReadBlock(FileName);
  // A block of 600 bytes asks for 1800, the rest being room for converted texts.
  return Block ? static_cast<TVerDword>(Block->size() * SpaceFactor) : 0;
}

int GetFileVersionInfoA(const char* FileName, TVerDword /*Handle*/, TVerDword Len, void* Data) {
  const std::optional<std::vector<unsigned char>> Block = ReadBlock(FileName);
  // The file is read anew, so Len is checked against the block as it is now, not as it was when
  // the size was asked.
  if (!Block || !Data || Len < Block->size() * SpaceFactor) return 0;
  std::memcpy(Data, Block->data(), Block->size());
  std::memset(static_cast<unsigned char*>(Data) + Block->size(), 0, Block->size() * (SpaceFactor - 1));
  return 1;
}

// Buffer receives a pointer into Block, or to a static empty text, so it is good only while the
// caller keeps Block. Text queries write into Block, which must therefore be writable and filled
// by GetFileVersionInfoA.
int VerQueryValueA(void* Block, const char* SubBlock, void** Buffer, unsigned int* Len) {
  if (!Block || !SubBlock || !Buffer || !Len) return 0;
  unsigned char* Data = static_cast<unsigned char*>(Block);
  const std::size_t Size = static_cast<std::size_t>(Le(Data, 2));
  std::optional<TNode> Node = NodeAt(Data, 0, Size);
  if (!Node) return 0;

  std::string Path = SubBlock;
  std::size_t At = 0;
  // Each turn takes one part of the path and steps down to the child with that key; a part without
  // a match leaves Node empty and ends the loop. A path of backslashes alone stays at the root.
  while (Node) {
    while (At < Path.size() && Path[At] == '\\') ++At;
    if (At >= Path.size()) break;
    const std::size_t Next = Path.find('\\', At);
    const std::string Part = Path.substr(At, Next == std::string::npos ? std::string::npos : Next - At);
    At = Next == std::string::npos ? Path.size() : Next;
    std::optional<TNode> Found;
    for (std::size_t Child = Node->ChildrenStart; Child < Node->End;) {
      const std::optional<TNode> C = NodeAt(Data, Child, Node->End);
      // A child that does not fit its parent ends the search, since the place of the next one is
      // unknown.
      if (!C) break;
      if (SameKey(C->Key, Part)) {
        Found = C;
        break;
      }
      Child = Aligned(C->End);
    }
    Node = Found;
  }
  if (!Node) return 0;

  // Binary values, such as the translation pair, are handed out in place.
  if (Node->Type != 1) {
    *Buffer = Data + Node->ValueStart;
    *Len = static_cast<unsigned int>(Node->ValueBytes);
    return 1;
  }
  if (Node->ValueBytes == 0) {
    static char Empty[] = "";
    *Buffer = Empty;
    *Len = 0;
    return 1;
  }
  std::string Text;
  std::size_t Units = 0;
  // Conversion stops at the first zero unit, even if the value's length covers more.
  for (std::size_t P = Node->ValueStart; P + 2 <= Node->ValueStart + Node->ValueBytes; P += 2, ++Units) {
    const char16_t C = static_cast<char16_t>(Le(Data + P, 2));
    if (C == 0) break;
    // Surrogate pairs are not needed for version texts; they read as '?'.
    AppendUtf8(Text, C >= 0xD800 && C < 0xE000 ? U'?' : C);
  }
  // Doubling the offset keeps texts apart. Ten units at offset 100 fill 20 bytes, so a following
  // value starts at 120 or later; in a block of 600 their converted forms start at 800 and 840,
  // while ten units need at most 31 bytes. Earlier results thus survive later queries.
  unsigned char* Converted = Data + Size + 2 * Node->ValueStart;
  std::memcpy(Converted, Text.c_str(), Text.size() + 1);
  *Buffer = Converted;
  *Len = static_cast<unsigned int>(Text.size() + 1);
  return 1;
}

// The address of a static byte serves as a handle that is not null and stays the same for the
// whole run.
void* CurrentModuleHandle() {
  static const char Module = 0;
  return const_cast<char*>(&Module);
}

#endif

}  // namespace skewpave
