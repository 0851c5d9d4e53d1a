/*
 * Loads a file's version block once, in the constructor, and answers later queries from that copy.
 * ReadTranslation must succeed before GetValue can build a path, and a null InfoHandle marks every
 * failure on the way.
 */
#include "Version.h"

#include <cstdio>
#include <cstring>

#include "VersionApi.h"

namespace skewpave {

TVersion::TVersion(const std::string& FileName) {
  TVerDword Ignored = 0;
  InfoSize = static_cast<std::uint16_t>(GetFileVersionInfoSizeA(FileName.c_str(), &Ignored));
  if (InfoSize == 0) {
    InfoHandle = nullptr;
    return;
  }
  // The handle is only tested for null here; it marks the block as usable and is not passed to any
  // call.
  InfoHandle = CurrentModuleHandle();
  InfoData = std::make_unique<std::uint8_t[]>(InfoSize);
  if (GetFileVersionInfoA(FileName.c_str(), 0, InfoSize, InfoData.get()))
    ReadTranslation();
  else
    InfoHandle = nullptr;
}

TVersion::~TVersion() = default;

void TVersion::ReadTranslation() {
  if (!InfoHandle) return;
  void* Value = nullptr;
  unsigned int Length = 0;
  // Without a translation there is no string table to look in.
  if (!VerQueryValueA(InfoData.get(), "\\VarFileInfo\\Translation", &Value, &Length) || Length < 4) {
    InfoHandle = nullptr;
    return;
  }
  // The language is the low half and the character set the high half: bytes 11 04 A4 03 read as
  // 0x03A40411 and give the key "041103A4". Copying avoids relying on the alignment of Value.
  std::uint32_t First = 0;
  std::memcpy(&First, Value, sizeof First);
  LangID = static_cast<std::uint16_t>(First & 0xFFFF);
  CharsetID = static_cast<std::uint16_t>(First >> 16);
  char Key[16];
  std::snprintf(Key, sizeof Key, "%04X%04X", LangID, CharsetID);
  TransKey.assign(Key, 8);
}

std::string TVersion::GetValue(const std::string& Name) const {
  std::string Result;
  if (!InfoHandle) return Result;
  // The path has three levels, the string tables, the table of the translation and the name, and
  // the lookup descends them in turn.
  const std::string Path = "\\StringFileInfo\\" + TransKey + "\\" + Name;
  void* Value = nullptr;
  unsigned int Length = 0;
  // The value is read up to its terminating zero, and a Length of 0 leaves the result empty.
  if (VerQueryValueA(InfoData.get(), Path.c_str(), &Value, &Length) && Length > 0)
    Result = static_cast<const char*>(Value);
  return Result;
}

std::string TVersion::ProductName() const { return InfoHandle ? GetValue("ProductName") : std::string(); }
std::string TVersion::FileVersion() const { return InfoHandle ? GetValue("FileVersion") : std::string(); }
std::string TVersion::LegalCopyright() const { return InfoHandle ? GetValue("LegalCopyright") : std::string(); }

}  // namespace skewpave
