// The decoder program's malloc, calloc and realloc: the C library's own,
// which also tell the sandbox when one is refused. Past the sandbox's
// address space cap, libwebp, libtiff and the like give up on a refused
// allocation with a failure of their own, which would read as a damaged
// file; told, the decoder reports that its memory budget was not enough.
// Only this program gets them: the programs that start it keep the C
// library's allocator untouched. A sanitizer build keeps the sanitizer's,
// which checks the cap itself; under ThreadSanitizer these, instrumented,
// would also be called before its runtime is set up, and crash.
#include <cstddef>

#include "geometry/Sanitizers.h"
#include "decoder/DecoderSandbox.h"

#if !SKEWPAVE_SANITIZED && defined(__GLIBC__)
#define SKEWPAVE_OWN_ALLOCATOR 1
#else
#define SKEWPAVE_OWN_ALLOCATOR 0
#endif

#if SKEWPAVE_OWN_ALLOCATOR
extern "C" {
void* __libc_malloc(std::size_t Bytes);
void* __libc_calloc(std::size_t Count, std::size_t Bytes);
void* __libc_realloc(void* Old, std::size_t Bytes);

void* malloc(std::size_t Bytes) noexcept {
  void* Got = __libc_malloc(Bytes);
  if (!Got && Bytes != 0) skewpave::TDecoderSandbox::NoteRefusedAllocation();
  return Got;
}

void* calloc(std::size_t Count, std::size_t Bytes) noexcept {
  void* Got = __libc_calloc(Count, Bytes);
  if (!Got && Count != 0 && Bytes != 0) skewpave::TDecoderSandbox::NoteRefusedAllocation();
  return Got;
}

void* realloc(void* Old, std::size_t Bytes) noexcept {
  void* Got = __libc_realloc(Old, Bytes);
  if (!Got && Bytes != 0) skewpave::TDecoderSandbox::NoteRefusedAllocation();
  return Got;
}
}
#endif
