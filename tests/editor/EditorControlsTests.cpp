/*
 * Tests that the editor's combo boxes, quantize toggle and four rotary knobs start from the
 * parameter defaults, are stacked and styled as expected, and stay in step with the processor's
 * parameters in both directions. Each test runs on the EditorOnProcessor fixture, whose controls
 * accessor reaches the editor's components and whose helpers read and set the parameters. The
 * knobs table drives the per-knob loops through member-function pointers. The helpers in the
 * anonymous namespace imitate a user typing into a value box or double-clicking a knob, and a
 * parameterised suite checks where typed text, readable or not, leaves each parameter.
 */
#include "EditorTestSupport.h"

#include <cmath>
#include <string>
#include <thread>

namespace
{
using SliderAccessor = juce::Slider& (TollvaneEditorTestAccess::*) () const;

// One row per rotary knob: slider is called as (controls.*knob.slider)() to reach the knob, and
// parameterID names the parameter the tests expect it to drive.
struct Knob
{
    const char* name;
    SliderAccessor slider;
    const char* parameterID;
    double defaultValue;
    const char* defaultText;
    // A value inside the range but away from the default, so that a move to it or from it can be
    // seen.
    double otherValue;
};

// The float parameters' defaults as their parameter state holds them (Pan Width snaps one float step up).
const Knob knobs[] = {
    { "brightness", &TollvaneEditorTestAccess::brightnessSlider, ParameterIDs::brightness, 0.6, "0.600", 0.25 },
    { "decay", &TollvaneEditorTestAccess::decaySlider, ParameterIDs::decay, 4.0, "4.00s", 7.25 },
    { "reverb", &TollvaneEditorTestAccess::reverbSlider, ParameterIDs::reverb, 0.55, "0.550", 0.1 },
    { "width", &TollvaneEditorTestAccess::widthSlider, ParameterIDs::panWidth, 0.7, "0.700", 0.9 },
};

// Returns the item texts in index order, so comparing them with a StringArray checks both the
// entries and their order.
juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;

    for (auto i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    return texts;
}

// Returns the first Label among the slider's children, which the tests treat as its value box, or
// nullptr when there is none.
juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

// Types into a knob's value box as a user does: open the box's editor, enter the text, leave the box.
void typeIntoValueBox (juce::Slider& slider, const juce::String& text)
{
    auto* box = valueBoxOf (slider);
    // ASSERT_NE in a void helper returns only from this helper; the calling test carries on and
    // fails at its own later checks.
    ASSERT_NE (box, nullptr);

    box->showEditor();
    auto* textEditor = box->getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);

    // Selecting everything first makes the typed text replace the shown value instead of being
    // inserted into it.
    textEditor->selectAll();
    textEditor->insertTextAtCaret (text);
    // Passing false keeps the editor's contents, so the text is applied just as when a user leaves
    // the box.
    box->hideEditor (false);
}

// Builds a two-click mouse event at the slider's centre, with the slider as both the event and the
// originating component. It then hands the event straight to the slider's double-click handler
// instead of sending input through the desktop.
void doubleClick (juce::Slider& slider)
{
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                  juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation,
                                  juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY,
                                  &slider, &slider, now, centre, now, 2, false);
    slider.mouseDoubleClick (event);
}
} // namespace

using NewEditor = EditorOnProcessor;
using EditorAttachments = EditorOnProcessor;

TEST_F (NewEditor, ShowsTheDefaultParameterValues)
{
    EXPECT_EQ (itemTexts (controls.rootBox()),
               juce::StringArray ({ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }));
    EXPECT_EQ (itemTexts (controls.scaleBox()),
               juce::StringArray ({ "PENTA-MAJ", "PENTA-MIN", "HIRAJOSHI", "WHOLE-TONE" }));

    // Item IDs run one above the index because JUCE reserves ID 0 for no selection. C at index 0
    // has ID 1, which is why a root value of 9 later selects ID 10.
    for (auto i = 0; i < controls.rootBox().getNumItems(); ++i)
        EXPECT_EQ (controls.rootBox().getItemId (i), i + 1);

    for (auto i = 0; i < controls.scaleBox().getNumItems(); ++i)
        EXPECT_EQ (controls.scaleBox().getItemId (i), i + 1);

    EXPECT_EQ (controls.rootBox().getText(), "C");
    EXPECT_EQ (controls.scaleBox().getText(), "PENTA-MAJ");
    EXPECT_TRUE (controls.quantizeButton().getToggleState());
    EXPECT_EQ (controls.quantizeButton().getButtonText(), "QUANT");

    for (const auto& knob : knobs)
    {
        SCOPED_TRACE (knob.name);
        auto& slider = (controls.*knob.slider)();
        // The slider holds a double and the parameter a float, so values are compared within 1e-6
        // rather than exactly.
        EXPECT_NEAR (slider.getValue(), knob.defaultValue, 1.0e-6);

        auto* valueBox = valueBoxOf (slider);
        ASSERT_NE (valueBox, nullptr);
        EXPECT_EQ (valueBox->getText(), knob.defaultText);
    }
}

