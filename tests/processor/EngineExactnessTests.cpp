#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "ReferenceBellEngine.h"
#include "processor/PartialSines.h"

#include <cmath>
#include <limits>
#include <random>

using namespace TestHelpers;

namespace
{
std::vector<PartialSines::Kernel> supportedKernels()
{
    std::vector<PartialSines::Kernel> kernels { PartialSines::Kernel::baseline };

    if (PartialSines::isSupported (PartialSines::Kernel::avx2))
        kernels.push_back (PartialSines::Kernel::avx2);

    return kernels;
}

const char* kernelName (PartialSines::Kernel kernel)
{
    return kernel == PartialSines::Kernel::avx2 ? "avx2" : "baseline";
}

// Restores the kernel chosen at load time when a test has forced another.
struct KernelChoice
{
    ~KernelChoice() { PartialSines::useKernel (original); }
    PartialSines::Kernel original = PartialSines::activeKernel();
};

// A dense phrase: a new bell every 40 ms across five octaves, so all 32 voices sound and steal.
juce::MidiBuffer phraseBlock (int blockIndex, int blockSize, double rate)
{
    juce::MidiBuffer midi;
    const auto samplesPerNote = static_cast<int> (rate * 0.04);
    const auto blockStart = blockIndex * blockSize;

    for (auto n = (blockStart + samplesPerNote - 1) / samplesPerNote; n * samplesPerNote < blockStart + blockSize; ++n)
        midi.addEvent (noteOn (36 + (n * 7) % 60, 40 + (n * 13) % 88), n * samplesPerNote - blockStart);

    return midi;
}

struct Render
{
    std::vector<float> left, right;
};

Render renderPlugin (juce::int64 seed, double rate, int blocks, int blockSize, bool reverb)
{
    Render out;

    runOnFreshThread ([&]
    {
        TollvaneProcessor processor;
        setRaw (processor, ParameterIDs::decay, 6.0f);
        processor.prepareToPlay (rate, blockSize);
        Access::random (processor).setSeed (seed);
        Access::reverbUnit (processor).setEnabled (reverb);

        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            auto midi = phraseBlock (b, blockSize, rate);
            processor.processBlock (buffer, midi);
            out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
        }
    });

    return out;
}

Render renderReference (juce::int64 seed, double rate, int blocks, int blockSize, bool reverb)
{
    Render out;

    runOnFreshThread ([&]
    {
        // The plug-in's parameter values as block processing reads them.
        TollvaneProcessor defaults;
        setRaw (defaults, ParameterIDs::decay, 6.0f);
        ReferenceBellEngine::Settings settings;
        settings.quantize = raw (defaults, ParameterIDs::pentatonicQuantize) > 0.5f;
        settings.brightness = raw (defaults, ParameterIDs::brightness);
        settings.decay = raw (defaults, ParameterIDs::decay);
        settings.reverb = raw (defaults, ParameterIDs::reverb);
        settings.panWidth = raw (defaults, ParameterIDs::panWidth);

        ReferenceBellEngine engine (seed);
        engine.prepare (rate);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            engine.process (buffer, phraseBlock (b, blockSize, rate), settings, reverb);
            out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
        }
    });

    return out;
}

float largestDifference (const Render& a, const Render& b)
{
    auto largest = 0.0f;

    for (size_t i = 0; i < a.left.size(); ++i)
        largest = std::max ({ largest, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });

    return largest;
}
} // namespace

TEST (EngineExactness, PartialSinesMatchTheCLibraryWithinOneFloatUlp)
{
    std::mt19937_64 rng (20261212);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (const auto kernel : supportedKernels())
    {
        SCOPED_TRACE (kernelName (kernel));
        const auto compute = kernel == PartialSines::Kernel::avx2 ? &PartialSines::computeAvx2
                                                                  : &PartialSines::computeBaseline;
        long evaluations = 0, mismatches = 0;

        for (int i = 0; i < 1000000; ++i)
        {
            // Mostly the engine's [0, 1] phases; some past 1, as partials above the sample rate leave them.
            const auto scale = i % 97 == 0 ? 5000.0 : 1.0;
            const double phases[4] { unit (rng) * scale, unit (rng), unit (rng), unit (rng) };
            float sines[4];
            compute (phases, sines);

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
        const auto compute = kernel == PartialSines::Kernel::avx2 ? &PartialSines::computeAvx2
                                                                  : &PartialSines::computeBaseline;

        for (const auto phase : special)
        {
            SCOPED_TRACE (phase);
            const double phases[4] { phase, 0.1, phase, 0.3 };
            float sines[4];
            compute (phases, sines);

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
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocks = 188; // two seconds

    const auto referenceDry = renderReference (77, rate, blocks, blockSize, false);
    const auto referenceWet = renderReference (77, rate, blocks, blockSize, true);

    for (const auto kernel : supportedKernels())
    {
        SCOPED_TRACE (kernelName (kernel));
        ASSERT_TRUE (PartialSines::useKernel (kernel));

        EXPECT_LE (largestDifference (renderPlugin (77, rate, blocks, blockSize, false), referenceDry), 1.0e-6f);
        EXPECT_LE (largestDifference (renderPlugin (77, rate, blocks, blockSize, true), referenceWet), 1.0e-6f);
    }
}
