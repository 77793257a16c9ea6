/*
 * Checks TollvaneLookAndFeel by drawing controls into software images and probing their pixels.
 * The colour table and the fonts are read directly. Combo boxes, toggle buttons and rotary knobs
 * are drawn through parameterised fixtures whose cases carry the sizes and the pixel positions to
 * expect. Each fixture fills an image with the void colour and lets the look-and-feel draw one
 * control over it. Expected colours come from pixels::over, which blends a translucent colour over
 * an opaque one, and tolerances absorb the 8-bit rounding at anti-aliased edges.
 */
#include <gtest/gtest.h>

#include "editor/TollvaneLookAndFeel.h"
#include "PixelProbes.h"

#include <cmath>
#include <string>
#include <tuple>

namespace
{
// These are the palette's colours as the look-and-feel publishes them. Images start filled with
// voidColour, and panel is the expected fill of combo bodies, knob discs and toggles that are off.
const juce::Colour accent (TollvaneLookAndFeel::accentColour);
const juce::Colour voidColour (TollvaneLookAndFeel::voidColour);
const juce::Colour panel (TollvaneLookAndFeel::panelColour);

// A control drawn by the look-and-feel under test, detached again before either goes away.
template <typename ComponentType>
struct Styled
{
    // The look-and-feel goes on the component itself, and the destructor clears it before the
    // component member is destroyed, so the component never refers to a look-and-feel that has
    // gone.
    explicit Styled (juce::LookAndFeel& lf) { component.setLookAndFeel (&lf); }
    ~Styled() { component.setLookAndFeel (nullptr); }

    ComponentType component;
};

// Gives the width of the text laid out in the font; the font tests compare widths rather than
// pixels.
float textWidth (const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth (font, text);
}
} // namespace

//==============================================================================
TEST (TollvaneLookAndFeelPalette, ColourTableHoldsTheEditorPalette)
{
    const TollvaneLookAndFeel lf;

    // Each entry pairs a colour id with the ARGB value findColour must give. The trace prints the
    // id in hex, so a failure names the entry that differs.
    const std::pair<int, juce::uint32> entries[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff030008 },
        { juce::ComboBox::backgroundColourId, 0xff08020c },
        { juce::ComboBox::outlineColourId, 0x5900ffee },
        { juce::ComboBox::textColourId, 0xff00ffee },
        { juce::ComboBox::arrowColourId, 0xff00ffee },
        { juce::PopupMenu::backgroundColourId, 0xff08020c },
        { juce::PopupMenu::textColourId, 0xff00ffee },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x3300ffee },
        { juce::PopupMenu::highlightedTextColourId, 0xff2afff0 },
        { juce::Label::textColourId, 0xff00ffee },
        { juce::Slider::textBoxTextColourId, 0xff00ffee },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
    };

    for (const auto& [id, argb] : entries)
    {
        SCOPED_TRACE (juce::String::toHexString (id));
        EXPECT_EQ (lf.findColour (id).getARGB(), argb);
    }

    // Everything else keeps the dark scheme's values.
    const juce::LookAndFeel_V4 plain;

    // These are ids the look-and-feel leaves alone, and each must match a plain LookAndFeel_V4,
    // whose default scheme is the dark one.
    for (const auto id : { (int) juce::TextButton::buttonColourId, (int) juce::Slider::thumbColourId,
                           (int) juce::Slider::rotarySliderFillColourId, (int) juce::TextEditor::backgroundColourId,
                           (int) juce::ComboBox::buttonColourId, (int) juce::Label::backgroundColourId })
    {
        SCOPED_TRACE (juce::String::toHexString (id));
        EXPECT_EQ (lf.findColour (id), plain.findColour (id));
    }
}

