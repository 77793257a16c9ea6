#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "DensePhrase.h"
#include "processor/PartialSines.h"

#include <cmath>
#include <limits>
#include <random>

using namespace TestHelpers;

namespace
{
std::vector<PartialSines::Kernel> supportedKernels()
{
    std::vector<PartialSines::Kernel> kernels;

    for (const auto kernel : { PartialSines::Kernel::portable, PartialSines::Kernel::baseline, PartialSines::Kernel::avx2 })
        if (PartialSines::isSupported (kernel))
            kernels.push_back (kernel);

    return kernels;
}

const char* kernelName (PartialSines::Kernel kernel)
{
    return kernel == PartialSines::Kernel::avx2       ? "avx2"
         : kernel == PartialSines::Kernel::baseline ? "baseline"
                                                    : "portable";
}

// Restores the kernel chosen at load time when a test has forced another.
struct KernelChoice
{
    ~KernelChoice() { PartialSines::useKernel (original); }
    PartialSines::Kernel original = PartialSines::activeKernel();
};

} // namespace

TEST (EngineExactness, PartialSinesMatchTheCLibraryWithinOneFloatUlp)
{
    std::mt19937_64 rng (20261212);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (const auto kernel : supportedKernels())
    {
        SCOPED_TRACE (kernelName (kernel));
        const auto compute = PartialSines::entryPoint (kernel);
        long evaluations = 0, mismatches = 0;

        for (int i = 0; i < 1000000; ++i)
        {
            // Mostly the engine's [0, 1] phases; some past 1, as partials above the sample rate leave them.
            const auto scale = i % 97 == 0 ? 5000.0 : 1.0;
            const double phases[4] { unit (rng) * scale, unit (rng), unit (rng), unit (rng) };
            float sines[4];
            compute (phases, sines, 4);

            for (int k = 0; k < 4; ++k)
            {
                const auto expected = static_cast<float> (std::sin (phases[k] * 6.283185307179586));
                ++evaluations;

                if (! juce::exactlyEqual (sines[k], expected))
                {
                    ++mismatches;
                    ASSERT_EQ (std::nextafter (sines[k], expected), expected) << "phase " << phases[k];
                }
            }
        }

        EXPECT_LE (static_cast<double> (mismatches), 1.0e-6 * static_cast<double> (evaluations));
    }
}

TEST (EngineExactness, ExactPhasesAndOutOfRangeValuesKeepTheCLibraryResult)
{
    const double special[] { 0.0, 0.25, 0.5, 0.75, 1.0, 1.0e-300, -0.25, 2.0e6, 1.0e12,
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };

    for (const auto kernel : supportedKernels())
    {
        SCOPED_TRACE (kernelName (kernel));
        const auto compute = PartialSines::entryPoint (kernel);

        for (const auto phase : special)
        {
            SCOPED_TRACE (phase);
            const double phases[4] { phase, 0.1, phase, 0.3 };
            float sines[4];
            compute (phases, sines, 4);

            const auto expected = static_cast<float> (std::sin (phase * 6.283185307179586));

            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (sines[0]) && std::isnan (sines[2]));
            else
                EXPECT_EQ (sines[0], expected);
        }
    }
}

TEST (EngineExactness, DenseThirtyTwoVoicePhraseMatchesTheStraightforwardEngine)
{
    KernelChoice restore;
    constexpr double seconds = 2.0;

    const auto referenceDry = DensePhrase::renderReference (77, seconds, false);
    const auto referenceWet = DensePhrase::renderReference (77, seconds, true);

    for (const auto kernel : supportedKernels())
    {
        SCOPED_TRACE (kernelName (kernel));
        ASSERT_TRUE (PartialSines::useKernel (kernel));

        ReferenceBellEngine::SineAudit audit;
        DensePhrase::renderReference (77, seconds, false, &audit);
        EXPECT_GT (audit.evaluations, 5'000'000);
        EXPECT_EQ (audit.beyondOneUlp, 0);
        EXPECT_LE (static_cast<double> (audit.mismatches), 1.0e-6 * static_cast<double> (audit.evaluations));

        const auto dry = DensePhrase::renderPlugin<Access> (77, seconds, false);
        const auto wet = DensePhrase::renderPlugin<Access> (77, seconds, true);
        ASSERT_EQ (dry.left.size(), referenceDry.left.size());
        EXPECT_LE (DensePhrase::largestDifference (dry, referenceDry), 1.0e-6f);
        EXPECT_LE (DensePhrase::largestDifference (wet, referenceWet), 1.0e-6f);
    }
}
