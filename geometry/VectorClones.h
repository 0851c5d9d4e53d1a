#pragma once

// Marks a function with a loop worth vectorising to be compiled also for
// AVX-512 and AVX2 machines, the best one chosen when the program loads,
// so that one build runs well everywhere. Only where GCC or Clang can
// choose at load time (x86-64 Linux); elsewhere the function is compiled
// once, for the build's own target. Not under ThreadSanitizer either: the
// loader runs the function that makes the choice before the sanitizer's
// runtime is set up, and that function, instrumented, would crash the
// program before main.
#include "geometry/Sanitizers.h"

#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !SKEWPAVE_TSAN
#define SKEWPAVE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define SKEWPAVE_VECTOR_CLONES
#endif