TEST_F (NewEditor, IsAFixedSizeEditorWithItsOwnLookAndFeel)
{
    EXPECT_EQ (editor->getWidth(), 500);
    EXPECT_EQ (editor->getHeight(), 240);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_NE (dynamic_cast<TollvaneLookAndFeel*> (&editor->getLookAndFeel()), nullptr);
}

TEST_F (NewEditor, StacksItsThirteenControlsInOrderAndConfiguresThem)
{
    const char* expectedOrder[] = { "rootBox", "rootLabel", "scaleBox", "scaleLabel", "quantizeButton",
                                    "brightnessSlider", "brightnessLabel", "decaySlider", "decayLabel",
                                    "reverbSlider", "reverbLabel", "widthSlider", "widthLabel" };

    // ASSERT rather than EXPECT, so that the loop below never indexes past the thirteen names when
    // the child count differs.
    ASSERT_EQ (editor->getNumChildComponents(), (int) std::size (expectedOrder));

    for (auto i = 0; i < editor->getNumChildComponents(); ++i)
    {
        SCOPED_TRACE (expectedOrder[i]);
        auto& control = controls.control (expectedOrder[i]);
        EXPECT_EQ (editor->getChildComponent (i), &control);
        EXPECT_TRUE (control.isVisible());
        EXPECT_EQ (&control.getLookAndFeel(), &editor->getLookAndFeel());
    }

    const std::tuple<juce::Label*, const char*, juce::Justification> captions[] = {
        { &controls.rootLabel(), "ROOT", juce::Justification::centredLeft },
        { &controls.scaleLabel(), "SCALE", juce::Justification::centredLeft },
        { &controls.brightnessLabel(), "BRIGHT", juce::Justification::centred },
        { &controls.decayLabel(), "DECAY", juce::Justification::centred },
        { &controls.reverbLabel(), "REVERB", juce::Justification::centred },
        { &controls.widthLabel(), "WIDTH", juce::Justification::centred },
    };

    for (const auto& [label, text, justification] : captions)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (label->getText(), text);
        EXPECT_EQ (label->getJustificationType(), justification);
    }

    for (const auto& knob : knobs)
    {
        SCOPED_TRACE (knob.name);
        auto& slider = (controls.*knob.slider)();
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextBoxWidth(), 60);
        EXPECT_EQ (slider.getTextBoxHeight(), 14);
        EXPECT_EQ (slider.getTextValueSuffix(), juce::String (knob.parameterID) == ParameterIDs::decay ? "s" : "");

        // JUCE's default travel: 1.2 pi to 2.8 pi clockwise from twelve o'clock, stopping at the ends.
        const auto rotary = slider.getRotaryParameters();
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.7699115f);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.7964592f);
        EXPECT_TRUE (rotary.stopAtEnd);
    }
}

TEST_F (EditorAttachments, ChoosingAnItemSetsTheChoiceParameter)
{
    controls.scaleBox().setSelectedItemIndex (2);
    controls.rootBox().setSelectedItemIndex (11);
    // These combo box changes are sent asynchronously, so pending messages must run before the
    // parameters change. Index 2 becomes scale 2, and index 11 becomes root 11.
    deliverPendingMessages();

    EXPECT_EQ (rawValue (ParameterIDs::scale), 2.0f);
    EXPECT_EQ (parameter (ParameterIDs::scale).getCurrentValueAsText(), "HIRAJOSHI");
    EXPECT_EQ (rawValue (ParameterIDs::rootNote), 11.0f);
}

TEST_F (EditorAttachments, ClickingTheToggleSwitchesQuantizeBothWays)
{
    // triggerClick posts the click as a message, so each click is followed by message delivery.
    // The toggle starts on, so the first click turns it off.
    controls.quantizeButton().triggerClick();
    deliverPendingMessages();
    EXPECT_FALSE (controls.quantizeButton().getToggleState());
    EXPECT_EQ (rawValue (ParameterIDs::pentatonicQuantize), 0.0f);

    controls.quantizeButton().triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (controls.quantizeButton().getToggleState());
    EXPECT_EQ (rawValue (ParameterIDs::pentatonicQuantize), 1.0f);
}

