#include "processor/PartialSines.h"
#include "processor/PartialSinesKernel.h"

#include <immintrin.h>

// Built with AVX2 and FMA enabled; only ever called after the processor has been checked for both. The
// build keeps the compiler from contracting on its own: the fused multiply-adds are the ones below.
namespace
{
struct Avx2Ops
{
    using Vector = __m256d;
    static constexpr int lanes = 4;

    static Vector set (double x) noexcept                          { return _mm256_set1_pd (x); }
    static Vector load (const double* p) noexcept                  { return _mm256_loadu_pd (p); }
    static void store (double* p, Vector v) noexcept               { _mm256_storeu_pd (p, v); }
    static Vector mul (Vector a, Vector b) noexcept                { return _mm256_mul_pd (a, b); }
    static Vector sub (Vector a, Vector b) noexcept                { return _mm256_sub_pd (a, b); }
    static Vector mulAdd (Vector a, Vector b, Vector c) noexcept    { return _mm256_fmadd_pd (a, b, c); }
    static Vector negMulAdd (Vector a, Vector b, Vector c) noexcept { return _mm256_fnmadd_pd (a, b, c); }
    static Vector abs (Vector x) noexcept                          { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), x); }

    static bool allBelow (Vector x, double limit) noexcept
    {
        return _mm256_movemask_pd (_mm256_cmp_pd (x, _mm256_set1_pd (limit), _CMP_LT_OQ)) == 0xf;
    }

    // Moves the lowest bit of each lane of `integers` into the sign bit of `x`'s lane.
    static Vector negateWhereOdd (Vector x, Vector integers) noexcept
    {
        return _mm256_xor_pd (x, _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_castpd_si256 (integers), 63)));
    }

    static void storeAsFloats (float* p, Vector x) noexcept
    {
        _mm_storeu_ps (p, _mm256_cvtpd_ps (x));
    }
};
} // namespace

void PartialSines::computeAvx2 (const double* phases, float* sines, int count) noexcept
{
    for (int i = 0; i < count; i += 4)
        sineOfPhases<Avx2Ops> (phases + i, sines + i);
}
