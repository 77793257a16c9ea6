#pragma once

// sin (2 pi phase) in double precision, rounded to float, for a run of partial phases. On x86-64 a
// vectorised kernel stands in for one C-library call per phase; the widest kernel the processor supports
// is chosen when the module loads. Other processors use the C library's sin.
namespace PartialSines
{
enum class Kernel
{
    portable, // one C-library sin per phase, on any processor
    baseline, // SSE2, available on every x86-64 processor
    avx2      // AVX2 and FMA
};

using Function = void (*) (const double* phases, float* sines, int count) noexcept;

// count must be a multiple of 4.
void compute (const double* phases, float* sines, int count) noexcept;

Kernel activeKernel() noexcept;
bool isSupported (Kernel kernel) noexcept;

// Lets tests and benchmarks run a particular kernel; an unsupported one is refused.
bool useKernel (Kernel kernel) noexcept;

// A kernel's own entry, for comparing the kernels with each other; null for an unsupported one.
Function entryPoint (Kernel kernel) noexcept;

void computePortable (const double* phases, float* sines, int count) noexcept;

// Built for x86-64 targets only.
void computeBaseline (const double* phases, float* sines, int count) noexcept;
void computeAvx2 (const double* phases, float* sines, int count) noexcept;
} // namespace PartialSines
