/*
 * Supplies the SSE2 build of the shared sine kernel: Sse2Ops maps the kernel's few operations onto
 * two-lane double intrinsics, and computeBaseline feeds sineOfPhases two phases at a time. Without
 * fused multiply-add, mulAdd and negMulAdd round each product before adding.
 */
#include "processor/PartialSines.h"
#include "processor/PartialSinesKernel.h"

#include <emmintrin.h>

namespace
{
// SSE2, which every x86-64 processor has: two lanes, no fused multiply-add.
struct Sse2Ops
{
    using Vector = __m128d;
    static constexpr int lanes = 2;

    static Vector set (double x) noexcept                          { return _mm_set1_pd (x); }
    static Vector load (const double* p) noexcept                  { return _mm_loadu_pd (p); }
    static void store (double* p, Vector v) noexcept               { _mm_storeu_pd (p, v); }
    static Vector mul (Vector a, Vector b) noexcept                { return _mm_mul_pd (a, b); }
    static Vector sub (Vector a, Vector b) noexcept                { return _mm_sub_pd (a, b); }
    static Vector mulAdd (Vector a, Vector b, Vector c) noexcept    { return _mm_add_pd (_mm_mul_pd (a, b), c); }
    static Vector negMulAdd (Vector a, Vector b, Vector c) noexcept { return _mm_sub_pd (c, _mm_mul_pd (a, b)); }
    static Vector abs (Vector x) noexcept                          { return _mm_andnot_pd (_mm_set1_pd (-0.0), x); }

    static bool allBelow (Vector x, double limit) noexcept
    {
        // Each lane sets one mask bit, so 0x3 means both lanes passed; a NaN compares false and
        // sends the pair to the C-library path.
        return _mm_movemask_pd (_mm_cmplt_pd (x, _mm_set1_pd (limit))) == 0x3;
    }

    // Moves the lowest bit of each lane of `integers` into the sign bit of `x`'s lane.
    static Vector negateWhereOdd (Vector x, Vector integers) noexcept
    {
        return _mm_xor_pd (x, _mm_castsi128_pd (_mm_slli_epi64 (_mm_castpd_si128 (integers), 63)));
    }

    static void storeAsFloats (float* p, Vector x) noexcept
    {
        // Only the low 64 bits, the two converted floats, are stored, so nothing past sines[1] is
        // written.
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (_mm_cvtpd_ps (x)));
    }
};
} // namespace

void PartialSines::computeBaseline (const double* phases, float* sines, int count) noexcept
{
    // Since count is a multiple of 4, stepping by two never reads past the run.
    for (int i = 0; i < count; i += 2)
        sineOfPhases<Sse2Ops> (phases + i, sines + i);
}
