// The converter's numbers must come out as printf gives them, bit for bit,
// from values decoded the same way on every build. The decoder's velocity
// scale is a chain of divisions taken in its written order; the formatting
// rounds on the exact binary value of each double (adding and
// taking away 1.5 * 2^52 rounds a sum to an integer, comparisons that NaN
// fails keep inf and nan off the integer paths), and the dB columns are the
// IEEE results of the writer's expressions. All of that needs strict IEEE
// double arithmetic: a build whose flags let the compiler regroup sums, assume
// that no value is inf or NaN, or keep doubles in wider registers would write
// different text, so it is refused here, when it compiles.
#pragma once

#include <cfloat>

#if defined(__FAST_MATH__) || defined(_M_FP_FAST)
#error "exact output needs strict IEEE double arithmetic: build without -ffast-math, -Ofast or /fp:fast"
#endif
#if defined(__ASSOCIATIVE_MATH__)
#error "exact output needs strict IEEE double arithmetic: build without -fassociative-math and -funsafe-math-optimizations"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "exact output needs strict IEEE double arithmetic: build without -ffinite-math-only (inf and nan are printed)"
#endif
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
#error "exact output needs strict IEEE double arithmetic: FLT_EVAL_METHOD is not 0 (doubles held in wider registers, as with -mfpmath=387); build for SSE2"
#endif

// Clang defines no macro for -fassociative-math, -freciprocal-math or
// -funsafe-math-optimizations, so they cannot be refused above. The headers
// whose arithmetic must be exact put their code between these two, which make
// clang keep strict arithmetic there whatever the flags (GCC names each of its
// flags that matter in a macro, tested above).
#if defined(__clang__)
#define KELVANE_STRICT_FLOAT_BEGIN _Pragma("float_control(precise, on, push)")
#define KELVANE_STRICT_FLOAT_END _Pragma("float_control(pop)")
#else
#define KELVANE_STRICT_FLOAT_BEGIN
#define KELVANE_STRICT_FLOAT_END
#endif
