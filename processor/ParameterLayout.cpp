#include "processor/ParameterIDs.h"
#include "processor/TollvaneProcessor.h"

#include <cmath>

namespace
{
// JUCE's default reading of a typed value takes "nan" for a number, and no range limit catches it:
// read it like any other text without a number.
juce::AudioParameterFloatAttributes floatAttributes()
{
    return juce::AudioParameterFloatAttributes().withValueFromStringFunction ([] (const juce::String& text)
    {
        const auto value = text.getFloatValue();
        return std::isnan (value) ? 0.0f : value;
    });
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TollvaneProcessor::createParameterLayout()
{
    // The order here is the order in which hosts list the parameters.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    params.push_back (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ParameterIDs::pentatonicQuantize, 1 }, "Quantize", true));

    // The editor's combo boxes list these texts in this order: keep the two in step.
    params.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParameterIDs::rootNote, 1 }, "Root",
        juce::StringArray { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0));

    params.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParameterIDs::scale, 1 }, "Scale",
        juce::StringArray { "PENTA-MAJ", "PENTA-MIN", "HIRAJOSHI", "WHOLE-TONE" }, 0));

    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIDs::brightness, 1 }, "Brightness",
        juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.6f, floatAttributes()));

    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIDs::decay, 1 }, "Decay",
        juce::NormalisableRange<float> (1.0f, 8.0f, 0.01f), 4.0f, floatAttributes()));

    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIDs::reverb, 1 }, "Reverb",
        juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.55f, floatAttributes()));

    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIDs::panWidth, 1 }, "Pan Width",
        juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.7f, floatAttributes()));

    return { params.begin(), params.end() };
}
