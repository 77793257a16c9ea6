#include "processor/TollvaneProcessor.h"

#include "processor/PartialSines.h"

#include <cmath>
#include <limits>

namespace
{
constexpr std::array<float, 4> partialRatios { 1.0f, 2.0f, 2.76f, 5.4f };
constexpr std::array<float, 4> partialAmplitudes { 1.0f, 0.55f, 0.35f, 0.18f };
constexpr std::array<float, 4> detuneCents { 2.0f, 12.0f, 12.0f, 12.0f };
constexpr double maximumPhaseIncrement = 1.0e300;

// The strike is the first difference of one white-noise stream per thread, shared by every voice
// and instance rendered on that thread.
thread_local float previousStrikeNoise = 0.0f;
} // namespace

BellVoice& TollvaneProcessor::allocateVoice()
{
    BellVoice* quietest = nullptr;
    auto lowestAmplitude = 1.0e9f;

    for (auto& voice : voices)
    {
        if (! voice.active)
            return voice;

        if (voice.amplitude[0] < lowestAmplitude)
        {
            lowestAmplitude = voice.amplitude[0];
            quietest = &voice;
        }
    }

    return quietest != nullptr ? *quietest : voices[0];
}

void TollvaneProcessor::startVoice (BellVoice& voice, int noteToPlay, float velocity,
                                    float brightness, float decay, float panWidth)
{
    voice.active = true;
    voice.note = noteToPlay;
    voice.velocity = velocity;
    // Held below the int range so the conversion stays defined at any usable rate.
    voice.strikeSamplesTotal = static_cast<int> (juce::jmin (sampleRate * 0.02,
                                                             static_cast<double> (std::numeric_limits<int>::max())));
    voice.strikeSamplesLeft = voice.strikeSamplesTotal;
    voice.pan = (random.nextFloat() * 2.0f - 1.0f) * panWidth;

    const auto sampleRate32 = static_cast<float> (sampleRate);

    for (size_t k = 0; k < 4; ++k)
    {
        const auto weight = k == 0 ? 1.0f : brightness + 0.2f;
        voice.phase[k] = 0.0;
        voice.amplitude[k] = weight * partialAmplitudes[k] * velocity;
        voice.decayFactor[k] = std::exp (-1.0f / ((decay / (static_cast<float> (k) * 0.55f + 1.0f)) * sampleRate32));
        voice.detune[k] = std::pow (2.0f, ((random.nextFloat() * 2.0f - 1.0f) * detuneCents[k]) / 1200.0f);
    }

    updateNoteConstants (voice);
}

// The note frequency, the phase increments and the pan gains depend only on fields that stay fixed
// while the voice sounds, so they are worked out once per note with the same arithmetic a per-sample
// evaluation would use.
void TollvaneProcessor::updateNoteConstants (BellVoice& voice) const
{
    const auto f0 = std::pow (2.0f, static_cast<float> (voice.note - 69) / 12.0f) * 440.0f;

    for (size_t k = 0; k < 4; ++k)
    {
        const auto frequency = f0 * partialRatios[k] * voice.detune[k];
        // At a rate near zero the quotient overflows (and a denormal rate reads as zero); the ceiling
        // keeps the phases finite for the few samples such a voice lives.
        voice.phaseIncrement[k] = juce::jmin (static_cast<double> (frequency) / sampleRate, maximumPhaseIncrement);
    }

    const auto p = juce::jlimit (-1.0f, 1.0f, voice.pan);
    const auto angle = (p + 1.0f) * 0.25f * 3.1415927f;
    voice.gainLeft = std::cos (angle);
    voice.gainRight = std::sin (angle);
}

// The strike-noise term of a voice `samplesAhead` samples after its current one. Draws must come in
// the order the per-sample engine makes them: sample by sample, voices in index order.
float TollvaneProcessor::drawStrikeNoise (const BellVoice& voice, int samplesAhead)
{
    const auto envelope = static_cast<float> (voice.strikeSamplesLeft - samplesAhead)
                        / static_cast<float> (voice.strikeSamplesTotal);
    const auto noise = random.nextFloat() * 2.0f - 1.0f;
    const auto term = (((noise - previousStrikeNoise) * 0.35f) * envelope) * voice.velocity;
    previousStrikeNoise = noise;
    return term;
}

