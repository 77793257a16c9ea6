#pragma once

// The x86 sine kernel, written once over a vector width. Each instruction set's translation unit defines
// its own `Ops` (its intrinsic type and the few operations the kernel needs) and is compiled with its own
// flags. Everything here has internal linkage, so the linker never hands one unit's copy to another's
// callers.

#include <cmath>

namespace
{
// sin (2 pi phase), rounded to float, for one vector of phases. The argument 2 pi phase is formed in
// double precision exactly as a direct call would form it, reduced by pi in three Cody-Waite steps,
// and the sine of the remainder in [-pi/2, pi/2] comes from its Taylor series through the 23rd power,
// whose truncation error (below 1e-20) lies far under a double ulp. The result is within a double ulp
// or two of the C library's, so the rounded floats agree. Ops::mulAdd (a, b, c) is a * b + c and
// Ops::negMulAdd (a, b, c) is c - a * b, each fused only where the unit's Ops says so.
template <typename Ops>
inline void sineOfPhases (const double* phases, float* sines) noexcept
{
    using Vector = typename Ops::Vector;

    const Vector x = Ops::mul (Ops::load (phases), Ops::set (6.283185307179586));

    // Past a million radians (or for NaN) the short reduction loses bits: use the C library.
    if (! Ops::allBelow (Ops::abs (x), 1.0e6))
    {
        double arguments[Ops::lanes];
        Ops::store (arguments, x);

        for (int i = 0; i < Ops::lanes; ++i)
            sines[i] = static_cast<float> (std::sin (arguments[i]));

        return;
    }

    // Adding 1.5 * 2^52 rounds to the nearest integer and leaves it in the low mantissa bits.
    const Vector shifter = Ops::set (6755399441055744.0);
    const Vector shifted = Ops::mulAdd (x, Ops::set (3.18309886183790671538e-01), shifter);
    const Vector k = Ops::sub (shifted, shifter);

    // pi in three parts; k times the first is exact and the first subtraction loses nothing.
    const Vector r = Ops::negMulAdd (k, Ops::set (4.04453249759190126308e-21),
                     Ops::negMulAdd (k, Ops::set (1.21542010126079319532e-10),
                     Ops::negMulAdd (k, Ops::set (3.14159265346825122833e+00), x)));
    const Vector z = Ops::mul (r, r);

    Vector series = Ops::set (-1.0 / 25852016738884976640000.0);
    series = Ops::mulAdd (z, series, Ops::set (1.0 / 51090942171709440000.0));
    series = Ops::mulAdd (z, series, Ops::set (-1.0 / 121645100408832000.0));
    series = Ops::mulAdd (z, series, Ops::set (1.0 / 355687428096000.0));
    series = Ops::mulAdd (z, series, Ops::set (-1.0 / 1307674368000.0));
    series = Ops::mulAdd (z, series, Ops::set (1.0 / 6227020800.0));
    series = Ops::mulAdd (z, series, Ops::set (-1.0 / 39916800.0));
    series = Ops::mulAdd (z, series, Ops::set (1.0 / 362880.0));
    series = Ops::mulAdd (z, series, Ops::set (-1.0 / 5040.0));
    series = Ops::mulAdd (z, series, Ops::set (1.0 / 120.0));
    series = Ops::mulAdd (z, series, Ops::set (-1.0 / 6.0));

    // An odd k lands the remainder a half period further on, where the sine has the opposite sign.
    const Vector sine = Ops::mulAdd (Ops::mul (z, r), series, r);
    Ops::storeAsFloats (sines, Ops::negateWhereOdd (sine, shifted));
}
} // namespace
