/*
 * Checks how version texts are read from program files, through TVersion and directly through the
 * query functions. The inputs are the project's own command-line program and small files in a
 * temporary directory: TVersionBlock::Build makes the block, ElfWith wraps it in a section,
 * WriteFile stores it, and a TVersion is then opened on that path. Files that cannot be read or
 * hold no usable block are expected to give empty texts, not an exception.
 */
#include "version/Version.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"
#include "version/VersionApi.h"
#include "version/VersionBlock.h"

using namespace skewpave;

namespace {

// Appends the lowest byte first, so Put(File, 62, 2) adds 3E 00. Bits above the given width are
// dropped; Bytes may be at most 8, the width of V.
void Put(std::string& S, std::uint64_t V, int Bytes) {
  for (int I = 0; I < Bytes; ++I) S += static_cast<char>(V >> (8 * I) & 0xFF);
}

// A minimal 64-bit little-endian ELF file holding one section named Name
// with the given bytes, as a linker would lay it out.
std::string ElfWith(const std::string& Name, const std::vector<std::uint8_t>& Section) {
  // The explicit length is needed because the literal starts with a zero byte. It puts .shstrtab
  // at offset 1 and Name at offset 11, the two name offsets used in the section headers below.
  const std::string Names = std::string("\0.shstrtab\0", 11) + Name + '\0';
  const std::uint64_t NamesAt = 64, SectionAt = NamesAt + Names.size();
  // Rounds up to a multiple of 8 for the header table: an end at 93 gives 96.
  const std::uint64_t HeadersAt = (SectionAt + Section.size() + 7) / 8 * 8;
  // The magic, then 64-bit class, little-endian and version 1. The literal is split so that the E
  // is not taken as a hex digit.
  std::string File("\x7F" "ELF\x02\x01\x01", 7);
  File.resize(16, '\0');
  Put(File, 2, 2);   // executable
  Put(File, 62, 2);  // x86-64
  // From here on the fields must keep the ELF order: version, entry point, program and section
  // header offsets, flags, then sizes and counts. Together they fill 64 bytes, which is what
  // NamesAt relies on.
  Put(File, 1, 4);
  Put(File, 0, 8);
  Put(File, 0, 8);
  Put(File, HeadersAt, 8);
  Put(File, 0, 4);
  Put(File, 64, 2);
  Put(File, 56, 2);
  Put(File, 0, 2);
  Put(File, 64, 2);
  Put(File, 3, 2);  // sections: null, names, ours
  // Index of the section that holds the names.
  Put(File, 1, 2);
  File += Names;
  File.append(Section.begin(), Section.end());
  File.resize(HeadersAt, '\0');
  // Appends one 64-byte section header, the entry size announced above. The calls must follow in
  // index order, straight after File has been padded to HeadersAt.
  auto Header = [&](std::uint64_t NameAt, std::uint64_t Type, std::uint64_t Offset, std::uint64_t Size) {
    Put(File, NameAt, 4);
    Put(File, Type, 4);
    File.append(8 * 2, '\0');  // flags, address
    Put(File, Offset, 8);
    Put(File, Size, 8);
    File.append(4 * 2 + 8 * 2, '\0');  // link, info, alignment, entry size
  };
  // ELF reserves index 0 for an empty header.
  Header(0, 0, 0, 0);
  // Type 3 is a string table, type 1 plain program data.
  Header(1, 3, NamesAt, Names.size());
  Header(11, 1, SectionAt, Section.size());
  return File;
}

// Language and character set stay at their defaults, which the cases below expect to read back as
// 041103A4.
TVersionBlockContent UsualContent() {
  TVersionBlockContent Content;
  Content.Strings = {{"ProductName", "Tiler"}, {"FileVersion", "2.3.4.5"}, {"LegalCopyright", "(C) Someone"}, {"Comments", ""}};
  return Content;
}

struct TVersionCase {
  const char* Name;
  std::string FileBytes;  // empty: no file at all
  const char* ProductName;
  const char* FileVersion;
  const char* LegalCopyright;
  const char* TransKey;
};

// The directory belongs to one test and is removed with it. Path only builds a name inside it and
// creates nothing.
class VersionTest : public testing::Test {
 protected:
  std::string Path(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)).toStdString(); }
  QTemporaryDir Dir;
};

TEST_F(VersionTest, TheProgramReadsItsOwnVersionBlock) {
  const TVersion Version(SKEWPAVE_CLI);
  EXPECT_EQ(Version.ProductName(), "Skewpave");
  EXPECT_EQ(Version.FileVersion(), SKEWPAVE_EXPECTED_VERSION);
  EXPECT_EQ(Version.LegalCopyright(), "Copyright (C) 2026 The Skewpave developers");
  // Language and then character set, four hex digits each.
  EXPECT_EQ(Version.GetTransKey(), "041103A4");
  EXPECT_EQ(Version.GetValue("ProductName"), "Skewpave");
  EXPECT_EQ(Version.GetValue("InternalName"), "") << "a name the table lacks";
}

