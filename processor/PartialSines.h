#pragma once

// The four partial sines of one voice and sample: sin (2 pi phase) in double precision, rounded to
// float. A vectorised kernel stands in for four C-library calls; the widest kernel the processor
// supports is chosen when the module loads.
namespace PartialSines
{
enum class Kernel
{
    baseline, // SSE2, available on every x86-64 processor
    avx2      // AVX2 and FMA
};

void compute (const double* phases, float* sines) noexcept;

Kernel activeKernel() noexcept;
bool isSupported (Kernel kernel) noexcept;

// Lets tests and benchmarks run a particular kernel; an unsupported one is refused.
bool useKernel (Kernel kernel) noexcept;

// Direct entries, for comparing the kernels with each other.
void computeBaseline (const double* phases, float* sines) noexcept;
void computeAvx2 (const double* phases, float* sines) noexcept;
} // namespace PartialSines
