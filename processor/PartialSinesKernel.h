#pragma once

// Included by one translation unit per instruction set, each compiled with its own flags; everything
// here has internal linkage so the linker never swaps one set's copy for another's.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
typedef double Double4 __attribute__ ((vector_size (32)));
typedef std::int64_t Int4 __attribute__ ((vector_size (32)));

inline Double4 broadcast (double x) noexcept
{
    return Double4 { x, x, x, x };
}

// sin (2 pi phase) for four phases. Cody-Waite reduction by pi/2 in three parts, carrying the
// remainder's tail, then the classic minimax sine and cosine polynomials on [-pi/4, pi/4]: within a
// double ulp or two of the C library, so the rounded floats agree.
inline void sineOfPhases (const double* phases, float* sines) noexcept
{
    Double4 phase;
    std::memcpy (&phase, phases, sizeof (phase));
    const Double4 x = phase * broadcast (6.283185307179586);

    // Past a million radians (or for NaN) the short reduction loses bits: use the C library.
    const Int4 inRange = (Double4) ((Int4) x & ~(Int4) broadcast (-0.0)) < broadcast (1.0e6);

    if (! (inRange[0] & inRange[1] & inRange[2] & inRange[3]))
    {
        for (int i = 0; i < 4; ++i)
            sines[i] = static_cast<float> (std::sin (x[i]));

        return;
    }

    // Adding 1.5 * 2^52 rounds to the nearest integer and leaves it in the low mantissa bits.
    const Double4 shifter = broadcast (6755399441055744.0);
    const Double4 shifted = x * broadcast (6.36619772367581382433e-01) + shifter;
    const Int4 quadrant = (Int4) shifted;
    const Double4 k = shifted - shifter;

    const Double4 t = x - k * broadcast (1.57079632673412561417e+00);
    const Double4 w = k * broadcast (6.07710050630396597660e-11);
    const Double4 r0 = t - w;
    const Double4 w2 = k * broadcast (2.02226624879595063154e-21) - ((t - r0) - w);
    const Double4 r = r0 - w2;
    const Double4 rTail = (r0 - r) - w2;

    const Double4 z = r * r;
    const Double4 half = broadcast (0.5);

    const Double4 sinPoly = broadcast (8.33333333332248946124e-03)
        + z * (broadcast (-1.98412698298579493134e-04)
        + z * (broadcast (2.75573137070700676789e-06)
        + z * (broadcast (-2.50507602534068634195e-08)
        + z * broadcast (1.58969099521155010221e-10))));
    const Double4 rCubed = z * r;
    const Double4 sine = r - ((z * (half * rTail - rCubed * sinPoly) - rTail)
                              - rCubed * broadcast (-1.66666666666666324348e-01));

    const Double4 z2 = z * z;
    const Double4 cosPoly = z * (broadcast (4.16666666666666019037e-02)
                                 + z * (broadcast (-1.38888888888741095749e-03)
                                 + z * broadcast (2.48015872894767294178e-05)))
        + z2 * z2 * (broadcast (-2.75573143513906633035e-07)
                     + z * (broadcast (2.08757232129817482790e-09)
                     + z * broadcast (-1.13596475577881948265e-11)));
    const Double4 halfZ = half * z;
    const Double4 oneMinusHalfZ = broadcast (1.0) - halfZ;
    const Double4 cosine = oneMinusHalfZ + (((broadcast (1.0) - oneMinusHalfZ) - halfZ) + (z * cosPoly - r * rTail));

    const Int4 one { 1, 1, 1, 1 };
    const Int4 two { 2, 2, 2, 2 };
    Double4 result = (quadrant & one) != 0 ? cosine : sine;
    result = (quadrant & two) != 0 ? -result : result;

    for (int i = 0; i < 4; ++i)
        sines[i] = static_cast<float> (result[i]);
}
} // namespace