TEST_F(VersionTest, OtherFilesGiveOnlyWhatTheyCarry) {
  TVersionBlockContent English = UsualContent();
  English.LangID = 0x0409;
  English.CharsetID = 0x04B0;
  TVersionBlockContent NoTranslation = UsualContent();
  // The strings are still in the block, but without a translation there is no key to find them
  // under, so empty texts are expected.
  NoTranslation.WithTranslation = false;
  std::vector<std::uint8_t> Truncated = TVersionBlock::Build(UsualContent());
  Truncated.resize(Truncated.size() / 2);
  std::vector<std::uint8_t> Scrambled = TVersionBlock::Build(UsualContent());
  // Leaves the first 100 bytes intact, then overwrites every seventh.
  for (std::size_t I = 100; I < Scrambled.size(); I += 7) Scrambled[I] = 0xFF;

  const TVersionCase Cases[] = {
      {"carries its own values", ElfWith(".skewpave.version", TVersionBlock::Build(UsualContent())), "Tiler", "2.3.4.5", "(C) Someone", "041103A4"},
      {"another translation", ElfWith(".skewpave.version", TVersionBlock::Build(English)), "Tiler", "2.3.4.5", "(C) Someone", "040904B0"},
      {"no translation", ElfWith(".skewpave.version", TVersionBlock::Build(NoTranslation)), "", "", "", ""},
      {"block cut short", ElfWith(".skewpave.version", Truncated), "", "", "", ""},
      {"program without a block", ElfWith(".rodata", TVersionBlock::Build(UsualContent())), "", "", "", ""},
      {"text file", "ProductName Skewpave\n", "", "", "", ""},
      {"empty file", std::string(1, '\0').substr(1), "", "", "", ""},
      {"ELF header only", std::string("\x7F" "ELF\x02\x01\x01", 7), "", "", "", ""},
  };
  for (const TVersionCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFile(Path("file"), Case.FileBytes);
    const TVersion Version(Path("file"));
    EXPECT_EQ(Version.ProductName(), Case.ProductName);
    EXPECT_EQ(Version.FileVersion(), Case.FileVersion);
    EXPECT_EQ(Version.LegalCopyright(), Case.LegalCopyright);
    EXPECT_EQ(Version.GetTransKey(), Case.TransKey);
    // An empty value and a missing one both read as an empty text, so this holds for every case.
    EXPECT_EQ(Version.GetValue("Comments"), "") << "an empty value";
  }

  // A block whose inner lengths are garbage must not be read past its end
  // (the sanitizer build would stop here); whatever it yields is allowed.
  WriteFile(Path("scrambled"), ElfWith(".skewpave.version", Scrambled));
  const TVersion Version(Path("scrambled"));
  (void)Version.ProductName();
}

TEST_F(VersionTest, FilesThatCannotBeReadGiveEmptyTexts) {
  // A missing file, a directory, and the link to the running test program.
  for (const std::string& File : {Path("missing"), Dir.path().toStdString(), std::string("/proc/self/exe")}) {
    SCOPED_TRACE(File);
    const TVersion Version(File);
    EXPECT_EQ(Version.ProductName(), "");
    EXPECT_EQ(Version.FileVersion(), "");
    EXPECT_EQ(Version.LegalCopyright(), "");
  }
}

TEST_F(VersionTest, QueryLayerServesFixedInfoAndRefusesShortBuffers) {
  // Starts nonzero so that the check below can see it being cleared.
  TVerDword Handle = 7;
  const TVerDword Size = GetFileVersionInfoSizeA(SKEWPAVE_CLI, &Handle);
  ASSERT_GT(Size, 0u);
  EXPECT_EQ(Handle, 0u);
  std::vector<std::uint8_t> Data(Size);
  EXPECT_EQ(GetFileVersionInfoA(SKEWPAVE_CLI, 0, Size - 1, Data.data()), 0) << "too small a buffer is refused";
  ASSERT_NE(GetFileVersionInfoA(SKEWPAVE_CLI, 0, Size, Data.data()), 0);

  void* Value = nullptr;
  unsigned int Length = 0;
  ASSERT_NE(VerQueryValueA(Data.data(), "\\", &Value, &Length), 0);
  // Thirteen 32-bit fields, copied out below so that the alignment of Value does not matter.
  ASSERT_EQ(Length, 52u);
  std::uint32_t Fixed[13];
  std::memcpy(Fixed, Value, sizeof Fixed);
  EXPECT_EQ(Fixed[0], 0xFEEF04BDu);
  // Major in the upper half, minor in the lower: 2.3 would be 0x00020003.
  EXPECT_EQ(Fixed[2], (std::uint32_t{SKEWPAVE_EXPECTED_MAJOR} << 16) | SKEWPAVE_EXPECTED_MINOR);
  EXPECT_EQ(Fixed[3], (std::uint32_t{SKEWPAVE_EXPECTED_PATCH} << 16) | SKEWPAVE_EXPECTED_TWEAK);

  // The path is in lower case on purpose: names must match whatever their case. The length of 9
  // counts the closing zero byte.
  ASSERT_NE(VerQueryValueA(Data.data(), "\\stringfileinfo\\041103a4\\productname", &Value, &Length), 0);
  EXPECT_STREQ(static_cast<const char*>(Value), "Skewpave");
  EXPECT_EQ(Length, 9u);
  EXPECT_EQ(VerQueryValueA(Data.data(), "\\StringFileInfo\\040904B0\\ProductName", &Value, &Length), 0);
}

}  // namespace
