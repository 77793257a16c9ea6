#pragma once

#include "processor/TollvaneProcessor.h"

// Reaches the processor's private engine, which the tests drive and inspect directly.
struct TollvaneProcessorTestAccess
{
    static auto& voices (TollvaneProcessor& p) { return p.voices; }
    static double sampleRate (const TollvaneProcessor& p) { return p.sampleRate; }
    static juce::Random& random (TollvaneProcessor& p) { return p.random; }
    static const juce::Reverb::Parameters& reverbParams (const TollvaneProcessor& p) { return p.reverbParams; }
    static juce::Reverb::Parameters reverbUnitParams (const TollvaneProcessor& p) { return p.reverbUnit.getParameters(); }

    static BellVoice& allocateVoice (TollvaneProcessor& p) { return p.allocateVoice(); }

    static void startVoice (TollvaneProcessor& p, BellVoice& voice, int note, float velocity,
                            float brightness, float decay, float panWidth)
    {
        p.startVoice (voice, note, velocity, brightness, decay, panWidth);
    }

    // One sample of one voice, as block processing renders it: the strike draw first, then the voice.
    static void renderVoiceSample (TollvaneProcessor& p, BellVoice& voice, int sampleIndex, float& left, float& right)
    {
        const auto strike = voice.strikeSamplesLeft > 0 ? p.drawStrikeNoise (voice, 0) : 0.0f;
        p.renderVoiceSamples (voice, sampleIndex, 1, &strike, &left, &right);
    }

    // Re-derives the per-note constants after a test has changed a voice's pan, note or detune.
    static void updateNoteConstants (TollvaneProcessor& p, BellVoice& voice) { p.updateNoteConstants (voice); }

    static juce::dsp::Reverb& reverbUnit (TollvaneProcessor& p) { return p.reverbUnit; }

    static void silenceAllVoices (TollvaneProcessor& p) { p.silenceAllVoices(); }
};