TEST (TollvaneLookAndFeelFonts, LabelsAndComboBoxesUseBoldMonospacedWhateverTheirOwnFont)
{
    TollvaneLookAndFeel lf;
    juce::Label label;
    // The label gets a serif italic font of its own, so the checks show that the look-and-feel
    // ignores it.
    label.setFont (juce::FontOptions ("Serif", 30.0f, juce::Font::italic));
    juce::ComboBox box;

    // The expected heights are 9 for labels and 11 for combo boxes; the trace reports the height,
    // so a failure shows which of the two fonts broke.
    const std::pair<juce::Font, float> fonts[] = { { lf.getLabelFont (label), 9.0f },
                                                   { lf.getComboBoxFont (box), 11.0f } };

    for (const auto& [font, height] : fonts)
    {
        SCOPED_TRACE (height);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
        // JUCE names its default monospaced face with the placeholder "<Monospaced>", so both
        // checks pin the font to the placeholder and not to one installed face.
        EXPECT_EQ (font.getTypefaceName(), "<Monospaced>");
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_TRUE (font.isBold());
        EXPECT_FALSE (font.isItalic());
        EXPECT_FALSE (font.isUnderlined());
    }
}

TEST (TollvaneLookAndFeelFonts, PlaceholderResolvesToAnInstalledMonospacedTypeface)
{
    TollvaneLookAndFeel lf;
    juce::Label label;
    const auto font = lf.getLabelFont (label);

    // With no font installed nothing would be drawn at all; a monospaced face gives every glyph one width.
    ASSERT_GT (textWidth (font, "iiii"), 0.0f);
    EXPECT_FLOAT_EQ (textWidth (font, "iiii"), textWidth (font, "WWWW"));
    // Both strings have ten characters, so equal widths must hold across letters, slashes and
    // dots, not only for one glyph repeated.
    EXPECT_FLOAT_EQ (textWidth (font, "QUANT://ON"), textWidth (font, ".........."));
}

//==============================================================================
struct ComboCase
{
    // insideArrow is a pixel inside the drop-down triangle. In every case it lies 12 left of the
    // right edge (88 − 12 = 76, 134 − 12 = 122) on row 11.
    const char* name;
    int width, height;
    juce::Point<int> insideArrow;
};

class ComboBoxDrawing : public ::testing::TestWithParam<ComboCase>
{
protected:
    // The box is drawn at the case's size over the void, not pressed and with an all-zero button
    // rectangle, so the arrow's place can only come from the width and height.
    juce::Image draw (juce::ComboBox& box)
    {
        const auto& c = GetParam();
        auto image = pixels::filledImage (c.width, c.height, voidColour);
        juce::Graphics g (image);
        lf.drawComboBox (g, c.width, c.height, false, 0, 0, 0, 0, box);
        return image;
    }

    TollvaneLookAndFeel lf;
};

TEST_P (ComboBoxDrawing, BodyAndArrowHaveFixedColoursAndPlaces)
{
    const auto& c = GetParam();
    Styled<juce::ComboBox> box (lf);

    // Colours set on the box itself for the body and arrow change nothing.
    box.component.setColour (juce::ComboBox::backgroundColourId, juce::Colours::red);
    box.component.setColour (juce::ComboBox::arrowColourId, juce::Colours::red);
    const auto image = draw (box.component);

    // The arrow's expected colour is its translucent fill blended fully over the panel body.
    const auto arrow = pixels::over (panel, juce::Colour (0xb200ffeeu));
    const auto [ax, ay] = std::pair (c.insideArrow.x, c.insideArrow.y);

    // Both body probes expect panel exactly. The corner (0, 0) lies outside the body, which starts
    // at (1, 1), so it keeps the void.
    EXPECT_TRUE (pixels::pixelIs (image, 20, c.height / 2, panel, 0));
    EXPECT_TRUE (pixels::pixelIs (image, 20, c.height - 3, panel, 0));
    EXPECT_TRUE (pixels::pixelIs (image, 0, 0, voidColour, 0));
    // (ax, ay) and the pixel up-left of it lie inside the triangle. The four probes that follow
    // bracket it 4 to the left, 4 to the right, 3 above and 5 below, so a moved or resized arrow
    // shows up as a wrong colour on one side.
    EXPECT_TRUE (pixels::pixelIs (image, ax, ay, arrow));
    EXPECT_TRUE (pixels::pixelIs (image, ax - 1, ay - 1, arrow));
    EXPECT_TRUE (pixels::pixelIs (image, ax - 4, ay, panel, 0));   // left of the triangle
    EXPECT_TRUE (pixels::pixelIs (image, ax + 4, ay, panel, 0));   // right of it
    EXPECT_TRUE (pixels::pixelIs (image, ax, ay - 3, panel, 0));   // above its top edge
    EXPECT_TRUE (pixels::pixelIs (image, ax, ay + 5, panel, 0));   // below its apex
}

