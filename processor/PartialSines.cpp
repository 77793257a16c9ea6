#include "processor/PartialSines.h"

#include <juce_core/juce_core.h>

#include <cmath>

#if TOLLVANE_X86_64_SINE_KERNELS && JUCE_WINDOWS
 #include <intrin.h>
#endif

namespace
{
bool cpuRunsAvx2() noexcept
{
   #if TOLLVANE_X86_64_SINE_KERNELS
    if (! (juce::SystemStats::hasAVX2() && juce::SystemStats::hasFMA3()))
        return false;

   #if JUCE_WINDOWS
    // Here JUCE reads only the processor's CPUID bits; the 256-bit registers are usable only when the
    // system saves them on a context switch. XGETBV itself exists only when the system has enabled XSAVE.
    int info[4] {};
    __cpuid (info, 1);
    constexpr int systemUsesXsave = 1 << 27;
    return (info[2] & systemUsesXsave) != 0 && (_xgetbv (0) & 6) == 6;
   #else
    // Linux lists a processor feature only when the kernel supports it, and macOS always saves them.
    return true;
   #endif
   #else
    return false;
   #endif
}

// Chosen while the module loads, before any audio thread can call in.
const bool hasAvx2 = cpuRunsAvx2();

PartialSines::Kernel widestKernel() noexcept
{
   #if TOLLVANE_X86_64_SINE_KERNELS
    return hasAvx2 ? PartialSines::Kernel::avx2 : PartialSines::Kernel::baseline;
   #else
    return PartialSines::Kernel::portable;
   #endif
}

PartialSines::Kernel selected = widestKernel();
PartialSines::Function kernel = PartialSines::entryPoint (selected);
} // namespace

void PartialSines::compute (const double* phases, float* sines, int count) noexcept
{
    kernel (phases, sines, count);
}

void PartialSines::computePortable (const double* phases, float* sines, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        sines[i] = static_cast<float> (std::sin (phases[i] * 6.283185307179586));
}

PartialSines::Kernel PartialSines::activeKernel() noexcept
{
    return selected;
}

bool PartialSines::isSupported (Kernel k) noexcept
{
    return entryPoint (k) != nullptr;
}

PartialSines::Function PartialSines::entryPoint (Kernel k) noexcept
{
    switch (k)
    {
        case Kernel::portable:
            return &computePortable;

       #if TOLLVANE_X86_64_SINE_KERNELS
        case Kernel::baseline:
            return &computeBaseline;

        case Kernel::avx2:
            return hasAvx2 ? &computeAvx2 : nullptr;
       #else
        case Kernel::baseline:
        case Kernel::avx2:
            break;
       #endif
    }

    return nullptr;
}

bool PartialSines::useKernel (Kernel k) noexcept
{
    const auto function = entryPoint (k);

    if (function == nullptr)
        return false;

    selected = k;
    kernel = function;
    return true;
}
