#pragma once

#include "TollvaneProcessorTestAccess.h"
#include "processor/ParameterIDs.h"

#include <cmath>
#include <thread>
#include <utility>
#include <vector>

using Access = TollvaneProcessorTestAccess;

namespace TestHelpers
{
inline juce::RangedAudioParameter& param (TollvaneProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

// Sets a parameter from a value in its own range, as a host would after converting it.
inline void setRaw (TollvaneProcessor& p, const char* id, float value)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

inline float raw (TollvaneProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

inline std::vector<float> allRawValues (TollvaneProcessor& p)
{
    std::vector<float> values;

    for (auto* id : { ParameterIDs::pentatonicQuantize, ParameterIDs::rootNote, ParameterIDs::scale,
                      ParameterIDs::brightness, ParameterIDs::decay, ParameterIDs::reverb, ParameterIDs::panWidth })
        values.push_back (raw (p, id));

    return values;
}

// The strike noise keeps its previous value per thread and never resets it: a render that has to
// repeat exactly runs on a thread of its own.
template <typename Fn>
void runOnFreshThread (Fn&& fn)
{
    std::thread thread (std::forward<Fn> (fn));
    thread.join();
}

inline juce::MidiMessage noteOn (int note, int velocity, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity));
}

inline juce::MidiMessage controller (int number, int value = 0, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

inline juce::MidiBuffer midi (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer buffer;

    for (const auto& [message, position] : events)
        buffer.addEvent (message, position);

    return buffer;
}

// Processes one block into a buffer that starts out full of junk, so a missed clear shows.
inline juce::AudioBuffer<float> process (TollvaneProcessor& p, int numChannels, int numSamples,
                                         juce::MidiBuffer events = {})
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, numSamples);

    p.processBlock (buffer, events);
    return buffer;
}

inline int activeVoiceCount (TollvaneProcessor& p)
{
    auto count = 0;

    for (const auto& voice : Access::voices (p))
        count += voice.active ? 1 : 0;

    return count;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

inline float peak (const juce::AudioBuffer<float>& buffer, int channel, int start = 0)
{
    auto result = 0.0f;

    for (int i = start; i < buffer.getNumSamples(); ++i)
        result = std::max (result, std::abs (buffer.getSample (channel, i)));

    return result;
}

// JUCE's reverb glides its gains to new settings over 10 ms; once there, with the reverb parameter at
// 0, its output is exactly twice the clipped mix.
inline int reverbGlideSamples (double sampleRate)
{
    return static_cast<int> (std::ceil (sampleRate * 0.01)) + 1;
}
} // namespace TestHelpers
