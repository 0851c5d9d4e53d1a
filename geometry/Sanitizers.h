#pragma once

// Which sanitizer the build runs under (-DSKEWPAVE_SANITIZE), for the few
// places that must do otherwise there: a sanitizer brings its own
// allocator and shadow memory, and runs code of its own in the decoder's
// sandbox. GCC says so with __SANITIZE_*__, Clang with __has_feature.
//   SKEWPAVE_ASAN       AddressSanitizer (with UndefinedBehaviorSanitizer)
//   SKEWPAVE_TSAN       ThreadSanitizer
//   SKEWPAVE_SANITIZED  either: the allocator and its hooks are the
//                       sanitizer's, and the address space cannot be capped
// Each is 0 or 1, for #if and for code alike.
#if defined(__SANITIZE_ADDRESS__)
#define SKEWPAVE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKEWPAVE_ASAN 1
#endif
#endif
#ifndef SKEWPAVE_ASAN
#define SKEWPAVE_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
#define SKEWPAVE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SKEWPAVE_TSAN 1
#endif
#endif
#ifndef SKEWPAVE_TSAN
#define SKEWPAVE_TSAN 0
#endif

#if SKEWPAVE_ASAN || SKEWPAVE_TSAN
#define SKEWPAVE_SANITIZED 1
#else
#define SKEWPAVE_SANITIZED 0
#endif
