/*
 * A simple bell synthesizer that serves as the yardstick for the plug-in's engine. Each note-on
 * takes a free voice, or else the voice whose fundamental is quietest. Each voice sums four
 * detuned, exponentially decaying sine partials and a short burst of differenced noise at the
 * strike, then applies constant-power panning. process handles all of a block's MIDI before
 * rendering, then renders each active voice sample by sample, soft-clips the sum with tanh and can
 * pass the result through a JUCE reverb. An optional audit compares the shared PartialSines
 * routine with std::sin for each phase rendered.
 */
#include "ReferenceBellEngine.h"

#include "processor/PartialSines.h"
#include "processor/ScaleQuantizer.h"

#include <algorithm>
#include <cmath>

namespace
{
// Partial k sounds at ratios[k] times the fundamental and starts at levels[k] times the velocity.
constexpr float ratios[] { 1.0f, 2.0f, 2.76f, 5.4f };
constexpr float levels[] { 1.0f, 0.55f, 0.35f, 0.18f };

// Per thread, like the plug-in's, so both engines see the same noise stream only on fresh threads.
thread_local float previousNoise = 0.0f;
} // namespace

ReferenceBellEngine::ReferenceBellEngine (juce::int64 seed)
{
    random.setSeed (seed);
}

void ReferenceBellEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (auto& voice : voices)
        voice.active = false;

    // The reverb is prepared for stereo blocks of 512 samples; sample rates below 196 are raised
    // to 196 for it.
    reverbUnit.prepare ({ std::max (newSampleRate, 196.0), 512, 2 });
    reverbUnit.reset();
}

int ReferenceBellEngine::countActiveVoices() const
{
    return static_cast<int> (std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; }));
}

// Always uses voice 0, whatever else is sounding.
void ReferenceBellEngine::startHeldNote (int note, float velocity, const Settings& settings)
{
    start (voices[0], note, velocity, settings);
}

void ReferenceBellEngine::renderHeldNoteSample (float& left, float& right)
{
    // The end-of-voice test runs only at block-relative samples that are multiples of 1024.
    render (voices[0], 1, left, right);
}

ReferenceBellEngine::Voice& ReferenceBellEngine::allocate()
{
    // The 1e9 starting point lets any sounding voice qualify. Strict < keeps the earliest voice on
    // ties. A free voice returns at once, before any stealing.
    Voice* quietest = nullptr;
    auto lowest = 1.0e9f;

    for (auto& voice : voices)
    {
        if (! voice.active)
            return voice;

        if (voice.amplitude[0] < lowest)
        {
            lowest = voice.amplitude[0];
            quietest = &voice;
        }
    }

    return *quietest;
}

void ReferenceBellEngine::start (Voice& voice, int note, float velocity, const Settings& settings)
{
    voice.active = true;
    voice.note = note;
    voice.velocity = velocity;
    // 20 ms of strike noise, for example 960 samples at 48 kHz.
    voice.strikeSamplesTotal = static_cast<int> (sampleRate * 0.02);
    voice.strikeSamplesLeft = voice.strikeSamplesTotal;
    // A uniform draw in [-panWidth, panWidth].
    voice.pan = (random.nextFloat() * 2.0f - 1.0f) * settings.panWidth;

    for (size_t k = 0; k < 4; ++k)
    {
        const auto weight = k == 0 ? 1.0f : settings.brightness + 0.2f;
        voice.phase[k] = 0.0;
        voice.amplitude[k] = weight * levels[k] * velocity;
        // Partial k decays with time constant decay / (1 + 0.55k) seconds. For example, a 6 s
        // decay gives partial 3 about 2.26 s. The per-sample factor is exp(-1 / (constant *
        // sampleRate)).
        voice.decayFactor[k] = expf (-1.0f / ((settings.decay / (static_cast<float> (k) * 0.55f + 1.0f))
                                              * static_cast<float> (sampleRate)));
        // A random detune of up to ±2 cents for the fundamental and ±12 cents for the upper
        // partials, turned into a frequency ratio of 2^(cents/1200).
        voice.detune[k] = powf (2.0f, ((random.nextFloat() * 2.0f - 1.0f) * (k == 0 ? 2.0f : 12.0f)) / 1200.0f);
    }
}

