#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "DensePhrase.h"
#include "processor/PartialSines.h"

#include <algorithm>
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

namespace
{
// Where the engine's sine arguments (2 pi times a phase) lie: mostly within one cycle, and beyond it
// for partials above the sample rate, whose phases keep growing by more than a cycle per sample:
// past the million radians at which the kernels hand over to the C library after a few seconds, and
// on to about 1e9 radians. Wide bands are drawn evenly in the logarithm, so each decade counts.
struct ArgumentBand
{
    const char* name;
    double lowestRadians, highestRadians;
    int vectors;
};

const ArgumentBand argumentBands[] {
    { "one cycle", 0.0, 6.283185307179586, 700000 },
    { "up to 5000 cycles", 6.283185307179586, 31415.926535897932, 100000 },
    { "the decade below the hand-over", 1.0e5, 1.0e6, 100000 },
    { "either side of the hand-over", 0.99e6, 1.01e6, 100000 },
    { "the decade above the hand-over", 1.0e6, 1.0e7, 100000 },
    { "up to a billion radians", 1.0e7, 1.0e9, 100000 },
};
} // namespace

TEST (EngineExactness, PartialSinesMatchTheCLibraryFromOneCycleToABillionRadians)
{
    std::mt19937_64 rng (20261212);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (const auto kernel : supportedKernels())
    {
        SCOPED_TRACE (kernelName (kernel));
        const auto compute = PartialSines::entryPoint (kernel);

        for (const auto& band : argumentBands)
        {
            SCOPED_TRACE (band.name);
            const auto logarithmic = band.lowestRadians > 0.0 && band.highestRadians > 10.0 * band.lowestRadians;
            const auto draw = [&]
            {
                const auto u = unit (rng);
                const auto radians = logarithmic ? band.lowestRadians * std::pow (band.highestRadians / band.lowestRadians, u)
                                                 : band.lowestRadians + u * (band.highestRadians - band.lowestRadians);
                return radians / 6.283185307179586;
            };

            long evaluations = 0, mismatches = 0;

            for (int i = 0; i < band.vectors; ++i)
            {
                const double phases[4] { draw(), draw(), draw(), draw() };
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

            EXPECT_EQ (mismatches, 0) << "of " << evaluations;
        }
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

// A high note followed for longer than any note sounds (at the longest decay its fundamental falls
// below the end-of-voice level after about 92 s), sample for sample against the straightforward
// engine. The low sample rate keeps the cost small and puts the top partial, 5.4 times the
// fundamental, just below the sample rate, so its phase runs through about a million cycles: only the
// wrap after each one keeps it within a cycle and the sine's argument small.
TEST (EngineExactness, AHundredSecondHighNoteMatchesTheStraightforwardEngineWithItsPhasesWithinACycle)
{
    constexpr double sampleRate = 11025.0;
    constexpr int note = 93; // 1760 Hz; its partials near 1.8, 3.5, 4.9 and 9.5 kHz
    constexpr long numSamples = 100 * 11025;
    constexpr juce::int64 seed = 93;

    ReferenceBellEngine::Settings settings;
    settings.brightness = 1.0f;
    settings.decay = 8.0f;
    settings.panWidth = 1.0f;

    struct Findings
    {
        long phasesOutsideACycle = 0, phasesDiffering = 0, samplesDiffering = 0;
        long firstPhaseOutside = -1, firstPhaseDiffering = -1, firstSampleDiffering = -1;
        float largestPartialIncrement = 0.0f;
        bool allPartialsSound = false, stillActive = false;
    } found;

    runOnFreshThread ([&]
    {
        TollvaneProcessor processor;
        processor.prepareToPlay (sampleRate, 512);
        Access::random (processor).setSeed (seed);
        auto& voice = Access::voices (processor)[0];
        Access::startVoice (processor, voice, note, 1.0f, settings.brightness, settings.decay, settings.panWidth);

        ReferenceBellEngine reference (seed);
        reference.prepare (sampleRate);
        reference.startHeldNote (note, 1.0f, settings);

        found.allPartialsSound = std::all_of (voice.amplitude.begin(), voice.amplitude.end(),
                                              [] (float a) { return a > 0.1f; });

        for (long i = 0; i < numSamples; ++i)
        {
            auto left = 0.0f, right = 0.0f, referenceLeft = 0.0f, referenceRight = 0.0f;

            // Block-relative sample 1 is never one at which the engine tests for the end of the voice.
            Access::renderVoiceSample (processor, voice, 1, left, right);
            reference.renderHeldNoteSample (referenceLeft, referenceRight);

            const auto outside = std::any_of (voice.phase.begin(), voice.phase.end(),
                                              [] (double phase) { return ! (phase >= 0.0 && phase <= 1.0); });

            if (outside && found.phasesOutsideACycle++ == 0)
                found.firstPhaseOutside = i;

            if (voice.phase != reference.heldNotePhases() && found.phasesDiffering++ == 0)
                found.firstPhaseDiffering = i;

            // Bit for bit: late in the note a wrong phase moves the samples by far less than any
            // tolerance would allow, yet it still changes how they round.
            if ((! juce::exactlyEqual (left, referenceLeft) || ! juce::exactlyEqual (right, referenceRight))
                && found.samplesDiffering++ == 0)
                found.firstSampleDiffering = i;
        }

        found.largestPartialIncrement = static_cast<float> (voice.phaseIncrement[3]);
        found.stillActive = voice.active;
    });

    EXPECT_TRUE (found.allPartialsSound);
    EXPECT_TRUE (found.stillActive);
    EXPECT_GT (found.largestPartialIncrement, 0.8f);
    EXPECT_LT (found.largestPartialIncrement, 1.0f);
    EXPECT_EQ (found.phasesOutsideACycle, 0) << "first at sample " << found.firstPhaseOutside;
    EXPECT_EQ (found.phasesDiffering, 0) << "first at sample " << found.firstPhaseDiffering;
    EXPECT_EQ (found.samplesDiffering, 0) << "first at sample " << found.firstSampleDiffering;
}
