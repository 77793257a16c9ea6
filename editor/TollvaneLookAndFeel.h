#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's palette, fonts and control drawing. It carries no data of its own: everything it
// draws follows from the arguments of each call.
class TollvaneLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    static constexpr juce::uint32 accentColour = 0xff00ffee;
    static constexpr juce::uint32 voidColour   = 0xff030008;
    static constexpr juce::uint32 panelColour  = 0xff08020c;

    TollvaneLookAndFeel();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    juce::Font getLabelFont (juce::Label& label) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TollvaneLookAndFeel)
};
