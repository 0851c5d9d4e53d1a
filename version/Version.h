#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace skewpave {

// Reads named texts ("ProductName", "FileVersion", "LegalCopyright", ...)
// from the version block of an executable file, through the platform's
// version calls. The texts are looked up in the string table of the
// block's first translation (TransKey, e.g. "041103A4"). A file without a
// version block, one that cannot be read, a block without a translation
// and a name the table lacks all give empty texts; nothing throws.
class TVersion {
 public:
  explicit TVersion(const std::string& FileName);
  ~TVersion();
  TVersion(const TVersion&) = delete;
  TVersion& operator=(const TVersion&) = delete;

  std::string GetValue(const std::string& Name) const;
  std::string ProductName() const;
  std::string FileVersion() const;
  std::string LegalCopyright() const;
  const std::string& GetTransKey() const { return TransKey; }

 private:
  void ReadTranslation();

  void* InfoHandle = nullptr;
  std::unique_ptr<std::uint8_t[]> InfoData;
  std::uint16_t InfoSize = 0;
  std::uint16_t LangID = 0;
  std::uint16_t CharsetID = 0;
  std::string TransKey;
};

}  // namespace skewpave