TEST_F (EditorAttachments, HostChangesReachTheComboBoxesAndTheToggle)
{
    setFromHost (ParameterIDs::rootNote, 9.0f);
    EXPECT_EQ (controls.rootBox().getSelectedId(), 10);
    EXPECT_EQ (controls.rootBox().getText(), "A");

    setFromHost (ParameterIDs::scale, 3.0f);
    EXPECT_EQ (controls.scaleBox().getText(), "WHOLE-TONE");

    // The toggle shows on from a normalised value of one half upwards.
    const std::pair<float, bool> quantizeCases[] = { { 0.0f, false }, { 0.49f, false }, { 0.5f, true },
                                                     { 0.2f, false }, { 1.0f, true } };

    // The cases run in sequence on one parameter. Starting from the default on, 0 turns the toggle
    // off, 0.49 leaves it off just under the threshold, and then it flips on, off and on again.
    for (const auto& [normalised, shownOn] : quantizeCases)
    {
        SCOPED_TRACE (normalised);
        parameter (ParameterIDs::pentatonicQuantize).setValueNotifyingHost (normalised);
        EXPECT_EQ (controls.quantizeButton().getToggleState(), shownOn);
    }
}

TEST_F (EditorAttachments, KnobsAndParametersFollowEachOther)
{
    for (const auto& knob : knobs)
    {
        SCOPED_TRACE (knob.name);
        auto& slider = (controls.*knob.slider)();

        // Synchronous notification lets the attachment write the parameter without any message
        // delivery. The host then sets the value back to the default, which checks the reverse
        // direction and leaves the knob at its default.
        slider.setValue (knob.otherValue, juce::sendNotificationSync);
        EXPECT_NEAR (rawValue (knob.parameterID), knob.otherValue, 1.0e-6);

        setFromHost (knob.parameterID, (float) knob.defaultValue);
        EXPECT_NEAR (slider.getValue(), knob.defaultValue, 1.0e-6);
    }
}

TEST_F (EditorAttachments, AChangeFromAnotherThreadReachesTheControlsOnTheMessageThread)
{
    // Sets two parameters from a second thread. After the join, delivering pending messages gives
    // any updates queued for the message thread a chance to reach the controls before they are
    // read.
    std::thread automation ([this]
    {
        setFromHost (ParameterIDs::rootNote, 4.0f);
        setFromHost (ParameterIDs::decay, 2.5f);
    });
    automation.join();
    deliverPendingMessages();

    EXPECT_EQ (controls.rootBox().getText(), "E");
    EXPECT_NEAR (controls.decaySlider().getValue(), 2.5, 1.0e-6);
    EXPECT_EQ (valueBoxOf (controls.decaySlider())->getText(), "2.50s");
}

TEST_F (EditorAttachments, DoubleClickReturnsAKnobToItsDefault)
{
    for (const auto& knob : knobs)
    {
        SCOPED_TRACE (knob.name);
        auto& slider = (controls.*knob.slider)();

        setFromHost (knob.parameterID, (float) knob.otherValue);
        // Asserting the moved value first makes the later checks prove a return to the default,
        // not a value that never left it.
        ASSERT_NEAR (rawValue (knob.parameterID), knob.otherValue, 1.0e-6);

        doubleClick (slider);

        EXPECT_NEAR (rawValue (knob.parameterID), knob.defaultValue, 1.0e-6);
        EXPECT_NEAR (slider.getValue(), knob.defaultValue, 1.0e-6);
    }
}

TEST_F (EditorAttachments, AReopenedEditorShowsTheCurrentValues)
{
    setFromHost (ParameterIDs::rootNote, 6.0f);
    setFromHost (ParameterIDs::scale, 1.0f);
    setFromHost (ParameterIDs::pentatonicQuantize, 0.0f);
    setFromHost (ParameterIDs::reverb, 0.125f);

    // Destroying the first editor before opening another means the reopened one can learn the
    // values only from the parameters: root 6 reads F#, and scale 1 reads PENTA-MIN.
    editor.reset();
    auto reopened = openEditor (processor);
    const TollvaneEditorTestAccess reopenedControls (*reopened);

    EXPECT_EQ (reopenedControls.rootBox().getText(), "F#");
    EXPECT_EQ (reopenedControls.scaleBox().getText(), "PENTA-MIN");
    EXPECT_FALSE (reopenedControls.quantizeButton().getToggleState());
    EXPECT_NEAR (reopenedControls.reverbSlider().getValue(), 0.125, 1.0e-6);
}

//==============================================================================
struct TypedText
{
    const char* name;
    SliderAccessor slider;
    const char* parameterID;
    const char* text;
    // The raw parameter value the text should leave; for unreadable or out-of-range text, this is
    // the value it falls back or clamps to.
    double expected;
};

class TypingIntoAValueBox : public EditorOnProcessor,
                            public ::testing::WithParamInterface<TypedText>
{
};