TEST_P (ComboBoxDrawing, OutlineComesFromTheBoxOrItsLookAndFeelButNotItsParent)
{
    const auto& c = GetParam();

    // As in the editor: the box finds the look-and-feel through its parent and has none of its own.
    Styled<juce::Component> parent (lf);
    // The box has no look-and-feel of its own, so Styled is not used for it.
    juce::ComboBox box;
    parent.component.addAndMakeVisible (box);

    // The 1-wide outline straddles the body's edge at y = 1: half of it covers row 1.
    const auto outlineRow = [&] (juce::Colour outline) { return pixels::over (panel, outline, 0.5f); };

    // Red set only on the parent must not reach the outline, so row 1 still shows the
    // look-and-feel's outline colour. The tolerance of 4 covers the half-covered edge.
    parent.component.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    EXPECT_TRUE (pixels::pixelIs (draw (box), c.width / 2, 1, outlineRow (juce::Colour (0x5900ffeeu)), 4));

    // Once the box itself carries red, the outline shows that red.
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    EXPECT_TRUE (pixels::pixelIs (draw (box), c.width / 2, 1, outlineRow (juce::Colours::red), 4));

    parent.component.removeChildComponent (&box);
}

// The arrow's rows follow the truncated half height: 25 high draws it on the same rows as 24.
INSTANTIATE_TEST_SUITE_P (Sizes, ComboBoxDrawing, ::testing::Values (ComboCase { "Root88x24", 88, 24, { 76, 11 } },
                                                                     ComboCase { "Scale134x24", 134, 24, { 122, 11 } },
                                                                     ComboCase { "OddHeight88x25", 88, 25, { 76, 11 } }),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

TEST (ComboBoxDrawingEdges, TinyBoxesClampTheirBodyToNothingInsteadOfTurningItInsideOut)
{
    TollvaneLookAndFeel lf;
    Styled<juce::ComboBox> box (lf);

    // A body 2 pixels narrower and lower than the box, never of negative size: one that was would be
    // drawn mirrored over the box's first column or row.
    const std::tuple<int, int, juce::Rectangle<int>> cases[] = {
        { 1, 1, {} }, { 2, 2, {} }, { 1, 24, {} }, { 24, 1, {} },
        { 10, 24, { 1, 1, 8, 22 } }, { 88, 24, { 1, 1, 86, 22 } },
    };

    // A box of 2 x 2, or with either side 1 or 2, has an empty body. From 10 x 24 the body is the
    // box less one pixel on each side: 10 − 2 = 8 by 24 − 2 = 22, at (1, 1).
    for (const auto& [w, h, body] : cases)
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));

        // Over white the body's fill is the only dark colour: the outline and the arrow are cyan.
        auto image = pixels::filledImage (w, h, juce::Colours::white);
        {
            juce::Graphics g (image);
            lf.drawComboBox (g, w, h, false, 0, 0, 0, 0, box.component);
        }

        // This collects every pixel whose green is below 120. When none qualifies, boundsOfPixels
        // returns the default empty rectangle, which is what the empty cases expect.
        const auto filled = pixels::boundsOfPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getGreen() < 120; });
        EXPECT_EQ (filled, body);
    }
}

//==============================================================================
struct ToggleCase
{
    // shownText is what the button must read: its own text followed by the state's suffix, so an
    // empty button text leaves only the suffix.
    const char* name;
    const char* buttonText;
    bool on;
    const char* shownText;
};

class ToggleDrawing : public ::testing::TestWithParam<ToggleCase>
{
protected:
    // The image has the size SetUp gives the button, 146 x 24, so the whole button fits and the
    // fixed probe positions land on the same parts in every case.
    juce::Image draw (bool highlighted = false, bool down = false)
    {
        auto image = pixels::filledImage (146, 24, voidColour);
        juce::Graphics g (image);
        lf.drawToggleButton (g, button.component, highlighted, down);
        return image;
    }

