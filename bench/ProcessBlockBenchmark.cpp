#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include "DensePhrase.h"
#include "ReferenceBellEngine.h"
#include "processor/ParameterIDs.h"
#include "processor/PartialSines.h"
#include "processor/TollvaneProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The benchmark drives the processor only through processBlock; this reads the voice bank to check
// that the requested number of bells really sounds.
struct TollvaneProcessorTestAccess
{
    static int countActiveVoices (const TollvaneProcessor& p)
    {
        return static_cast<int> (std::count_if (p.voices.begin(), p.voices.end(),
                                                [] (const BellVoice& v) { return v.active; }));
    }

    static juce::Random& random (TollvaneProcessor& p) { return p.random; }
    static juce::dsp::Reverb& reverbUnit (TollvaneProcessor& p) { return p.reverbUnit; }
};

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;
constexpr float decaySeconds = 8.0f;

// At Decay 8 a bell stays active for about 90 s of audio; striking again well before that keeps the
// voice count steady however many blocks the library decides to time.
constexpr double secondsBetweenStrikes = 20.0;

// One engine behind a common face, so that every engine runs the same measurement. All of them clear
// the buffer, render the voices, soft-clip and run the reverb (at its default of 0.55) for each block.
class BlockRenderer
{
public:
    virtual ~BlockRenderer() = default;
    virtual void prepare (int blockSize) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& events) = 0;
    virtual int countActiveVoices() const = 0;
};

class ProcessorRenderer final : public BlockRenderer
{
public:
    explicit ProcessorRenderer (PartialSines::Kernel k) : kernel (k) {}

    void prepare (int blockSize) override
    {
        PartialSines::useKernel (kernel);
        processor.prepareToPlay (sampleRate, blockSize);

        auto* decay = processor.parameters.getParameter (ParameterIDs::decay);
        decay->setValueNotifyingHost (decay->convertTo0to1 (decaySeconds));
    }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& events) override
    {
        processor.processBlock (buffer, events);
    }

    int countActiveVoices() const override
    {
        return TollvaneProcessorTestAccess::countActiveVoices (processor);
    }

private:
    PartialSines::Kernel kernel;
    TollvaneProcessor processor;
};

// The engine written the straightforward way: every formula per sample, one C-library sine per partial.
class ReferenceRenderer final : public BlockRenderer
{
public:
    void prepare (int) override
    {
        engine.prepare (sampleRate);
        settings.decay = decaySeconds;
    }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& events) override
    {
        engine.process (buffer, events, settings);
    }

    int countActiveVoices() const override
    {
        return engine.countActiveVoices();
    }

private:
    ReferenceBellEngine engine { 1 };
    ReferenceBellEngine::Settings settings;
};

constexpr PartialSines::Kernel allKernels[] { PartialSines::Kernel::portable, PartialSines::Kernel::baseline,
                                              PartialSines::Kernel::avx2 };

const char* kernelName (PartialSines::Kernel kernel)
{
    switch (kernel)
    {
        case PartialSines::Kernel::portable: return "portable";
        case PartialSines::Kernel::baseline: return "sse2";
        case PartialSines::Kernel::avx2:     return "avx2";
    }

    return "";
}

struct EngineVariant
{
    std::string name;
    std::function<std::unique_ptr<BlockRenderer>()> create;
};

std::vector<EngineVariant> availableEngines()
{
    std::vector<EngineVariant> engines {
        { "reference", [] { return std::make_unique<ReferenceRenderer>(); } },
    };

    for (const auto kernel : allKernels)
        if (PartialSines::isSupported (kernel))
            engines.push_back ({ kernelName (kernel), [kernel] { return std::make_unique<ProcessorRenderer> (kernel); } });

    return engines;
}

constexpr int blockSizes[] { 64, 512, 4096 };
constexpr int voiceCounts[] { 0, 1, 8, 16, 32 };

// Replaces whatever sounds with `count` fresh bells and renders until their 20 ms of strike noise has
// ended, so that the timed blocks see ringing partials only.
void strikeVoices (BlockRenderer& renderer, juce::AudioBuffer<float>& buffer, int count)
{
    juce::MidiBuffer strike;
    strike.addEvent (juce::MidiMessage::allSoundOff (1), 0);

    for (int i = 0; i < count; ++i)
        strike.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * i, static_cast<juce::uint8> (100)), 0);

    juce::MidiBuffer noEvents;
    const auto strikeBlocks = static_cast<int> (std::ceil (0.02 * sampleRate / buffer.getNumSamples()));

    renderer.process (buffer, strike);

    for (int i = 1; i < strikeBlocks; ++i)
        renderer.process (buffer, noEvents);
}