void ReferenceBellEngine::render (Voice& voice, int sampleIndex, float& left, float& right)
{
    // Equal temperament with note 69 at 440 Hz.
    const auto f0 = powf (2.0f, static_cast<float> (voice.note - 69) / 12.0f) * 440.0f;
    auto x = 0.0f;

    for (size_t k = 0; k < 4; ++k)
    {
        const auto fk = f0 * ratios[k] * voice.detune[k];
        voice.phase[k] += static_cast<double> (fk) / sampleRate;

        // Keeps the phase in cycles, wrapping it back by one when it passes 1.
        if (voice.phase[k] > 1.0)
            voice.phase[k] -= 1.0;

        x += static_cast<float> (std::sin (voice.phase[k] * 6.283185307179586)) * voice.amplitude[k];
        voice.amplitude[k] *= voice.decayFactor[k];
    }

    if (sineAudit != nullptr)
    {
        float sines[4];
        PartialSines::compute (voice.phase.data(), sines, 4);

        for (size_t k = 0; k < 4; ++k)
        {
            const auto expected = static_cast<float> (std::sin (voice.phase[k] * 6.283185307179586));
            ++sineAudit->evaluations;

            if (! juce::exactlyEqual (sines[k], expected))
            {
                ++sineAudit->mismatches;

                // Stepping the plug-in's value one representable float toward std::sin's value
                // tells a one-ulp gap apart from a larger one.
                if (! juce::exactlyEqual (std::nextafter (sines[k], expected), expected))
                    ++sineAudit->beyondOneUlp;
            }
        }
    }

    if (voice.strikeSamplesLeft > 0)
    {
        // The strike envelope falls linearly from 1 to 1/total over the burst.
        const auto e = static_cast<float> (voice.strikeSamplesLeft) / static_cast<float> (voice.strikeSamplesTotal);
        const auto n = random.nextFloat() * 2.0f - 1.0f;
        // Uses the difference of successive uniform draws. previousNoise is per thread, not per
        // voice, so the strikes of overlapping voices share one noise history.
        x += (((n - previousNoise) * 0.35f) * e) * voice.velocity;
        previousNoise = n;
        --voice.strikeSamplesLeft;
    }

    const auto v = x * 0.25f;
    const auto p = std::clamp (voice.pan, -1.0f, 1.0f);
    // Constant-power pan: the angle runs from 0 to π/2. At centre (p = 0) both gains are cos(π/4)
    // ≈ 0.707.
    const auto a = (p + 1.0f) * 0.25f * 3.1415927f;
    left += v * cosf (a);
    right += v * sinf (a);

    // The end test runs only when the sample index is a multiple of 1024, so a 512-sample block
    // checks once, at sample 0. The fundamental must be below 1e-5 and the strike must be over.
    if ((sampleIndex & 1023) == 0 && voice.amplitude[0] < 1.0e-5f && voice.strikeSamplesLeft == 0)
        voice.active = false;
}

void ReferenceBellEngine::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                   const Settings& settings, bool applyReverb)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    for (const auto event : midi)
    {
        const auto message = event.getMessage();

        // All events act at the start of the block, whatever their timestamp. Note-offs and other
        // messages are ignored, so voices end only by decaying, by being stolen, or through
        // all-notes-off or all-sound-off.
        if (message.isNoteOn())
        {
            const auto note = message.getNoteNumber();
            start (allocate(), settings.quantize ? quantizeToScale (note, settings.root, settings.scale) : note,
                   message.getFloatVelocity(), settings);
        }
        else if (message.isAllNotesOff() || message.isAllSoundOff())
        {
            for (auto& voice : voices)
                voice.active = false;
        }
    }

    const auto channels = buffer.getNumChannels();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        auto left = 0.0f;
        auto right = 0.0f;

        for (auto& voice : voices)
            if (voice.active)
                render (voice, i, left, right);

        // Soft clipping with 1.1 gain in and 0.9 out keeps every output sample within ±0.9.
        const auto outL = tanhf (left * 1.1f) * 0.9f;
        const auto outR = tanhf (right * 1.1f) * 0.9f;

        // Buffers wider than stereo get only their first two channels written; a mono buffer gets
        // the average of left and right.
        if (channels > 1)
        {
            buffer.addSample (0, i, outL);
            buffer.addSample (1, i, outR);
        }
        else if (channels == 1)
        {
            buffer.addSample (0, i, (outL + outR) * 0.5f);
        }
    }

    juce::Reverb::Parameters params;
    // For example, reverb 0.5 gives room 0.75, wet 0.275 and dry 0.875. The parameters are set
    // every block, even when the reverb is not applied.
    params.roomSize = settings.reverb * 0.4f + 0.55f;
    params.damping = 0.3f;
    params.wetLevel = settings.reverb * 0.55f;
    params.dryLevel = 1.0f - settings.reverb * 0.25f;
    params.width = 1.0f;
    params.freezeMode = 0.0f;
    reverbUnit.setParameters (params);

    // The reverb processes only mono or stereo blocks; other widths pass through dry.
    if (applyReverb && (channels == 1 || channels == 2))
    {
        juce::dsp::AudioBlock<float> block (buffer);
        reverbUnit.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}
