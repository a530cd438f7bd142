// What the filters' vector code needs: whether AVX2 kernels are built and may run here, and a
// target_clones marker that gives plain loops an AVX2 build picked at load time.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VAD_HAVE_AVX2 1
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define VAD_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VAD_VECTOR_CLONES
#endif

#ifdef VAD_HAVE_AVX2
#define VAD_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace vad::simd {

inline bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// floor(c * percent / 100) for eight 32-bit samples. Exact in float: c * percent < 2^24 and a
// quotient that is not an integer lies at least 0.01 below the next one, more than its rounding
// error.
VAD_AVX2 __m256i limitOf(__m256i c32, __m256 pct) {
    return _mm256_cvttps_epi32(
        _mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(c32), pct), _mm256_set1_ps(100.0f)));
}

// floor(c * percent / 100) for sixteen 16-bit samples.
VAD_AVX2 __m256i limitOf16(__m256i c, __m256 pct) {
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_packus_epi32(limitOf(_mm256_unpacklo_epi16(c, zero), pct),
                               limitOf(_mm256_unpackhi_epi16(c, zero), pct));
}

// All ones in the lanes holding 0 or 65535 (no data, invalid).
VAD_AVX2 __m256i invalidDepth(__m256i v) {
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i top = _mm256_set1_epi16(static_cast<short>(65533 - 0x8000));  // 65533, biased
    // v - 1 > 65533 unsigned, as a signed compare of biased values.
    return _mm256_cmpgt_epi16(_mm256_xor_si256(_mm256_add_epi16(v, _mm256_set1_epi16(-1)), bias), top);
}

}  // namespace vad::simd
#endif
