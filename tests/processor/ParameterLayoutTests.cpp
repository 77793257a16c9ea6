/*
 * Checks the processor's seven host parameters against fixed tables: their order, IDs, names, JUCE
 * classes, defaults, float ranges, choice lists, step counts, and how typed text and normalised
 * values become shown text and raw values. parameterRows is in host order, so the tests use the
 * same index for that table and for the processor's parameter list. Each test builds its own
 * TollvaneProcessor, so values set in one test never carry into another.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

using namespace TestHelpers;

namespace
{
// The JUCE class a row expects. The first test checks it with dynamic_cast against
// AudioParameterBool, AudioParameterChoice and AudioParameterFloat, and exactly one of the three
// casts must succeed.
enum class Kind
{
    boolean,
    choice,
    floating
};

struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    const char* defaultText;
    // This value is compared exactly with raw(), so it must be the float after snapping to the
    // interval, not the decimal literal. Pan Width's 0.70000005f is an example.
    float defaultRaw;
};

// Host order; the default raw value of Pan Width is 0.7 snapped to its interval in float arithmetic.
const std::vector<ParameterRow> parameterRows {
    { "pentatonicQuantize", "Quantize",   Kind::boolean,  "On",        1.0f },
    { "rootNote",           "Root",       Kind::choice,   "C",         0.0f },
    { "scale",              "Scale",      Kind::choice,   "PENTA-MAJ", 0.0f },
    { "brightness",         "Brightness", Kind::floating, "0.600",     0.6f },
    { "decay",              "Decay",      Kind::floating, "4.00",      4.0f },
    { "reverb",             "Reverb",     Kind::floating, "0.550",     0.55f },
    { "panWidth",           "Pan Width",  Kind::floating, "0.700",     0.70000005f },
};

// The index must be below getParameters().size(). The cast expects every parameter to derive from
// RangedAudioParameter, which holds for bool, choice and float parameters.
juce::RangedAudioParameter& parameterAt (TollvaneProcessor& p, int index)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
    jassert (parameter != nullptr);
    return *parameter;
}

// What JUCE's VST3 layer reports as the step count: continuous (0) unless the parameter is discrete.
int vst3StepCount (const juce::RangedAudioParameter& parameter)
{
    // getNumSteps counts values, so a discrete parameter with n values reports n - 1. Quantize's
    // two values give 1, Root's twelve give 11 and Scale's four give 3.
    return parameter.isDiscrete() ? parameter.getNumSteps() - 1 : 0;
}
} // namespace

TEST (ParameterLayout, SevenParametersInHostOrderWithIdsNamesAndVersionHints)
{
    TollvaneProcessor processor;
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of the list.
    ASSERT_EQ (processor.getParameters().size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        const auto& row = parameterRows[static_cast<size_t> (i)];
        SCOPED_TRACE (row.id);
        auto& parameter = parameterAt (processor, i);

        EXPECT_EQ (parameter.getParameterID(), row.id);
        EXPECT_EQ (parameter.getName (1024), row.name);
        EXPECT_EQ (parameter.getVersionHint(), 1);
        EXPECT_EQ (parameter.getParameterIndex(), i);
        // The lookup by ID must return the same object as the lookup by position, so the ID and
        // the host order agree.
        EXPECT_EQ (&parameter, processor.parameters.getParameter (row.id));

        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr, row.kind == Kind::boolean);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr, row.kind == Kind::choice);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (&parameter) != nullptr, row.kind == Kind::floating);

        EXPECT_TRUE (parameter.getLabel().isEmpty());
        EXPECT_EQ (parameter.getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (parameter.isAutomatable());
        EXPECT_FALSE (parameter.isMetaParameter());
        EXPECT_FALSE (parameter.isOrientationInverted());
    }
}

TEST (ParameterLayout, NewProcessorShowsTheDefaultsAsTextAndRawValues)
{
    TollvaneProcessor processor;

    for (int i = 0; i < 7; ++i)
    {
        const auto& row = parameterRows[static_cast<size_t> (i)];
        SCOPED_TRACE (row.id);

        // The shown precision follows each range's interval: reverb at 0.001 shows 0.550, while
        // decay at 0.01 shows 4.00.
        EXPECT_EQ (parameterAt (processor, i).getCurrentValueAsText(), row.defaultText);
        EXPECT_EQ (raw (processor, row.id), row.defaultRaw);
    }

    // Decay's normalised default on its linear 1 to 8 range is (4 - 1) / (8 - 1) = 3/7.
    EXPECT_FLOAT_EQ (param (processor, ParameterIDs::decay).getDefaultValue(), 3.0f / 7.0f);
}

TEST (ParameterLayout, FloatRangesAreLinearWithTheirIntervals)
{
    struct RangeRow
    {
        const char* id;
        float start, end, interval;
    };

    const RangeRow rows[] {
        { "brightness", 0.0f, 1.0f, 0.001f },
        { "decay",      1.0f, 8.0f, 0.01f },
        { "reverb",     0.0f, 1.0f, 0.001f },
        { "panWidth",   0.0f, 1.0f, 0.001f },
    };

    TollvaneProcessor processor;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto& range = param (processor, row.id).getNormalisableRange();

        // Compared exactly, so each bound and interval must be exactly these float literals. A
        // skew of 1 without symmetric skew means a straight linear mapping.
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
    }
}

TEST (ParameterLayout, ChoiceListsKeepTheEditorsOrder)
{
    TollvaneProcessor processor;

    auto* root = dynamic_cast<juce::AudioParameterChoice*> (&param (processor, ParameterIDs::rootNote));
    auto* scale = dynamic_cast<juce::AudioParameterChoice*> (&param (processor, ParameterIDs::scale));
    ASSERT_NE (root, nullptr);
    ASSERT_NE (scale, nullptr);

    // Order matters because a choice's raw value is its index in this list. This is why F# is 6
    // and B is 11 in the normalised-value test.
    EXPECT_EQ (root->choices, (juce::StringArray { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }));
    EXPECT_EQ (scale->choices, (juce::StringArray { "PENTA-MAJ", "PENTA-MIN", "HIRAJOSHI", "WHOLE-TONE" }));
}

TEST (ParameterLayout, HostSeesOneStepForQuantizeElevenForRootThreeForScaleAndContinuousFloats)
{
    TollvaneProcessor processor;
    // One entry per row of parameterRows, in host order.
    const int expectedSteps[] { 1, 11, 3, 0, 0, 0, 0 };

    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (parameterRows[static_cast<size_t> (i)].id);
        EXPECT_EQ (vst3StepCount (parameterAt (processor, i)), expectedSteps[i]);
    }
}

TEST (ParameterLayout, TextFromTheHostIsReadAsJuceReadsIt)
{
    struct TextRow
    {
        const char* id;
        const char* typed;
        const char* shown;
    };

    // For the bool, any nonzero number and words such as yes, true and on give On. A choice's text
    // must match exactly, including case, or it falls back to index 0. Floats are read from their
    // leading number, then clamped and snapped, so text with no digits reads as 0 and shows as the
    // range start.
    const TextRow rows[] {
        { "pentatonicQuantize", "YES",       "On" },
        { "pentatonicQuantize", "True",      "On" },
        { "pentatonicQuantize", "on",        "On" },
        { "pentatonicQuantize", "2",         "On" },
        { "pentatonicQuantize", "-1",        "On" },
        { "pentatonicQuantize", "No",        "Off" },
        { "pentatonicQuantize", "OFF",       "Off" },
        { "pentatonicQuantize", "0",         "Off" },
        { "pentatonicQuantize", "abc",       "Off" },
        { "rootNote",           "C#",        "C#" },
        { "rootNote",           "B",         "B" },
        { "rootNote",           "c#",        "C" },
        { "rootNote",           "Db",        "C" },
        { "scale",              "HIRAJOSHI", "HIRAJOSHI" },
        { "scale",              "hirajoshi", "PENTA-MAJ" },
        { "scale",              "WHOLE-TONE", "WHOLE-TONE" },
        { "decay",              "4.567",     "4.57" },
        { "decay",              "12",        "8.00" },
        { "decay",              "0.5",       "1.00" },
        { "decay",              "seconds",   "1.00" },
        { "decay",              " 7.5 s",    "7.50" },
        { "brightness",         "-1",        "0.000" },
        { "brightness",         "0.1234",    "0.123" },
        { "brightness",         "1.5",       "1.000" },
        { "reverb",             "0.25",      "0.250" },
        { "panWidth",           "wide",      "0.000" },
    };

    TollvaneProcessor processor;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " <- \"" + row.typed + "\"");
        const auto& parameter = param (processor, row.id);
        // The round trip through the normalised value checks both the parsing and the display with
        // its decimals.
        EXPECT_EQ (parameter.getText (parameter.getValueForText (row.typed), 1024), row.shown);
    }
}

TEST (ParameterLayout, NormalisedValuesShowAsTextAndMapToRawValues)
{
    struct ValueRow
    {
        const char* id;
        float normalised;
        const char* shown;
        float raw;
    };

    // Choices snap to the nearest index. Scale 0.2 * 3 = 0.6 rounds to 1 and 0.16 * 3 = 0.48
    // rounds to 0, while root 0.5 * 11 = 5.5 rounds to 6. Floats snap to their interval: reverb's
    // 0.0006 becomes 0.001, pan width's 0.0004 becomes 0, and decay 0.5 gives 1 + 0.5 * 7 = 4.5.
    const ValueRow rows[] {
        { "pentatonicQuantize", 0.5f,     "On",         1.0f },
        { "pentatonicQuantize", 0.4999f,  "Off",        0.0f },
        { "rootNote",           0.5f,     "F#",         6.0f },
        { "rootNote",           1.0f,     "B",          11.0f },
        { "scale",              0.2f,     "PENTA-MIN",  1.0f },
        { "scale",              0.16f,    "PENTA-MAJ",  0.0f },
        { "brightness",         0.5f,     "0.500",      0.5f },
        { "brightness",         0.1234f,  "0.123",      0.123f },
        { "decay",              0.5f,     "4.50",       4.5f },
        { "decay",              1.0f,     "8.00",       8.0f },
        { "reverb",             0.0006f,  "0.001",      0.001f },
        { "panWidth",           0.0004f,  "0.000",      0.0f },
    };

    TollvaneProcessor processor;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " at " + juce::String (row.normalised));
        auto& parameter = param (processor, row.id);

        EXPECT_EQ (parameter.getText (row.normalised, 1024), row.shown);

        // This changes the processor's state, so raw is read right after it. The tolerance absorbs
        // float rounding of values such as 0.123.
        parameter.setValueNotifyingHost (row.normalised);
        EXPECT_NEAR (raw (processor, row.id), row.raw, 1.0e-6f);
    }
}