    void SetUp() override
    {
        // The state is set without notification because nothing listens here; only the drawn state
        // matters.
        button.component.setButtonText (GetParam().buttonText);
        button.component.setToggleState (GetParam().on, juce::dontSendNotification);
        button.component.setSize (146, 24);
    }

    TollvaneLookAndFeel lf;
    // Declared after lf, so the button is destroyed and detached before the look-and-feel.
    Styled<juce::ToggleButton> button { lf };
};

TEST_P (ToggleDrawing, StateShowsInFillOutlineAndText)
{
    const auto& c = GetParam();
    const auto image = draw();

    // When on, the button fills with a translucent tint over the void and outlines in accent; when
    // off, it keeps the panel fill and a fainter outline. The text colour is blended over the
    // fill, as a fully covered glyph pixel shows it.
    const auto fill = c.on ? pixels::over (voidColour, juce::Colour (0x2600ffeeu)) : panel;
    const auto outline = c.on ? accent : juce::Colour (0x4c00ffeeu);
    const auto text = pixels::over (fill, c.on ? accent : juce::Colour (0x8c00ffeeu));

    EXPECT_TRUE (pixels::pixelIs (image, 10, 12, fill));
    EXPECT_TRUE (pixels::pixelIs (image, 0, 12, voidColour, 0));
    // The 1.2-wide outline is centred on x = 2, so 0.6 of it covers column 2.
    EXPECT_TRUE (pixels::pixelIs (image, 2, 12, pixels::over (fill, outline, 0.6f), 6));
    // (73, 2) is the middle of the top edge (146 / 2 = 73), where the same 0.6 of the outline
    // covers row 2.
    EXPECT_TRUE (pixels::pixelIs (image, 73, 2, pixels::over (fill, outline, 0.6f), 6));

    // The text is the button's own followed by its state, centred in the box, in the state's colour.
    // Inside the outline the drawing must show exactly that text over the fill, glyph for glyph.
    auto expected = pixels::filledImage (146, 24, image.getPixelAt (10, 12));
    {
        // The reference uses the fill measured at (10, 12), then the expected text in bold
        // monospaced 10, centred in the box inset by 2: 2 + 142 + 2 = 146 wide and 2 + 20 + 2 = 24
        // high.
        juce::Graphics g (expected);
        g.setFont (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::bold));
        g.setColour (c.on ? accent : juce::Colour (0x8c00ffeeu));
        g.drawText (c.shownText, juce::Rectangle<float> (2.0f, 2.0f, 142.0f, 20.0f), juce::Justification::centred, true);
    }

    auto textPixels = 0;

    // Only the area inside the outline is compared, x 4 to 141 and y 4 to 19. ASSERT stops at the
    // first differing pixel instead of reporting thousands.
    for (auto y = 4; y < 20; ++y)
        for (auto x = 4; x < 142; ++x)
        {
            ASSERT_TRUE (pixels::pixelIs (image, x, y, expected.getPixelAt (x, y), 2)) << "showing " << c.shownText;
            // Counting pixels where the reference differs from the plain fill means a case in
            // which neither image shows any text cannot pass.
            textPixels += expected.getPixelAt (x, y) != expected.getPixelAt (10, 12) ? 1 : 0;
        }

    EXPECT_GT (textPixels, 40);

    // Where a glyph covers a pixel fully the text's own colour shows.
    auto brightest = 0;
    // The greenest pixel inside stands for a glyph pixel under full coverage, and its green must
    // match the text colour's within 8.
    for (auto y = 4; y < 20; ++y)
        for (auto x = 4; x < 142; ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getGreen());

    EXPECT_NEAR (brightest, text.getGreen(), 8);
}

TEST_P (ToggleDrawing, HoverAndPressChangeNothing)
{
    // The plain drawing is the reference, and each combination of hover and press must reproduce
    // it pixel for pixel.
    const auto plain = draw();

    for (const auto& [highlighted, down] : { std::pair (true, false), std::pair (false, true), std::pair (true, true) })
    {
        const auto other = draw (highlighted, down);

        for (auto y = 0; y < plain.getHeight(); ++y)
            for (auto x = 0; x < plain.getWidth(); ++x)
                ASSERT_EQ (plain.getPixelAt (x, y), other.getPixelAt (x, y)) << x << ", " << y;
    }
}

