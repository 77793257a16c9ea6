#include "processor/TollvaneProcessor.h"

#include "processor/PartialSines.h"

#include <cmath>

namespace
{
constexpr std::array<float, 4> partialRatios { 1.0f, 2.0f, 2.76f, 5.4f };
constexpr std::array<float, 4> partialAmplitudes { 1.0f, 0.55f, 0.35f, 0.18f };
constexpr std::array<float, 4> detuneCents { 2.0f, 12.0f, 12.0f, 12.0f };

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
    voice.strikeSamplesTotal = static_cast<int> (sampleRate * 0.02);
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
        voice.phaseIncrement[k] = static_cast<double> (frequency) / sampleRate;
    }

    const auto p = juce::jlimit (-1.0f, 1.0f, voice.pan);
    const auto angle = (p + 1.0f) * 0.25f * 3.1415927f;
    voice.gainLeft = std::cos (angle);
    voice.gainRight = std::sin (angle);
}

void TollvaneProcessor::renderVoiceSample (BellVoice& voice, int sampleIndex, float& left, float& right)
{
    for (size_t k = 0; k < 4; ++k)
    {
        voice.phase[k] += voice.phaseIncrement[k];

        if (voice.phase[k] > 1.0)
            voice.phase[k] -= 1.0;
    }

    float sines[4];
    PartialSines::compute (voice.phase.data(), sines);

    auto x = 0.0f;

    for (size_t k = 0; k < 4; ++k)
    {
        x += sines[k] * voice.amplitude[k];
        voice.amplitude[k] *= voice.decayFactor[k];
    }

    if (voice.strikeSamplesLeft > 0)
    {
        const auto envelope = static_cast<float> (voice.strikeSamplesLeft) / static_cast<float> (voice.strikeSamplesTotal);
        const auto noise = random.nextFloat() * 2.0f - 1.0f;
        x += (((noise - previousStrikeNoise) * 0.35f) * envelope) * voice.velocity;
        previousStrikeNoise = noise;
        --voice.strikeSamplesLeft;
    }

    const auto v = x * 0.25f;
    left += v * voice.gainLeft;
    right += v * voice.gainRight;

    if ((sampleIndex & 1023) == 0 && voice.amplitude[0] < 1.0e-5f && voice.strikeSamplesLeft == 0)
        voice.active = false;
}

void TollvaneProcessor::silenceAllVoices()
{
    for (auto& voice : voices)
        voice.active = false;
}
