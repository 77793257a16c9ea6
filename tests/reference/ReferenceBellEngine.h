#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

// The bell engine written the straightforward way: every formula evaluated per sample, one C-library
// sine per partial. Tests and benchmarks hold the plug-in's optimised engine against it.
class ReferenceBellEngine
{
public:
    struct Settings
    {
        bool quantize = true;
        int root = 0;
        int scale = 0;
        float brightness = 0.6f;
        float decay = 4.0f;
        float reverb = 0.55f;
        float panWidth = 0.70000005f;
    };

    explicit ReferenceBellEngine (juce::int64 seed);

    void prepare (double newSampleRate);

    // Renders one block as the plug-in does; with the reverb off the buffer holds the dry mix.
    void process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const Settings& settings,
                  bool applyReverb = true);

    int countActiveVoices() const;

    // One note followed on its own in the first voice, started as a note-on starts it (the same draws)
    // but rendered without the end-of-voice test, so that a test can follow it for longer than the
    // engine would let it sound.
    void startHeldNote (int note, float velocity, const Settings& settings);
    void renderHeldNoteSample (float& left, float& right);
    const std::array<double, 4>& heldNotePhases() const { return voices[0].phase; }

    // Counts how the plug-in's vectorised sine kernel compares with the C library on every sine this
    // engine evaluates.
    struct SineAudit
    {
        long long evaluations = 0;
        long long mismatches = 0;
        long long beyondOneUlp = 0;
    };

    void auditSines (SineAudit* audit) { sineAudit = audit; }

private:
    struct Voice
    {
        bool active = false;
        int note = -1;
        float velocity = 1.0f;
        std::array<double, 4> phase {};
        std::array<float, 4> amplitude {};
        std::array<float, 4> decayFactor {};
        std::array<float, 4> detune { 1.0f, 1.0f, 1.0f, 1.0f };
        int strikeSamplesLeft = 0;
        int strikeSamplesTotal = 0;
        float pan = 0.0f;
    };

    Voice& allocate();
    void start (Voice& voice, int note, float velocity, const Settings& settings);
    void render (Voice& voice, int sampleIndex, float& left, float& right);

    std::array<Voice, 32> voices;
    double sampleRate = 44100.0;
    juce::Random random;
    juce::dsp::Reverb reverbUnit;
    SineAudit* sineAudit = nullptr;
};
