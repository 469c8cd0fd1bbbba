/*
 * Evaluates exp, atan and cbrt element by element over arrays, through either the C library's SIMD
 * vector variants or plain scalar loops. When vector math is enabled and the library is new
 * enough, a macro builds, for each function, a two-lane SSE form, a four-lane AVX2 form and a
 * public dispatcher. The dispatcher checks once per process whether the CPU has AVX2 and always
 * uses that form from then on. Otherwise the public functions loop over std::exp, std::atan and
 * std::cbrt. Both paths write out[i] from in[i] for i < n, and an n of 0 or less writes nothing.
 */
#include "core/ArrayMath.h"

#include <algorithm>
#include <cmath>

// The array variants of atan and cbrt arrived in glibc 2.35.
#if QORVEL_VECTOR_MATH && !(defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 35))
#undef QORVEL_VECTOR_MATH
#endif
#if QORVEL_VECTOR_MATH
#include <immintrin.h>
#endif

// With the C library's vector variants (x86-64, glibc 2.35 on) a value costs a
// third to a half of a scalar call. Each result depends on its own input only,
// and one variant serves the whole process, so the grouping of values into
// batches never changes a result.

#if QORVEL_VECTOR_MATH
extern "C" {
// These are the x86-64 vector function ABI names: b is the SSE form with two lanes (N2), d the
// AVX2 form with four lanes (N4), and v marks one vector argument.
__m128d _ZGVbN2v_exp(__m128d);
__m128d _ZGVbN2v_atan(__m128d);
__m128d _ZGVbN2v_cbrt(__m128d);
// target("avx2") lets the four-lane forms be declared and called from code not built for AVX2.
// They are only reached after the runtime check in the dispatcher.
__attribute__((target("avx2"))) __m256d _ZGVdN4v_exp(__m256d);
__attribute__((target("avx2"))) __m256d _ZGVdN4v_atan(__m256d);
__attribute__((target("avx2"))) __m256d _ZGVdN4v_cbrt(__m256d);
}

// Full vectors are loaded and stored unaligned straight from the arrays. A leftover tail is copied
// into a local lane array, so no load reads past in[n − 1] and no store writes past out[n − 1].
// The SSE form copies the last value into both lanes. The AVX2 form fills the spare lanes with the
// last input: with n = 6, the second batch computes in[4], in[5], in[5], in[5] and keeps the first
// two results.
#define QORVEL_ARRAY_FUNCTION(name, sse, avx)                                                                \
    static void name##Sse(const double *in, double *out, int n)                                              \
    {                                                                                                        \
        int i = 0;                                                                                           \
        for (; i + 2 <= n; i += 2)                                                                           \
            _mm_storeu_pd(out + i, sse(_mm_loadu_pd(in + i)));                                               \
        if (i < n) {                                                                                         \
            double lanes[2] = {in[i], in[i]};                                                                \
            _mm_storeu_pd(lanes, sse(_mm_loadu_pd(lanes)));                                                  \
            out[i] = lanes[0];                                                                               \
        }                                                                                                    \
    }                                                                                                        \
    __attribute__((target("avx2"))) static void name##Avx2(const double *in, double *out, int n)             \
    {                                                                                                        \
        int i = 0;                                                                                           \
        for (; i + 4 <= n; i += 4)                                                                           \
            _mm256_storeu_pd(out + i, avx(_mm256_loadu_pd(in + i)));                                         \
        if (i < n) {                                                                                         \
            double lanes[4];                                                                                 \
            for (int j = 0; j < 4; ++j)                                                                      \
                lanes[j] = in[std::min(i + j, n - 1)];                                                       \
            _mm256_storeu_pd(lanes, avx(_mm256_loadu_pd(lanes)));                                            \
            for (int j = 0; i + j < n; ++j)                                                                  \
                out[i + j] = lanes[j];                                                                       \
        }                                                                                                    \
    }                                                                                                        \
    void name(const double *in, double *out, int n)                                                          \
    {                                                                                                        \
        static const bool avx2 = __builtin_cpu_supports("avx2");                                             \
        if (avx2)                                                                                            \
            name##Avx2(in, out, n);                                                                          \
        else                                                                                                 \
            name##Sse(in, out, n);                                                                           \
    }

// Each expansion defines nameSse, nameAvx2 and the public name. The dispatcher's static bool is
// set by the first call, and C++ makes that first initialisation happen once even across threads.
QORVEL_ARRAY_FUNCTION(expArray, _ZGVbN2v_exp, _ZGVdN4v_exp)
QORVEL_ARRAY_FUNCTION(atanArray, _ZGVbN2v_atan, _ZGVdN4v_atan)
QORVEL_ARRAY_FUNCTION(cbrtArray, _ZGVbN2v_cbrt, _ZGVdN4v_cbrt)
#undef QORVEL_ARRAY_FUNCTION

#else

void expArray(const double *in, double *out, int n)
{
    // The scalar fallback keeps the same contract, with one library call per value, and in and out
    // may be the same array.
    for (int i = 0; i < n; ++i)
        out[i] = std::exp(in[i]);
}
void atanArray(const double *in, double *out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::atan(in[i]);
}
void cbrtArray(const double *in, double *out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::cbrt(in[i]);
}

#endif
