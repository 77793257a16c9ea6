#include "processor/PartialSines.h"

namespace
{
using KernelFunction = void (*) (const double*, float*, int) noexcept;

bool cpuHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

// Chosen while the module loads, before any audio thread can call in.
PartialSines::Kernel selected = cpuHasAvx2() ? PartialSines::Kernel::avx2 : PartialSines::Kernel::baseline;
KernelFunction kernel = selected == PartialSines::Kernel::avx2 ? &PartialSines::computeAvx2
                                                                : &PartialSines::computeBaseline;
} // namespace

void PartialSines::compute (const double* phases, float* sines, int count) noexcept
{
    kernel (phases, sines, count);
}

PartialSines::Kernel PartialSines::activeKernel() noexcept
{
    return selected;
}

bool PartialSines::isSupported (Kernel k) noexcept
{
    return k == Kernel::baseline || cpuHasAvx2();
}

bool PartialSines::useKernel (Kernel k) noexcept
{
    if (! isSupported (k))
        return false;

    selected = k;
    kernel = k == Kernel::avx2 ? &computeAvx2 : &computeBaseline;
    return true;
}
