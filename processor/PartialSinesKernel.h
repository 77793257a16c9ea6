#pragma once

// Included by one translation unit per instruction set, each compiled with its own flags; everything
// here has internal linkage so the linker never swaps one set's copy for another's.

#include <cmath>
#include <cstdint>
#include <immintrin.h>

namespace
{
typedef double Double2 __attribute__ ((vector_size (16)));
typedef std::int64_t Int2 __attribute__ ((vector_size (16)));
typedef double Double4 __attribute__ ((vector_size (32)));
typedef std::int64_t Int4 __attribute__ ((vector_size (32)));

template <typename Vector> struct Lanes;
template <> struct Lanes<Double2> { using Int = Int2; static constexpr int count = 2; };
template <> struct Lanes<Double4> { using Int = Int4; static constexpr int count = 4; };

template <typename Vector>
inline Vector broadcast (double x) noexcept
{
    Vector v {};

    for (int i = 0; i < Lanes<Vector>::count; ++i)
        v[i] = x;

    return v;
}

inline bool allBelow (Double2 x, double limit) noexcept
{
    return _mm_movemask_pd (_mm_cmplt_pd (x, _mm_set1_pd (limit))) == 0x3;
}

#ifdef __AVX__
inline bool allBelow (Double4 x, double limit) noexcept
{
    return _mm256_movemask_pd (_mm256_cmp_pd (x, _mm256_set1_pd (limit), _CMP_LT_OQ)) == 0xf;
}
#endif

// sin (2 pi phase), rounded to float, for one vector of phases. The argument 2 pi phase is formed in
// double precision exactly as a direct call would form it, reduced by pi in three Cody-Waite steps,
// and the sine of the remainder in [-pi/2, pi/2] comes from its Taylor series through the 23rd power,
// whose truncation error (below 1e-20) lies far under a double ulp. The result is within a double ulp
// or two of the C library's, so the rounded floats agree.
template <typename Vector>
inline void sineOfPhases (const double* phases, float* sines) noexcept
{
    using Int = typename Lanes<Vector>::Int;
    constexpr auto lanes = Lanes<Vector>::count;

    Vector phase;
    __builtin_memcpy (&phase, phases, sizeof (phase));
    const Vector x = phase * broadcast<Vector> (6.283185307179586);

    // Past a million radians (or for NaN) the short reduction loses bits: use the C library.
    const Vector magnitude = (Vector) ((Int) x & ~(Int) broadcast<Vector> (-0.0));

    if (! allBelow (magnitude, 1.0e6))
    {
        for (int i = 0; i < lanes; ++i)
            sines[i] = static_cast<float> (std::sin (x[i]));

        return;
    }

    // Adding 1.5 * 2^52 rounds to the nearest integer and leaves it in the low mantissa bits.
    const Vector shifter = broadcast<Vector> (6755399441055744.0);
    const Vector shifted = x * broadcast<Vector> (3.18309886183790671538e-01) + shifter;
    const Vector k = shifted - shifter;
    const Int negate = ((Int) shifted & 1) << 63;

    // pi in three parts; k times the first is exact and the first subtraction loses nothing.
    const Vector r = ((x - k * broadcast<Vector> (3.14159265346825122833e+00))
                        - k * broadcast<Vector> (1.21542010126079319532e-10))
                        - k * broadcast<Vector> (4.04453249759190126308e-21);
    const Vector z = r * r;

    const Vector series = broadcast<Vector> (-1.0 / 6.0)
        + z * (broadcast<Vector> (1.0 / 120.0)
        + z * (broadcast<Vector> (-1.0 / 5040.0)
        + z * (broadcast<Vector> (1.0 / 362880.0)
        + z * (broadcast<Vector> (-1.0 / 39916800.0)
        + z * (broadcast<Vector> (1.0 / 6227020800.0)
        + z * (broadcast<Vector> (-1.0 / 1307674368000.0)
        + z * (broadcast<Vector> (1.0 / 355687428096000.0)
        + z * (broadcast<Vector> (-1.0 / 121645100408832000.0)
        + z * (broadcast<Vector> (1.0 / 51090942171709440000.0)
        + z * broadcast<Vector> (-1.0 / 25852016738884976640000.0))))))))));

    const Vector sine = (Vector) ((Int) (r + (z * r) * series) ^ negate);

    for (int i = 0; i < lanes; ++i)
        sines[i] = static_cast<float> (sine[i]);
}
} // namespace
