#include "EditorTestSupport.h"
#include "PixelProbes.h"

namespace
{
const juce::Colour voidColour (0xff030008u);
const juce::Colour headerBand (0xee000005u);
const juce::Colour headerRule (0x4500ffeeu);
const juce::Colour scanLine (0x0d000000u);
const juce::Colour frame (0x5900ffeeu);
const juce::Colour bracket (0x8c00ffeeu);

// The editor's own surface, without its controls.
juce::Image paintSurface (TollvaneEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (auto y = 0; y < a.getHeight(); ++y)
        for (auto x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Text in the accent colour: green well above the background's and the same hue.
auto tintedAbove (int minimumGreen)
{
    return [minimumGreen] (juce::Colour c) { return c.getGreen() >= minimumGreen && c.getRed() < 40; };
}

// Over the near-black surface a pixel that a glyph covers fully shows the text colour's alpha as its green.
int brightestGreen (const juce::Image& image, juce::Rectangle<int> area)
{
    auto brightest = 0;

    for (auto y = area.getY(); y < area.getBottom(); ++y)
        for (auto x = area.getX(); x < area.getRight(); ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getGreen());

    return brightest;
}
} // namespace

using EditorSurface = EditorOnProcessor;

TEST_F (EditorSurface, BackgroundBandRuleAndScanLinesLieWhereTheyShould)
{
    const auto image = paintSurface (*editor);
    const auto scanned = [] (juce::Colour c) { return pixels::over (c, scanLine); };
    const auto band = pixels::over (voidColour, headerBand);

    EXPECT_TRUE (pixels::pixelIs (image, 250, 151, voidColour, 0));
    EXPECT_TRUE (pixels::pixelIs (image, 1, 151, voidColour, 0));
    EXPECT_TRUE (pixels::pixelIs (image, 400, 20, band));
    EXPECT_TRUE (pixels::pixelIs (image, 400, 35, band));
    EXPECT_TRUE (pixels::pixelIs (image, 400, 21, scanned (band)));
    EXPECT_NE (image.getPixelAt (400, 21), image.getPixelAt (400, 20));
    EXPECT_TRUE (pixels::pixelIs (image, 250, 36, scanned (pixels::over (voidColour, headerRule))));
    EXPECT_TRUE (pixels::pixelIs (image, 250, 37, voidColour));

    // Every third row, from the top row on, is darkened; the rows between are untouched.
    for (auto y = 37; y < 224; ++y)
    {
        SCOPED_TRACE (y);
        const auto pixel = image.getPixelAt (250, y);

        if (y % 3 == 0)
            EXPECT_LT (pixel.getBlue(), voidColour.getBlue());
        else
            EXPECT_EQ (pixel, voidColour);
    }
}

TEST_F (EditorSurface, FrameRunsInsideTheEdgesWithBracketsAtTheCorners)
{
    const auto image = paintSurface (*editor);
    const auto bandTop = pixels::over (pixels::over (pixels::over (voidColour, headerBand), scanLine), frame);

    EXPECT_TRUE (pixels::pixelIs (image, 0, 121, pixels::over (voidColour, frame)));
    EXPECT_TRUE (pixels::pixelIs (image, 499, 121, pixels::over (voidColour, frame)));
    EXPECT_TRUE (pixels::pixelIs (image, 250, 239, pixels::over (voidColour, frame)));
    EXPECT_TRUE (pixels::pixelIs (image, 400, 0, bandTop));
    EXPECT_TRUE (pixels::pixelIs (image, 1, 121, voidColour, 0));
    EXPECT_TRUE (pixels::pixelIs (image, 498, 121, voidColour, 0));
    EXPECT_TRUE (pixels::pixelIs (image, 250, 238, voidColour, 0));

    // Half of each 1.5-wide stroke lies outside the editor, so an edge row or column gets three
    // quarters of the bracket colour over what lies beneath; 10 pixels along, the arm has ended.
    struct Arm { int x, y, bareX, bareY; };
    const Arm arms[] = {
        { 5, 0, 15, 0 },     { 0, 5, 0, 17 },       // top left
        { 494, 0, 484, 0 },  { 499, 5, 499, 17 },   // top right
        { 5, 239, 15, 239 }, { 0, 235, 0, 220 },    // bottom left
        { 494, 239, 484, 239 }, { 499, 235, 499, 220 } // bottom right
    };

    for (const auto& arm : arms)
    {
        SCOPED_TRACE (juce::String (arm.x) + ", " + juce::String (arm.y));
        const auto beneath = image.getPixelAt (arm.bareX, arm.bareY);
        EXPECT_TRUE (pixels::pixelIs (image, arm.x, arm.y, pixels::over (beneath, bracket, 0.75f), 4));
        EXPECT_GT (image.getPixelAt (arm.x, arm.y).getGreen(), beneath.getGreen() + 40);
    }

    EXPECT_EQ (image.getPixelAt (11, 0), image.getPixelAt (15, 0));
    EXPECT_EQ (image.getPixelAt (0, 11), image.getPixelAt (0, 17));
}

TEST_F (EditorSurface, TextsSitInTheirBoxes)
{
    const auto image = paintSurface (*editor);

    // The title's second pass is opaque accent, centred on the full width.
    const auto title = pixels::boundsOfPixels (image, { 0, 0, 500, 40 }, tintedAbove (230));
    ASSERT_FALSE (title.isEmpty());
    EXPECT_GE (title.getY(), 8);
    EXPECT_LE (title.getBottom(), 30);
    EXPECT_NEAR (title.getCentreX(), 250, 3);
    EXPECT_GT (title.getWidth(), 150);

    // Subtitle and version are left and right aligned in the top rows, at 0x66 alpha.
    const auto subtitle = pixels::boundsOfPixels (image, { 1, 1, 339, 7 }, tintedAbove (50));
    ASSERT_FALSE (subtitle.isEmpty());
    EXPECT_GE (subtitle.getX(), 10);
    EXPECT_LE (subtitle.getX(), 12);

    const auto version = pixels::boundsOfPixels (image, { 400, 1, 98, 7 }, tintedAbove (50));
    ASSERT_FALSE (version.isEmpty());
    EXPECT_LE (version.getRight(), 490);
    EXPECT_GE (version.getRight(), 487);

    // Some strokes of the subtitle's capitals cover whole pixels; the version's thin digits never do.
    EXPECT_NEAR (brightestGreen (image, subtitle), 0x66, 6);

    // The footer, centred in the bottom strip at 0x40 alpha, the faintest text.
    const auto footer = pixels::boundsOfPixels (image, { 2, 224, 496, 14 }, tintedAbove (30));
    ASSERT_FALSE (footer.isEmpty());
    EXPECT_GE (footer.getY(), 226);
    EXPECT_NEAR (footer.getCentreX(), 250, 3);

    EXPECT_NEAR (brightestGreen (image, footer), 0x40, 6);
}

TEST_F (EditorSurface, DoesNotDependOnParametersOrControlStates)
{
    const auto before = paintSurface (*editor);

    setFromHost (ParameterIDs::rootNote, 7.0f);
    setFromHost (ParameterIDs::pentatonicQuantize, 0.0f);
    setFromHost (ParameterIDs::decay, 8.0f);
    controls.widthSlider().setValue (0.0, juce::sendNotificationSync);

    EXPECT_TRUE (sameImages (before, paintSurface (*editor)));
}

TEST_F (EditorSurface, OneMoreRowGetsItsOwnScanLine)
{
    // Row 240 exists only at a height of 241; it is a scan line, and the frame moves down onto it.
    editor->setSize (500, 241);
    const auto tall = paintSurface (*editor);

    EXPECT_TRUE (pixels::pixelIs (tall, 250, 240, pixels::over (pixels::over (voidColour, scanLine), frame)));
    EXPECT_TRUE (pixels::pixelIs (tall, 250, 239, voidColour, 0));
}