// Renders numSamples (at most renderChunkSize) samples of one voice from block-relative startSample,
// adding its output to left and right. strikeNoise holds the voice's strike terms for the samples
// its strike still covers. Sample for sample this is the per-sample evaluation: phase advance, sine,
// decay, strike, gain and pan in that order and precision; only the sines are computed together.
void TollvaneProcessor::renderVoiceSamples (BellVoice& voice, int startSample, int numSamples,
                                            const float* strikeNoise, float* left, float* right)
{
    // The end-of-voice test falls on this run's first sample when that sample is a multiple of 1024.
    // The voice then contributes that one sample and stops.
    const auto strikeLeftAfterFirst = voice.strikeSamplesLeft > 0 ? voice.strikeSamplesLeft - 1 : 0;
    const auto endsAfterFirst = (startSample & 1023) == 0
                                && voice.amplitude[0] * voice.decayFactor[0] < 1.0e-5f
                                && strikeLeftAfterFirst == 0;
    const auto count = endsAfterFirst ? 1 : numSamples;
    const auto paddedCount = (count + 3) & ~3;

    alignas (32) double phases[4][renderChunkSize];
    alignas (32) float sines[4][renderChunkSize];

    // Four independent phase chains, advanced side by side so their additions overlap.
    auto p0 = voice.phase[0], p1 = voice.phase[1], p2 = voice.phase[2], p3 = voice.phase[3];
    const auto i0 = voice.phaseIncrement[0], i1 = voice.phaseIncrement[1];
    const auto i2 = voice.phaseIncrement[2], i3 = voice.phaseIncrement[3];

    for (int i = 0; i < count; ++i)
    {
        p0 += i0;
        p1 += i1;
        p2 += i2;
        p3 += i3;

        if (p0 > 1.0)
            p0 -= 1.0;

        if (p1 > 1.0)
            p1 -= 1.0;

        if (p2 > 1.0)
            p2 -= 1.0;

        if (p3 > 1.0)
            p3 -= 1.0;

        phases[0][i] = p0;
        phases[1][i] = p1;
        phases[2][i] = p2;
        phases[3][i] = p3;
    }

    voice.phase = { p0, p1, p2, p3 };

    for (size_t k = 0; k < 4; ++k)
    {
        for (int i = count; i < paddedCount; ++i)
            phases[k][i] = 0.0;

        PartialSines::compute (phases[k], sines[k], paddedCount);
    }

    auto a0 = voice.amplitude[0], a1 = voice.amplitude[1], a2 = voice.amplitude[2], a3 = voice.amplitude[3];
    const auto d0 = voice.decayFactor[0], d1 = voice.decayFactor[1], d2 = voice.decayFactor[2], d3 = voice.decayFactor[3];

    for (int i = 0; i < count; ++i)
    {
        auto x = 0.0f;
        x += sines[0][i] * a0;
        x += sines[1][i] * a1;
        x += sines[2][i] * a2;
        x += sines[3][i] * a3;
        a0 *= d0;
        a1 *= d1;
        a2 *= d2;
        a3 *= d3;

        if (voice.strikeSamplesLeft > 0)
        {
            x += strikeNoise[i];
            --voice.strikeSamplesLeft;
        }

        const auto v = x * 0.25f;
        left[i] += v * voice.gainLeft;
        right[i] += v * voice.gainRight;
    }

    voice.amplitude = { a0, a1, a2, a3 };

    if (endsAfterFirst)
        voice.active = false;
}

// Adds numSamples (at most renderChunkSize) samples of every sounding voice, in voice order, to
// left and right.
void TollvaneProcessor::renderVoices (int startSample, int numSamples, float* left, float* right)
{
    alignas (32) float strikeNoise[numVoices][renderChunkSize];

    for (int i = 0; i < numSamples; ++i)
        for (size_t v = 0; v < numVoices; ++v)
            if (voices[v].active && i < voices[v].strikeSamplesLeft)
                strikeNoise[v][i] = drawStrikeNoise (voices[v], i);

    for (size_t v = 0; v < numVoices; ++v)
        if (voices[v].active)
            renderVoiceSamples (voices[v], startSample, numSamples, strikeNoise[v], left, right);
}

void TollvaneProcessor::silenceAllVoices()
{
    for (auto& voice : voices)
        voice.active = false;
}
