#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/TollvaneLookAndFeel.h"

class TollvaneProcessor;
struct TollvaneEditorTestAccess;

// The plug-in's fixed 500 x 240 editor: two combo boxes, a toggle and four knobs, each bound to one
// parameter of the processor's parameter state.
class TollvaneEditor final : public juce::AudioProcessorEditor
{
public:
    explicit TollvaneEditor (TollvaneProcessor& p);
    ~TollvaneEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend struct TollvaneEditorTestAccess;

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    TollvaneProcessor& processorRef;

    // Declared before the controls so that it outlives them.
    TollvaneLookAndFeel editorLookAndFeel;

    juce::ComboBox rootBox;
    juce::ComboBox scaleBox;
    juce::Label rootLabel;
    juce::Label scaleLabel;
    juce::ToggleButton quantizeButton;

    juce::Slider brightnessSlider;
    juce::Slider decaySlider;
    juce::Slider reverbSlider;
    juce::Slider widthSlider;
    juce::Label brightnessLabel;
    juce::Label decayLabel;
    juce::Label reverbLabel;
    juce::Label widthLabel;

    // Declared after the controls so that each goes before the control it is bound to.
    std::unique_ptr<ComboBoxAttachment> rootAttachment;
    std::unique_ptr<ComboBoxAttachment> scaleAttachment;
    std::unique_ptr<ButtonAttachment> quantizeAttachment;
    std::unique_ptr<SliderAttachment> brightnessAttachment;
    std::unique_ptr<SliderAttachment> decayAttachment;
    std::unique_ptr<SliderAttachment> reverbAttachment;
    std::unique_ptr<SliderAttachment> widthAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TollvaneEditor)
};
