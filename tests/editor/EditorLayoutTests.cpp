/*
 * Checks the editor's layout: the exact bounds of all thirteen controls at three editor sizes, one
 * of them too small for the fixed slices, and the order in which the controls receive their
 * bounds. Each size is applied with setSize on the fixture's editor, and the bounds are read back
 * by control name through the controls accessor.
 */
#include "EditorTestSupport.h"

namespace
{
struct Placement
{
    const char* control;
    juce::Rectangle<int> bounds;
};

struct LayoutCase
{
    int width, height;
    std::vector<Placement> placements;
};

// At 500 wide, the knob row spans 476 pixels between 12-pixel margins, giving four columns of 119.
// At 501 it spans 477: 119 each, with 1 left over for the width column. At 200 it spans 176,
// giving four columns of 44.
const LayoutCase layoutCases[] = {
    { 500, 240, {
        { "rootLabel", { 12, 50, 38, 20 } },         { "rootBox", { 52, 48, 88, 24 } },
        { "scaleLabel", { 150, 50, 42, 20 } },       { "scaleBox", { 194, 48, 134, 24 } },
        { "quantizeButton", { 340, 48, 146, 24 } },
        { "brightnessLabel", { 12, 84, 119, 14 } },  { "brightnessSlider", { 12, 98, 119, 122 } },
        { "decayLabel", { 131, 84, 119, 14 } },      { "decaySlider", { 131, 98, 119, 122 } },
        { "reverbLabel", { 250, 84, 119, 14 } },     { "reverbSlider", { 250, 98, 119, 122 } },
        { "widthLabel", { 369, 84, 119, 14 } },      { "widthSlider", { 369, 98, 119, 122 } } } },

    // The last column takes the remainder of the division.
    { 501, 240, {
        { "rootLabel", { 12, 50, 38, 20 } },         { "rootBox", { 52, 48, 88, 24 } },
        { "scaleLabel", { 150, 50, 42, 20 } },       { "scaleBox", { 194, 48, 134, 24 } },
        { "quantizeButton", { 340, 48, 147, 24 } },
        { "brightnessLabel", { 12, 84, 119, 14 } },  { "brightnessSlider", { 12, 98, 119, 122 } },
        { "decayLabel", { 131, 84, 119, 14 } },      { "decaySlider", { 131, 98, 119, 122 } },
        { "reverbLabel", { 250, 84, 119, 14 } },     { "reverbSlider", { 250, 98, 119, 122 } },
        { "widthLabel", { 369, 84, 120, 14 } },      { "widthSlider", { 369, 98, 120, 122 } } } },

    // Too small for the fixed slices: later slices get what is left, never a negative size.
    { 200, 90, {
        { "rootLabel", { 12, 50, 38, 12 } },         { "rootBox", { 52, 48, 88, 16 } },
        { "scaleLabel", { 150, 50, 38, 12 } },       { "scaleBox", { 190, 48, 0, 16 } },
        { "quantizeButton", { 190, 48, 0, 16 } },
        { "brightnessLabel", { 12, 70, 44, 0 } },    { "brightnessSlider", { 12, 70, 44, 0 } },
        { "decayLabel", { 56, 70, 44, 0 } },         { "decaySlider", { 56, 70, 44, 0 } },
        { "reverbLabel", { 100, 70, 44, 0 } },       { "reverbSlider", { 100, 70, 44, 0 } },
        { "widthLabel", { 144, 70, 44, 0 } },        { "widthSlider", { 144, 70, 44, 0 } } } },
};

// Records the order in which the controls receive new bounds.
struct BoundsRecorder final : juce::ComponentListener
{
    // Called once for each setBounds that moves or resizes a control, so each changed control
    // appears once, in the order it was set.
    void componentMovedOrResized (juce::Component& c, bool, bool) override { order.push_back (&c); }
    std::vector<juce::Component*> order;
};
} // namespace

using EditorLayout = EditorOnProcessor;

TEST_F (EditorLayout, PlacesEveryControlByTheSlicingRules)
{
    for (const auto& layout : layoutCases)
    {
        SCOPED_TRACE (juce::String (layout.width) + " x " + juce::String (layout.height));
        // The cases run in turn on one editor, and each setSize lays the controls out again before
        // the bounds are read.
        editor->setSize (layout.width, layout.height);

        for (const auto& placement : layout.placements)
        {
            SCOPED_TRACE (placement.control);
            EXPECT_EQ (controls.control (placement.control).getBounds(), placement.bounds);
        }
    }
}

TEST_F (EditorLayout, SetsEachCaptionBeforeItsKnob)
{
    const char* expectedOrder[] = { "rootLabel", "rootBox", "scaleLabel", "scaleBox", "quantizeButton",
                                    "brightnessLabel", "brightnessSlider", "decayLabel", "decaySlider",
                                    "reverbLabel", "reverbSlider", "widthLabel", "widthSlider" };
    BoundsRecorder recorder;

    // The listeners are added after the fixture's own layout, so only the resize below is
    // recorded.
    for (auto* name : expectedOrder)
        controls.control (name).addComponentListener (&recorder);

    // Every control's bounds change between these two sizes.
    editor->setSize (200, 90);

    // Removed before the local recorder goes out of scope, so no control keeps a pointer to it.
    for (auto* name : expectedOrder)
        controls.control (name).removeComponentListener (&recorder);

    // Thirteen entries mean each control was set exactly once; asserting this first keeps the loop
    // within expectedOrder.
    ASSERT_EQ (recorder.order.size(), std::size (expectedOrder));

    for (size_t i = 0; i < recorder.order.size(); ++i)
        EXPECT_EQ (recorder.order[i], &controls.control (expectedOrder[i])) << "position " << i;
}