// Each state is tested with and without button text, and each case's name becomes the test's
// suffix.
INSTANTIATE_TEST_SUITE_P (States, ToggleDrawing, ::testing::Values (ToggleCase { "QuantOn", "QUANT", true, "QUANT://ON" },
                                                                    ToggleCase { "QuantOff", "QUANT", false, "QUANT://OFF" },
                                                                    ToggleCase { "NoTextOn", "", true, "://ON" },
                                                                    ToggleCase { "NoTextOff", "", false, "://OFF" }),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

//==============================================================================
struct KnobCase
{
    // The radius is half the shorter side less 6 (108 / 2 − 6 = 48, 119 / 2 − 6 = 53.5). tip lies
    // 0.7 of the radius from the centre, at the value's angle.
    const char* name;
    int width, height;
    float pos;
    juce::Point<float> centre;
    float radius;
    juce::Point<float> tip;
    bool startOfTravelLit, endOfTravelLit;
};

class KnobDrawing : public ::testing::TestWithParam<KnobCase>
{
protected:
    juce::Image draw (const KnobCase& c)
    {
        auto image = pixels::filledImage (c.width, c.height, voidColour);
        juce::Graphics g (image);
        // The slider's own rotary start and end angles are used, so the expected tips and arcs
        // follow from those angles.
        const auto rotary = slider.getRotaryParameters();
        lf.drawRotarySlider (g, 0, 0, c.width, c.height, c.pos,
                             rotary.startAngleRadians, rotary.endAngleRadians, slider);
        return image;
    }

    static juce::Point<int> pixelOnRim (const KnobCase& c, float angle)
    {
        // Angles run clockwise from twelve o'clock: x grows with the sine and y shrinks with the
        // cosine. The point is floored to the pixel that contains it.
        return { (int) std::floor (c.centre.x + c.radius * std::sin (angle)),
                 (int) std::floor (c.centre.y - c.radius * std::cos (angle)) };
    }

    TollvaneLookAndFeel lf;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
};

TEST_P (KnobDrawing, PointerReachesSeventyPercentTowardsTheValue)
{
    const auto& c = GetParam();
    const auto image = draw (c);

    // The pointer's thin stroke is the only colour with red in it.
    auto farthest = c.centre;
    auto anyPointer = false;

    for (auto y = 0; y < c.height; ++y)
        for (auto x = 0; x < c.width; ++x)
        {
            const auto p = image.getPixelAt (x, y);

            // A pointer pixel has red above 20 and green above 150, and the one farthest from the
            // centre stands for the tip.
            if (p.getRed() > 20 && p.getGreen() > 150)
            {
                const juce::Point<float> pixelCentre ((float) x + 0.5f, (float) y + 0.5f);
                anyPointer = true;

                if (pixelCentre.getDistanceFrom (c.centre) > farthest.getDistanceFrom (c.centre))
                    farthest = pixelCentre;
            }
        }

    ASSERT_TRUE (anyPointer);
    // For example, at the middle position the tip is straight up, 0.7 × 48 = 33.6 above the
    // centre, so 54 − 33.6 = 20.4. A tall area gives 100 − 0.7 × 53.5 = 62.55.
    EXPECT_LT (farthest.getDistanceFrom (c.tip), 1.5f)
        << "farthest pointer pixel at " << farthest.toString() << ", tip expected at " << c.tip.toString();

    // The centre dot is opaque accent over the pointer's base.
    EXPECT_TRUE (pixels::pixelIs (image, (int) c.centre.x, (int) c.centre.y, accent, 8));
}

TEST_P (KnobDrawing, ValueArcCoversTheTrackUpToThePosition)
{
    const auto& c = GetParam();
    const auto image = draw (c);
    const auto rotary = slider.getRotaryParameters();
    const auto travel = rotary.endAngleRadians - rotary.startAngleRadians;

    // A rim point counts as lit when its green is above 150. The probes sit 5% of the travel in
    // from each end, so position 0 lights neither, 0.5 only the start and 1 both.
    const auto lit = [&] (float angle)
    {
        const auto pixel = pixelOnRim (c, angle);
        return image.getPixelAt (pixel.x, pixel.y).getGreen() > 150;
    };

    EXPECT_EQ (lit (rotary.startAngleRadians + 0.05f * travel), c.startOfTravelLit);
    EXPECT_EQ (lit (rotary.endAngleRadians - 0.05f * travel), c.endOfTravelLit);
}

// A 119 x 108 area is what each knob gets in the editor; the others are wider and taller than square.
INSTANTIATE_TEST_SUITE_P (Areas, KnobDrawing, ::testing::Values (
    KnobCase { "Editor119x108AtBottom", 119, 108, 0.0f, { 59.5f, 54.0f }, 48.0f, { 39.75f, 81.18f }, false, false },
    KnobCase { "Editor119x108AtMiddle", 119, 108, 0.5f, { 59.5f, 54.0f }, 48.0f, { 59.5f, 20.4f }, true, false },
    KnobCase { "Editor119x108AtTop", 119, 108, 1.0f, { 59.5f, 54.0f }, 48.0f, { 79.25f, 81.18f }, true, true },
    KnobCase { "Wide200x108AtMiddle", 200, 108, 0.5f, { 100.0f, 54.0f }, 48.0f, { 100.0f, 20.4f }, true, false },
    KnobCase { "Tall119x200AtMiddle", 119, 200, 0.5f, { 59.5f, 100.0f }, 53.5f, { 59.5f, 62.55f }, true, false }),
    [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

TEST (KnobDrawingDetails, GlowRingsFadeInwards)
{
    TollvaneLookAndFeel lf;
    juce::Slider slider;
    auto image = pixels::filledImage (119, 108, voidColour);
    {
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 119, 108, 0.0f, 3.7699115f, 8.7964592f, slider);
    }

    // At nine o'clock the rings of radius 54, 52 and 50 each cover one whole column.
    EXPECT_TRUE (pixels::pixelIs (image, 5, 54, pixels::over (voidColour, juce::Colour (0x1700ffeeu)), 2));
    // With the centre at x 59.5, radii 54, 52 and 50 pass through 5.5, 7.5 and 9.5, the middles of
    // columns 5, 7 and 9, and each ring's alpha is lower than the one outside it.
    EXPECT_TRUE (pixels::pixelIs (image, 7, 54, pixels::over (voidColour, juce::Colour (0x0f00ffeeu)), 2));
    EXPECT_TRUE (pixels::pixelIs (image, 9, 54, pixels::over (voidColour, juce::Colour (0x0800ffeeu)), 2));
    // Column 3 lies outside the outermost ring, so it keeps the void exactly.
    EXPECT_TRUE (pixels::pixelIs (image, 3, 54, voidColour, 0));

    // Inside the rim the disc is the panel colour.
    EXPECT_TRUE (pixels::pixelIs (image, 30, 54, panel, 0));
}

TEST (KnobDrawingDetails, AnAreaOfTwelvePixelsOrLessLeavesOnlyRingsAndTheCentreDot)
{
    TollvaneLookAndFeel lf;
    juce::Slider slider;

    // Below 12 the inner area stays empty rather than negative, so the centre stays 6 in from the corner.
    const std::tuple<int, int, juce::Point<int>> areas[] = { { 12, 12, { 6, 6 } },
                                                             { 12, 40, { 6, 20 } },
                                                             { 40, 12, { 20, 6 } },
                                                             { 8, 8, { 6, 6 } } };

    for (const auto& [w, h, centre] : areas)
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        auto image = pixels::filledImage (w, h, voidColour);
        {
            juce::Graphics g (image);
            lf.drawRotarySlider (g, 0, 0, w, h, 0.7f, 3.7699115f, 8.7964592f, slider);
        }

        // The dot covers both the centre pixel and its up-left neighbour in accent.
        EXPECT_TRUE (pixels::pixelIs (image, centre.x, centre.y, accent, 8));
        EXPECT_TRUE (pixels::pixelIs (image, centre.x - 1, centre.y - 1, accent, 8));

        // No pixel may have red above 20: with an empty inner area no pointer stroke is drawn,
        // even at position 0.7.
        const auto pointer = pixels::boundsOfPixels (image, image.getBounds(), [] (juce::Colour c)
        {
            return c.getRed() > 20;
        });
        EXPECT_TRUE (pointer.isEmpty());
    }
}
