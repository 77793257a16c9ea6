/*
 * Builds the plug-in's window. The constructor creates and binds the controls, resized places them
 * in a header row and four knob columns, and paint draws the background, title band, scanlines and
 * corner marks behind them. The look-and-feel is set before any control is added, so every child
 * draws with it. The parameter attachments are made only after their controls exist, so each
 * control shows its parameter's value from the start.
 */
#include "editor/TollvaneEditor.h"

#include "processor/ParameterIDs.h"
#include "processor/TollvaneProcessor.h"


namespace
{
// Every piece of text in the editor uses the platform's default monospaced face; only the height
// and style change.
juce::Font monospaced (float height, int styleFlags)
{
    return juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), height, styleFlags));
}

// This is the accent hue at a given alpha. For example, 0x45 is about 27 % opacity and 0x8c about
// 55 %.
juce::Colour accentWithAlpha (juce::uint8 alpha)
{
    return juce::Colour (TollvaneLookAndFeel::accentColour).withAlpha (alpha);
}

// The caption takes the top rows of the column and the knob everything below it.
void placeLabelAbove (juce::Slider& knob, juce::Label& caption, juce::Rectangle<int>& column)
{
    caption.setBounds (column.removeFromTop (14));
    knob.setBounds (column);
}
} // namespace

TollvaneEditor::TollvaneEditor (TollvaneProcessor& p)
    : AudioProcessorEditor (p), processorRef (p)
{
    setLookAndFeel (&editorLookAndFeel);

    // Lays the controls out before they are configured and shown.
    setSize (500, 240);

    // Item IDs run from 1 to 12 because a ComboBox treats ID 0 as no selection. The attachment
    // selects items by position, so this order has to match the parameter's choices.
    rootBox.addItemList ({ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 1);
    addAndMakeVisible (rootBox);

    rootLabel.setText ("ROOT", juce::dontSendNotification);
    rootLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (rootLabel);

    scaleBox.addItemList ({ "PENTA-MAJ", "PENTA-MIN", "HIRAJOSHI", "WHOLE-TONE" }, 1);
    addAndMakeVisible (scaleBox);

    scaleLabel.setText ("SCALE", juce::dontSendNotification);
    scaleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (scaleLabel);

    quantizeButton.setButtonText ("QUANT");
    addAndMakeVisible (quantizeButton);

    // Shared setup for the four knobs. Each drags as a rotary in either direction, has an editable
    // 60 x 14 value box under the dial, and gets a centred caption.
    const auto setupKnob = [this] (juce::Slider& knob, juce::Label& caption, const juce::String& text)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 14);
        addAndMakeVisible (knob);

        caption.setText (text, juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (caption);
    };

    setupKnob (brightnessSlider, brightnessLabel, "BRIGHT");
    setupKnob (decaySlider, decayLabel, "DECAY");
    setupKnob (reverbSlider, reverbLabel, "REVERB");
    setupKnob (widthSlider, widthLabel, "WIDTH");

    decaySlider.setTextValueSuffix ("s");

    // Created last: each attachment sets its control from the parameter's current value.
    auto& state = processorRef.parameters;
    rootAttachment       = std::make_unique<ComboBoxAttachment> (state, ParameterIDs::rootNote, rootBox);
    scaleAttachment      = std::make_unique<ComboBoxAttachment> (state, ParameterIDs::scale, scaleBox);
    quantizeAttachment   = std::make_unique<ButtonAttachment> (state, ParameterIDs::pentatonicQuantize, quantizeButton);
    brightnessAttachment = std::make_unique<SliderAttachment> (state, ParameterIDs::brightness, brightnessSlider);
    decayAttachment      = std::make_unique<SliderAttachment> (state, ParameterIDs::decay, decaySlider);
    reverbAttachment     = std::make_unique<SliderAttachment> (state, ParameterIDs::reverb, reverbSlider);
    widthAttachment      = std::make_unique<SliderAttachment> (state, ParameterIDs::panWidth, widthSlider);
}

TollvaneEditor::~TollvaneEditor()
{
    // Detach while the look-and-feel still exists; the members then go in reverse order.
    setLookAndFeel (nullptr);
}