TEST_P (TypingIntoAValueBox, SetsTheParameterWithinItsRange)
{
    const auto& typed = GetParam();
    auto& slider = (controls.*typed.slider)();

    typeIntoValueBox (slider, typed.text);

    const auto value = rawValue (typed.parameterID);
    const auto range = parameter (typed.parameterID).getNormalisableRange();

    // Finiteness and range are checked before the exact value, so a NaN or out-of-range result is
    // reported as such.
    EXPECT_TRUE (std::isfinite (value));
    EXPECT_GE (value, range.start);
    EXPECT_LE (value, range.end);

    EXPECT_NEAR (value, typed.expected, 1.0e-6);
    EXPECT_NEAR (slider.getValue(), typed.expected, 1.0e-6);
}

// Uses each case's name field as the test-name suffix; GoogleTest accepts only letters, digits and
// underscores there, and every name keeps to them.
const auto nameOfCase = [] (const ::testing::TestParamInfo<TypedText>& info) { return std::string (info.param.name); };

// Readable input. The reverb case shows rounding to a 0.001 step, with 0.3337 becoming 0.334, and
// decay takes its value with or without the s suffix.
INSTANTIATE_TEST_SUITE_P (Numbers, TypingIntoAValueBox, ::testing::Values (
    TypedText { "BrightnessQuarter", &TollvaneEditorTestAccess::brightnessSlider, ParameterIDs::brightness, "0.25", 0.25 },
    TypedText { "ReverbRoundedToItsStep", &TollvaneEditorTestAccess::reverbSlider, ParameterIDs::reverb, "0.3337", 0.334 },
    TypedText { "DecayWithSuffix", &TollvaneEditorTestAccess::decaySlider, ParameterIDs::decay, "5.5s", 5.5 },
    TypedText { "DecayWithoutSuffix", &TollvaneEditorTestAccess::decaySlider, ParameterIDs::decay, "5.5", 5.5 },
    TypedText { "WidthOne", &TollvaneEditorTestAccess::widthSlider, ParameterIDs::panWidth, "1", 1.0 }),
    nameOfCase);

// Unreadable input lands where a zero clamped into range would: 0 for brightness, reverb and
// width, and 1 for decay. Out-of-range numbers and infinities clamp to the nearer end, NaN of
// either sign goes to the lower end, and 0.3.4x keeps its leading 0.3.
INSTANTIATE_TEST_SUITE_P (BadInput, TypingIntoAValueBox, ::testing::Values (
    TypedText { "BrightnessLetters", &TollvaneEditorTestAccess::brightnessSlider, ParameterIDs::brightness, "abc", 0.0 },
    TypedText { "DecayLetters", &TollvaneEditorTestAccess::decaySlider, ParameterIDs::decay, "abc", 1.0 },
    TypedText { "DecayEmpty", &TollvaneEditorTestAccess::decaySlider, ParameterIDs::decay, "", 1.0 },
    TypedText { "DecaySuffixAlone", &TollvaneEditorTestAccess::decaySlider, ParameterIDs::decay, "s", 1.0 },
    TypedText { "DecayAboveRange", &TollvaneEditorTestAccess::decaySlider, ParameterIDs::decay, "12", 8.0 },
    TypedText { "DecayNegative", &TollvaneEditorTestAccess::decaySlider, ParameterIDs::decay, "-3s", 1.0 },
    TypedText { "ReverbNegative", &TollvaneEditorTestAccess::reverbSlider, ParameterIDs::reverb, "-5", 0.0 },
    TypedText { "ReverbHuge", &TollvaneEditorTestAccess::reverbSlider, ParameterIDs::reverb, "99999999999999999999999999", 1.0 },
    TypedText { "BrightnessExponent300", &TollvaneEditorTestAccess::brightnessSlider, ParameterIDs::brightness, "1e300", 1.0 },
    TypedText { "WidthNan", &TollvaneEditorTestAccess::widthSlider, ParameterIDs::panWidth, "nan", 0.0 },
    TypedText { "DecayNanWithSuffix", &TollvaneEditorTestAccess::decaySlider, ParameterIDs::decay, "NaNs", 1.0 },
    TypedText { "ReverbNegativeNan", &TollvaneEditorTestAccess::reverbSlider, ParameterIDs::reverb, "-nan", 0.0 },
    TypedText { "WidthInfinity", &TollvaneEditorTestAccess::widthSlider, ParameterIDs::panWidth, "inf", 1.0 },
    TypedText { "WidthNegativeInfinity", &TollvaneEditorTestAccess::widthSlider, ParameterIDs::panWidth, "-inf", 0.0 },
    TypedText { "BrightnessTwoPoints", &TollvaneEditorTestAccess::brightnessSlider, ParameterIDs::brightness, "0.3.4x", 0.3 },
    TypedText { "ReverbWhitespace", &TollvaneEditorTestAccess::reverbSlider, ParameterIDs::reverb, "  \t ", 0.0 }),
    nameOfCase);
