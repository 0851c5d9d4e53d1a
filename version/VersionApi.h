#pragma once

// The three calls that read a version block from an executable file. On
// Windows they are the system's own. Elsewhere this layer provides them:
// the block is the one the build places in the executable's
// ".skewpave.version" section (ELF), in the same layout as a Windows
// version resource, and files without that section carry no version data.

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace skewpave {

#ifdef _WIN32
using TVerDword = DWORD;
using ::GetFileVersionInfoA;
using ::GetFileVersionInfoSizeA;
using ::VerQueryValueA;
#else
using TVerDword = std::uint32_t;

// Bytes a caller must provide for GetFileVersionInfoA, or 0 when the file
// has no version block (or cannot be read). Handle is set to 0.
TVerDword GetFileVersionInfoSizeA(const char* FileName, TVerDword* Handle);

// Copies the file's version block into Data. Fails (returns 0) when the
// file has no block or Len is smaller than the size the query reported.
int GetFileVersionInfoA(const char* FileName, TVerDword Handle, TVerDword Len, void* Data);

// Finds a path in a block filled by GetFileVersionInfoA: "\" gives the
// fixed file information, "\VarFileInfo\Translation" the translations,
// "\StringFileInfo\<key>\<name>" a zero-terminated UTF-8 text (Len counts
// its characters with the terminator). Keys compare without regard to
// ASCII case. Returns 0 when the path does not exist.
int VerQueryValueA(void* Block, const char* SubBlock, void** Buffer, unsigned int* Len);
#endif

// A non-null handle of the running program, the mark that data was read.
void* CurrentModuleHandle();

// The section the build places the version block in.
inline constexpr const char* VersionSectionName = ".skewpave.version";

}  // namespace skewpave