void TollvaneEditor::paint (juce::Graphics& g)
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto w = (float) W;
    const auto h = (float) H;

    const auto titleFont = monospaced (16.0f, juce::Font::bold);
    const auto smallFont = monospaced (8.0f, juce::Font::plain);

    g.fillAll (juce::Colour (TollvaneLookAndFeel::voidColour));

    // The header band is 36 px high. The accent line drawn at y 36 closes it, which is why resized
    // keeps the top 38 px clear.
    g.setColour (juce::Colour (0xee000005u));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, 36.0f));

    g.setColour (accentWithAlpha (0x45));
    g.drawHorizontalLine (36, 0.0f, w);

    // A faint pass under the opaque one thickens the title.
    g.setFont (titleFont);
    const juce::Rectangle<float> titleArea (0.0f, 8.0f, w, 22.0f);
    g.setColour (accentWithAlpha (0x33));
    g.drawText ("QUENMARL://TOLLVANE", titleArea, juce::Justification::centred, true);
    g.setColour (juce::Colour (TollvaneLookAndFeel::accentColour));
    g.drawText ("QUENMARL://TOLLVANE", titleArea, juce::Justification::centred, true);

    g.setFont (smallFont);
    g.setColour (accentWithAlpha (0x66));
    g.drawText ("WIND TOLLVANES // PENTATONIC BELL SYNTHESIS", juce::Rectangle<float> (10.0f, 4.0f, 320.0f, 12.0f),
                juce::Justification::centredLeft, true);
    g.drawText ("v1.0.0", juce::Rectangle<float> ((float) (W - 60), 4.0f, 50.0f, 12.0f),
                juce::Justification::centredRight, true);

    // Scanlines: a 1 px row of black at about 5 % opacity on every third row (rows 0, 3, 6 and so
    // on up to H - 1). They are drawn over the header as well.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0d));
    for (auto y = 0; y < H; y += 3)
        g.fillRect (0, y, W, 1);

    g.setColour (accentWithAlpha (0x59));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 1.0f);

    // Two 10 px strokes meet at each corner to form four L-shaped brackets. The strokes on x = w
    // and y = h lie half outside the component, and that half is clipped.
    g.setColour (accentWithAlpha (0x8c));
    const juce::Line<float> cornerStrokes[] = {
        { 0.0f, 0.0f, 10.0f, 0.0f },      { 0.0f, 0.0f, 0.0f, 10.0f },
        { w - 10.0f, 0.0f, w, 0.0f },     { w, 0.0f, w, 10.0f },
        { 0.0f, h, 10.0f, h },            { 0.0f, h - 10.0f, 0.0f, h },
        { w - 10.0f, h, w, h },           { w, h - 10.0f, w, h },
    };
    for (const auto& stroke : cornerStrokes)
        g.drawLine (stroke, 1.5f);

    // The footer caption sits in the bottom 14 px, inside the 16 px strip that resized leaves
    // free.
    g.setFont (smallFont);
    g.setColour (accentWithAlpha (0x40));
    g.drawText ("INHARMONIC BELL PARTIALS // EXPO DECAY // STEREO REVERB",
                juce::Rectangle<float> (10.0f, (float) (H - 14), (float) (W - 20), 12.0f),
                juce::Justification::centred, true);
}

void TollvaneEditor::resized()
{
    // At the fixed 500 x 240 size, dropping 38 px of header and 16 px of footer leaves a strip.
    // Trimming 12 px at the sides and 4 px above and below then leaves a 476 x 178 area starting
    // at (12, 42).
    auto area = getLocalBounds();
    area.removeFromTop (38);
    area.removeFromBottom (16);
    area = area.reduced (12, 4);

    // The control row is 36 px high. It holds the root group (130 px, of which the label takes
    // 38), an 8 px gap, the scale group (180 px), another 8 px gap, and the remaining 150 px for
    // the toggle.
    auto row = area.removeFromTop (36);

    auto rootGroup = row.removeFromLeft (130);
    rootLabel.setBounds (rootGroup.removeFromLeft (38).reduced (0, 8));
    rootBox.setBounds (rootGroup.reduced (2, 6));

    row.removeFromLeft (8);

    auto scaleGroup = row.removeFromLeft (180);
    scaleLabel.setBounds (scaleGroup.removeFromLeft (42).reduced (0, 8));
    scaleBox.setBounds (scaleGroup.reduced (2, 6));

    row.removeFromLeft (8);
    quantizeButton.setBounds (row.reduced (2, 6));

    // The 136 px left below the row is split into quarters of 119 px. Any remainder from the
    // integer division goes to the width column, which takes whatever is left.
    area.removeFromTop (6);

    const auto columnWidth = area.getWidth() / 4;
    auto brightnessColumn = area.removeFromLeft (columnWidth);
    auto decayColumn = area.removeFromLeft (columnWidth);
    auto reverbColumn = area.removeFromLeft (columnWidth);

    placeLabelAbove (brightnessSlider, brightnessLabel, brightnessColumn);
    placeLabelAbove (decaySlider, decayLabel, decayColumn);
    placeLabelAbove (reverbSlider, reverbLabel, reverbColumn);
    placeLabelAbove (widthSlider, widthLabel, area);
}
