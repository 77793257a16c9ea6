/*
 * Hands tests references to the editor's private controls, either through one accessor per control
 * or by name through control. It keeps only a reference to the editor it was built from, so it
 * must not outlive that editor. EditorOnProcessor builds one from the editor it opens.
 */
#pragma once

#include "editor/TollvaneEditor.h"

#include <stdexcept>
#include <utility>

// Reaches the editor's private controls; the editor befriends this struct for its tests only.
struct TollvaneEditorTestAccess
{
    explicit TollvaneEditorTestAccess (TollvaneEditor& e) : editor (e) {}

    juce::ComboBox& rootBox() const              { return editor.rootBox; }
    juce::ComboBox& scaleBox() const             { return editor.scaleBox; }
    juce::Label& rootLabel() const               { return editor.rootLabel; }
    juce::Label& scaleLabel() const              { return editor.scaleLabel; }
    juce::ToggleButton& quantizeButton() const   { return editor.quantizeButton; }
    juce::Slider& brightnessSlider() const       { return editor.brightnessSlider; }
    juce::Slider& decaySlider() const            { return editor.decaySlider; }
    juce::Slider& reverbSlider() const           { return editor.reverbSlider; }
    juce::Slider& widthSlider() const            { return editor.widthSlider; }
    juce::Label& brightnessLabel() const         { return editor.brightnessLabel; }
    juce::Label& decayLabel() const              { return editor.decayLabel; }
    juce::Label& reverbLabel() const             { return editor.reverbLabel; }
    juce::Label& widthLabel() const              { return editor.widthLabel; }

    // Looks the name up in a fixed table of the thirteen controls, whose names match the editor's
    // member names.
    juce::Component& control (const juce::String& name) const
    {
        const std::pair<const char*, juce::Component*> controls[] = {
            { "rootLabel", &editor.rootLabel },             { "rootBox", &editor.rootBox },
            { "scaleLabel", &editor.scaleLabel },           { "scaleBox", &editor.scaleBox },
            { "quantizeButton", &editor.quantizeButton },
            { "brightnessLabel", &editor.brightnessLabel }, { "brightnessSlider", &editor.brightnessSlider },
            { "decayLabel", &editor.decayLabel },           { "decaySlider", &editor.decaySlider },
            { "reverbLabel", &editor.reverbLabel },         { "reverbSlider", &editor.reverbSlider },
            { "widthLabel", &editor.widthLabel },           { "widthSlider", &editor.widthSlider },
        };

        for (const auto& [controlName, component] : controls)
            if (name == controlName)
                return *component;

        // An unknown or misspelt name throws std::invalid_argument naming it, so the calling test
        // fails instead of acting on a wrong control.
        throw std::invalid_argument (("no control named " + name).toStdString());
    }

    // Being a reference, it cannot be reseated, and every copy of this struct refers to the same
    // editor.
    TollvaneEditor& editor;
};
