/*
 * Declares a JUCE audio processor that plays bells from a fixed pool of 32 BellVoice objects,
 * holds a juce::dsp::Reverb alongside a juce::Reverb::Parameters value, and publishes its settings
 * through an AudioProcessorValueTreeState built from the static createParameterLayout. The private
 * steps divide the work: allocateVoice hands back a voice from the pool, and startVoice sets it up
 * from a note, velocity and the brightness, decay and pan-width values. renderVoices writes a
 * sample range into separate left and right channel pointers, and renderVoiceSamples renders one
 * voice from a strike-noise buffer that it only reads.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

#include "processor/BellVoice.h"

struct TollvaneProcessorTestAccess;

class TollvaneProcessor final : public juce::AudioProcessor
{
public:
    TollvaneProcessor();
    ~TollvaneProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState parameters;

private:
    // Gives the test helper of that name access to the voice pool and the other private members.
    friend struct TollvaneProcessorTestAccess;

    static constexpr size_t numVoices = 32;

    // Voices are rendered in runs of at most this many samples; it divides 1024, so the end-of-voice
    // test can only fall on a run's first sample.
    static constexpr int renderChunkSize = 64;

    // Returns a reference, so every call yields some voice from the array and there is no empty
    // result to check.
    BellVoice& allocateVoice();
    void startVoice (BellVoice& voice, int noteToPlay, float velocity,
                     float brightness, float decay, float panWidth);
    void updateNoteConstants (BellVoice& voice) const;
    float drawStrikeNoise (const BellVoice& voice, int samplesAhead);
    void renderVoiceSamples (BellVoice& voice, int startSample, int numSamples,
                             const float* strikeNoise, float* left, float* right);
    void renderVoices (int startSample, int numSamples, float* left, float* right);
    void silenceAllVoices();

    std::array<BellVoice, numVoices> voices;
    double sampleRate = 44100.0;
    juce::Random random;
    juce::dsp::Reverb reverbUnit;
    juce::Reverb::Parameters reverbParams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TollvaneProcessor)
};