void processBlockBenchmark (benchmark::State& state, const EngineVariant& engine, int blockSize)
{
    const auto voiceCount = static_cast<int> (state.range (0));

    auto renderer = engine.create();
    renderer->prepare (blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer noEvents;

    strikeVoices (*renderer, buffer, voiceCount);

    if (renderer->countActiveVoices() != voiceCount)
    {
        state.SkipWithError ("the engine does not sound the requested number of voices");
        return;
    }

    const auto blocksBetweenStrikes = static_cast<int> (secondsBetweenStrikes * sampleRate / blockSize);
    auto blocksSinceStrike = 0;

    for (auto _ : state)
    {
        if (++blocksSinceStrike > blocksBetweenStrikes)
        {
            state.PauseTiming();

            if (renderer->countActiveVoices() != voiceCount)
                state.SkipWithError ("voices stopped sounding during the measurement");

            strikeVoices (*renderer, buffer, voiceCount);
            blocksSinceStrike = 1;
            state.ResumeTiming();
        }

        renderer->process (buffer, noEvents);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    if (renderer->countActiveVoices() != voiceCount)
        state.SkipWithError ("voices stopped sounding during the measurement");

    // Both are taken over CPU time: CPU seconds per output sample (printed with its unit, e.g. "95ns"),
    // and seconds of audio rendered per CPU second (printed as a rate, e.g. "210/s").
    const auto samplesPerBlock = static_cast<double> (blockSize);
    state.counters["time_per_sample"] = benchmark::Counter (samplesPerBlock,
                                                            benchmark::Counter::kIsIterationInvariantRate
                                                                | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samplesPerBlock / sampleRate,
                                                            benchmark::Counter::kIsIterationInvariantRate);
}

void registerBenchmarks()
{
    // Registered benchmarks keep references to these until the program ends.
    static const auto engines = availableEngines();

    for (const auto& engine : engines)
    {
        for (const auto blockSize : blockSizes)
        {
            const auto name = "processBlock/" + engine.name + "/block:" + std::to_string (blockSize);
            auto* family = benchmark::RegisterBenchmark (name.c_str(), processBlockBenchmark, std::cref (engine), blockSize);
            family->ArgName ("voices")->Unit (benchmark::kMicrosecond);

            for (const auto voiceCount : voiceCounts)
                family->Arg (voiceCount);
        }
    }
}
// Prints, after the usual output, the real-time factors side by side: one row per block size and
// voice count, one column per engine, and each engine's speed-up over the reference.
class SummaryReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            const auto found = run.counters.find ("realtime_factor");

            if (run.error_occurred || found == run.counters.end())
                continue;

            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;

            // Names read "processBlock/<engine>/block:<size>/voices:<count>[_median]".
            const auto name = run.run_name.str();
            const auto engineStart = name.find ('/') + 1;
            const auto engineEnd = name.find ('/', engineStart);
            const auto engine = name.substr (engineStart, engineEnd - engineStart);
            const auto row = name.substr (engineEnd + 1);

            if (std::find (engineOrder.begin(), engineOrder.end(), engine) == engineOrder.end())
                engineOrder.push_back (engine);

            factors[row][engine] = found->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();

        std::printf ("\nReal-time factor (seconds of audio per CPU second), 48 kHz stereo, reverb on\n%-26s", "");

        for (const auto& engine : engineOrder)
            std::printf ("%14s", engine.c_str());

        for (const auto& engine : engineOrder)
            if (engine != "reference")
                std::printf ("%16s", (engine + "/ref").c_str());

        std::printf ("\n");

        for (const auto blockSize : blockSizes)
        {
            for (const auto voiceCount : voiceCounts)
            {
                const auto row = "block:" + std::to_string (blockSize) + "/voices:" + std::to_string (voiceCount);
                const auto found = factors.find (row);

                if (found == factors.end())
                    continue;

                std::printf ("%-26s", row.c_str());

                for (const auto& engine : engineOrder)
                    std::printf ("%13.1fx", found->second.count (engine) != 0 ? found->second.at (engine) : 0.0);

                const auto reference = found->second.count ("reference") != 0 ? found->second.at ("reference") : 0.0;

                for (const auto& engine : engineOrder)
                    if (engine != "reference")
                        std::printf ("%15.2fx", reference > 0.0 && found->second.count (engine) != 0
                                                    ? found->second.at (engine) / reference : 0.0);

                std::printf ("\n");
            }
        }
    }

private:
    std::vector<std::string> engineOrder;
    std::map<std::string, std::map<std::string, double>> factors;
};

// The plug-in's engine against the straightforward one over a long dense render: how many partial
// sines differ from the C library's, and the largest difference in the dry mix and the final output.
void reportExactness (double seconds)
{
    std::printf ("Exactness over %.0f s of a dense 32-voice phrase (fixed seed), against the reference engine:\n", seconds);

    const auto referenceDry = DensePhrase::renderReference (2026, seconds, false);
    const auto referenceWet = DensePhrase::renderReference (2026, seconds, true);
    const auto original = PartialSines::activeKernel();

    for (const auto kernel : allKernels)
    {
        if (! PartialSines::useKernel (kernel))
            continue;

        ReferenceBellEngine::SineAudit audit;
        DensePhrase::renderReference (2026, seconds, false, &audit);
        const auto dry = DensePhrase::renderPlugin<TollvaneProcessorTestAccess> (2026, seconds, false);
        const auto wet = DensePhrase::renderPlugin<TollvaneProcessorTestAccess> (2026, seconds, true);

        std::printf ("  %-8s sines: %lld evaluated, %lld differ (%lld by more than one float ulp); "
                     "largest difference: dry mix %g, output %g\n",
                     kernelName (kernel),
                     audit.evaluations, audit.mismatches, audit.beyondOneUlp,
                     static_cast<double> (DensePhrase::largestDifference (dry, referenceDry)),
                     static_cast<double> (DensePhrase::largestDifference (wet, referenceWet)));
    }

    PartialSines::useKernel (original);
    std::printf ("\n");
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    // The parameter state's timer needs a message manager.
    juce::ScopedJuceInitialiser_GUI juceSetUp;

    auto exactnessSeconds = 30.0;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], "--exactness_seconds=", 20) == 0)
        {
            exactnessSeconds = std::atof (argv[i] + 20);
            std::copy (argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    }

    registerBenchmarks();
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    if (exactnessSeconds > 0.0)
        reportExactness (exactnessSeconds);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
