#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/TollvaneLookAndFeel.h"

class TollvaneProcessor;

class TollvaneEditor final : public juce::AudioProcessorEditor
{
public:
    explicit TollvaneEditor (TollvaneProcessor& p);
    ~TollvaneEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    TollvaneProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TollvaneEditor)
};
