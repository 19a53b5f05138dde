// The one place that decides whether the x86 vector loops are built, and the
// compiler-specific pieces they use. Every SSE2 or AVX2 loop includes this
// file and tests TOOL_VECTOR_X86; no other file looks at the compiler's
// macros for them. Another compiler (MSVC: _M_X64, __forceinline, __cpuidex)
// needs this file changed and no other; until then it builds the portable
// loops, as GCC and clang do off x86.
#ifndef TOOL_VECTOR_H
#define TOOL_VECTOR_H

// SSE2 as the compiler gives it (every x86-64 CPU has it), unless the build
// asks for no vector code: VECTOR_LOOPS (CMake) arrives as one of
// VECTOR_LOOPS_PORTABLE, _SSE2 or _AVX2, or none of them for auto.
#if defined(__SSE2__) && defined(__GNUC__) && !defined(VECTOR_LOOPS_PORTABLE)
#define TOOL_VECTOR_X86 1
#endif

#ifdef TOOL_VECTOR_X86

#include <cpuid.h>
#include <immintrin.h>

// A helper that must melt into its loop: a call per step costs more than the
// step.
#define TOOL_ALWAYS_INLINE [[gnu::always_inline]] inline

// A function compiled for CPUs with AVX2, in a build for any x86-64 CPU: it
// runs only where cpu_has_avx2() says so.
#define TOOL_TARGET_AVX2 __attribute__((target("avx2")))

// True if the CPU runs AVX2 code (and the operating system saves its
// registers): cpuid and xgetbv, asked once. Not __builtin_cpu_supports,
// whose libgcc initialiser runs at every start and asks cpuid for every
// feature it knows, each a trap to the hypervisor in a virtual machine.
inline bool cpu_avx2_found()
{
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid_max(0, nullptr) < 7 || __get_cpuid(1, &a, &b, &c, &d) == 0)
        return false;
    constexpr unsigned OSXSAVE = 1u << 27;
    constexpr unsigned AVX = 1u << 28;
    if ((c & OSXSAVE) == 0 || (c & AVX) == 0)
        return false;
    unsigned saved = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
    constexpr unsigned XMM_YMM = 6; // the SSE and AVX register state
    if ((saved & XMM_YMM) != XMM_YMM)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    constexpr unsigned AVX2 = 1u << 5;
    return (b & AVX2) != 0;
}

// -1 until asked. The tools have one thread.
inline int cpu_avx2_state = -1;

inline bool cpu_has_avx2()
{
    if (cpu_avx2_state < 0)
        cpu_avx2_state = cpu_avx2_found() ? 1 : 0;
    return cpu_avx2_state == 1;
}

// A function compiled for CPUs with AVX-512 BW, VL and VBMI2 (vpcompressb)
// and BMI2 (pdep, pext): it runs only where cpu_has_avx512_vbmi2() says so.
#define TOOL_TARGET_AVX512_VBMI2                                                                   \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi2")))

// True if the CPU runs AVX-512 F, BW, VL and VBMI2 code (and BMI2's pdep and
// pext) and the operating
// system saves the AVX-512 registers: cpuid and xgetbv, asked once.
inline bool cpu_avx512_vbmi2_found()
{
    if (!cpu_has_avx2())
        return false;
    unsigned saved = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
    constexpr unsigned ZMM = 0xe6; // SSE, AVX, opmask and both halves of ZMM
    if ((saved & ZMM) != ZMM)
        return false;
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    __cpuid_count(7, 0, a, b, c, d);
    constexpr unsigned AVX512F = 1u << 16;
    constexpr unsigned AVX512BW = 1u << 30;
    constexpr unsigned AVX512VL = 1u << 31;
    constexpr unsigned BMI2 = 1u << 8;
    constexpr unsigned VBMI2 = 1u << 6;
    return (b & AVX512F) != 0 && (b & AVX512BW) != 0 && (b & AVX512VL) != 0 && (b & BMI2) != 0 &&
           (c & VBMI2) != 0;
}

inline int cpu_avx512_vbmi2_state = -1;

inline bool cpu_has_avx512_vbmi2()
{
    if (cpu_avx512_vbmi2_state < 0)
        cpu_avx512_vbmi2_state = cpu_avx512_vbmi2_found() ? 1 : 0;
    return cpu_avx512_vbmi2_state == 1;
}

// The loop VECTOR_LOOPS forces where one is chosen at run time (the CR rule,
// drop_cr.cpp), or none: the widest that the CPU runs.
enum class vector_override { none, sse2, avx2 };
#if defined(VECTOR_LOOPS_SSE2)
constexpr vector_override VECTOR_OVERRIDE = vector_override::sse2;
#elif defined(VECTOR_LOOPS_AVX2)
constexpr vector_override VECTOR_OVERRIDE = vector_override::avx2;
#else
constexpr vector_override VECTOR_OVERRIDE = vector_override::none;
#endif

// The 16 bytes at p, unaligned.
TOOL_ALWAYS_INLINE __m128i load_16(const char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Bit i set where byte i of v is c.
TOOL_ALWAYS_INLINE unsigned equal_mask_16(__m128i v, char c)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

// Bit i set where byte i of v is c and byte i of w is d: with w the load one
// byte past v's, where the pair c d starts at byte i.
TOOL_ALWAYS_INLINE unsigned equal_mask_16(__m128i v, char c, __m128i w, char d)
{
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)), _mm_cmpeq_epi8(w, _mm_set1_epi8(d)))));
}

#endif

#endif
