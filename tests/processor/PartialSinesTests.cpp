/*
 * Checks which sine kernel is chosen at load time, and that forcing a kernel changes what
 * PartialSines::compute runs. Kernel support depends on the TOLLVANE_X86_64_SINE_KERNELS build
 * switch, and for AVX2 also on the CPU reporting both AVX2 and FMA3. The second test forces each
 * kernel in turn through useKernel. KernelChoice restores the load-time kernel when the test ends,
 * so later tests are unaffected.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "processor/PartialSines.h"

#include <cmath>
#include <limits>

namespace
{
using PartialSines::Kernel;

// Lists all three kernels, including ones this build or CPU cannot run, so the refusal path is
// exercised too.
constexpr Kernel allKernels[] { Kernel::portable, Kernel::baseline, Kernel::avx2 };

// Puts the kernel chosen at load time back when a test has forced another.
struct KernelChoice
{
    ~KernelChoice() { PartialSines::useKernel (original); }
    // Read when the guard is constructed, before the test forces any kernel.
    Kernel original = PartialSines::activeKernel();
};
} // namespace

TEST (PartialSines, LoadTimeChoiceIsTheWidestKernelThisProcessorRuns)
{
    EXPECT_TRUE (PartialSines::isSupported (Kernel::portable));

   #if TOLLVANE_X86_64_SINE_KERNELS
    EXPECT_TRUE (PartialSines::isSupported (Kernel::baseline));
    EXPECT_EQ (PartialSines::isSupported (Kernel::avx2),
               juce::SystemStats::hasAVX2() && juce::SystemStats::hasFMA3());
   #else
    EXPECT_FALSE (PartialSines::isSupported (Kernel::baseline));
    EXPECT_FALSE (PartialSines::isSupported (Kernel::avx2));
   #endif

    const auto widest = PartialSines::isSupported (Kernel::avx2)     ? Kernel::avx2
                      : PartialSines::isSupported (Kernel::baseline) ? Kernel::baseline
                                                                      : Kernel::portable;
    EXPECT_EQ (PartialSines::activeKernel(), widest);
}

TEST (PartialSines, ChosenKernelIsTheOneThatRunsAndAnUnsupportedOneIsRefused)
{
    KernelChoice restore;

    // Lanes past the vector kernels' fast range as well, so each kernel's own fallback runs too.
    alignas (32) const double phases[8] { 0.1, 0.3, 0.7, 0.9, 2.0e6 + 0.1, 0.2, 1.0e12, 0.6 };

    for (const auto kernel : allKernels)
    {
        SCOPED_TRACE (static_cast<int> (kernel));
        const auto before = PartialSines::activeKernel();

        // An unsupported kernel has no entry point, and useKernel must refuse it without changing
        // the active kernel.
        if (! PartialSines::isSupported (kernel))
        {
            EXPECT_EQ (PartialSines::entryPoint (kernel), nullptr);
            EXPECT_FALSE (PartialSines::useKernel (kernel));
            EXPECT_EQ (PartialSines::activeKernel(), before);
            continue;
        }

        ASSERT_NE (PartialSines::entryPoint (kernel), nullptr);
        ASSERT_TRUE (PartialSines::useKernel (kernel));
        EXPECT_EQ (PartialSines::activeKernel(), kernel);

        float direct[8], viaEngine[8];
        // The same phases go through the forced entry point and through compute. The two results
        // can only match lane for lane if compute dispatches to the kernel just selected.
        PartialSines::entryPoint (kernel) (phases, direct, 8);
        PartialSines::compute (phases, viaEngine, 8);

        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (viaEngine[i], direct[i]) << "lane " << i;
            EXPECT_NEAR (direct[i], std::sin (phases[i] * 6.283185307179586), 1.0e-6) << "lane " << i;
        }
    }
}
