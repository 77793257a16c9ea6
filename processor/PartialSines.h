#pragma once

// sin (2 pi phase) in double precision, rounded to float, for a run of partial phases. A vectorised
// kernel stands in for one C-library call per phase; the widest kernel the processor supports is
// chosen when the module loads.
namespace PartialSines
{
enum class Kernel
{
    baseline, // SSE2, available on every x86-64 processor
    avx2      // AVX2 and FMA
};

// count must be a multiple of 4.
void compute (const double* phases, float* sines, int count) noexcept;

Kernel activeKernel() noexcept;
bool isSupported (Kernel kernel) noexcept;

// Lets tests and benchmarks run a particular kernel; an unsupported one is refused.
bool useKernel (Kernel kernel) noexcept;

// Direct entries, for comparing the kernels with each other.
void computeBaseline (const double* phases, float* sines, int count) noexcept;
void computeAvx2 (const double* phases, float* sines, int count) noexcept;
} // namespace PartialSines
