/*
 * Supplies the editor's custom drawing. The constructor fills the colour table that the stock
 * parts read. The overrides draw the toggle, combo box and rotary knobs from each call's arguments
 * and fixed colours, and return fixed monospaced bold fonts. Sizes follow the component's
 * dimensions at every paint, so nothing is kept between calls.
 */
#include "editor/TollvaneLookAndFeel.h"

#include <cmath>

namespace
{
juce::Font monospacedBold (float height)
{
    return juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::bold));
}

juce::Colour accentWithAlpha (juce::uint8 alpha)
{
    return juce::Colour (TollvaneLookAndFeel::accentColour).withAlpha (alpha);
}

// Returns a rectangle inset by the same amount on every side, with its size clamped at zero. For
// example, a 150 x 24 button with inset 2 gives (2, 2, 146, 20), while a 3 x 3 one gives a width
// and height of 0 rather than a negative size.
juce::Rectangle<float> insetFromBounds (int width, int height, float inset)
{
    return { inset, inset,
             juce::jmax (0.0f, (float) width - 2.0f * inset),
             juce::jmax (0.0f, (float) height - 2.0f * inset) };
}
} // namespace

TollvaneLookAndFeel::TollvaneLookAndFeel()
{
    // LookAndFeel_V4's own drawing reads these IDs, for popup menus and for label and slider text.
    // The slider text box background and outline are fully transparent, so the value appears
    // without a box.
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (voidColour));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (panelColour));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x5900ffeeu));
    setColour (juce::ComboBox::textColourId, juce::Colour (accentColour));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (accentColour));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (panelColour));
    setColour (juce::PopupMenu::textColourId, juce::Colour (accentColour));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x3300ffeeu));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff2afff0u));
    setColour (juce::Label::textColourId, juce::Colour (accentColour));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (accentColour));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000u));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u));
}

void TollvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool /*shouldDrawButtonAsHighlighted*/,
                                            bool /*shouldDrawButtonAsDown*/)
{
    // The highlight and pressed states are ignored; only the toggle state changes the fill,
    // outline and text.
    const auto on = button.getToggleState();
    const auto box = insetFromBounds (button.getWidth(), button.getHeight(), 2.0f);

    g.setColour (on ? juce::Colour (0x2600ffeeu) : juce::Colour (panelColour));
    g.fillRoundedRectangle (box, 4.0f);

    g.setColour (on ? juce::Colour (accentColour) : juce::Colour (0x4c00ffeeu));
    g.drawRoundedRectangle (box, 4.0f, 1.2f);

    g.setFont (monospacedBold (10.0f));
    g.setColour (on ? juce::Colour (accentColour) : juce::Colour (0x8c00ffeeu));
    g.drawText (button.getButtonText() + (on ? "://ON" : "://OFF"), box, juce::Justification::centred, true);
}

void TollvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/,
                                        int /*buttonX*/, int /*buttonY*/, int /*buttonW*/, int /*buttonH*/,
                                        juce::ComboBox& box)
{
    const auto body = insetFromBounds (width, height, 1.0f);

    // Body and arrow keep fixed colours; only the outline may be recoloured per box.
    g.setColour (juce::Colour (panelColour));
    g.fillRoundedRectangle (body, 3.0f);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (body, 3.0f, 1.0f);

    // Draws a downward triangle 5 px wide and 5 px tall, with its left point 14 px from the right
    // edge. height / 2 is integer division, so a 25 px box centres the triangle at y 12.
    const auto ax = (float) (width - 14);
    const auto ay = (float) (height / 2);

    juce::Path arrow;
    arrow.startNewSubPath (ax, ay - 2.5f);
    arrow.lineTo (ax + 5.0f, ay - 2.5f);
    arrow.lineTo (ax + 2.5f, ay + 2.5f);
    arrow.closeSubPath();

    g.setColour (juce::Colour (0xb200ffeeu));
    g.fillPath (arrow);
}

// These sizes are fixed: every combo box and label gets the same font whatever its height.
juce::Font TollvaneLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return monospacedBold (11.0f);
}

juce::Font TollvaneLookAndFeel::getLabelFont (juce::Label&)
{
    return monospacedBold (9.0f);
}

void TollvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle,
                                            float rotaryEndAngle, juce::Slider&)
{
    // A 6 px margin on each side leaves room for the glow rings. The radius is half the smaller
    // inner side: a 100 x 80 area gives 88 x 68 inside and a radius of 34, centred in the area.
    const auto innerWidth  = juce::jmax (0.0f, (float) width - 12.0f);
    const auto innerHeight = juce::jmax (0.0f, (float) height - 12.0f);
    const auto radius = juce::jmin (innerWidth, innerHeight) * 0.5f;
    const auto cx = (float) x + 6.0f + innerWidth * 0.5f;
    const auto cy = (float) y + 6.0f + innerHeight * 0.5f;
    // Angles are in radians, clockwise from twelve o'clock, which is why the pointer below uses
    // sin for x and minus cos for y.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto left = cx - radius;
    const auto top = cy - radius;

    // Three faint rings, the outermost strongest, make the glow around the disc.
    for (auto i = 3.0f; i > 0.0f; i -= 1.0f)
    {
        // For i = 3, 2, 1 the rings sit 6, 4 and 2 px outside the disc, at alpha 0.09, 0.06 and
        // 0.03.
        g.setColour (juce::Colour (accentColour).withAlpha (i * 0.03f));
        g.drawEllipse (left - 2.0f * i, top - 2.0f * i,
                       2.0f * (radius + 2.0f * i), 2.0f * (radius + 2.0f * i), 1.5f);
    }

    g.setColour (juce::Colour (panelColour));
    g.fillEllipse (left, top, 2.0f * radius, 2.0f * radius);

    g.setColour (accentWithAlpha (0x4c));
    g.drawEllipse (left, top, 2.0f * radius, 2.0f * radius, 1.0f);

    const juce::PathStrokeType::JointStyle joints = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle ends = juce::PathStrokeType::rounded;

    juce::Path track;
    // The full-range track is drawn first. The value arc follows, running from the start angle to
    // the current one, drawn once wide and faint and again thin and solid. At position 0 the value
    // arc has no length.
    track.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (accentWithAlpha (0x1f));
    g.strokePath (track, juce::PathStrokeType (2.0f, joints, ends));

    juce::Path value;
    value.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (accentWithAlpha (0x1a));
    g.strokePath (value, juce::PathStrokeType (8.0f, joints, ends));
    g.setColour (juce::Colour (accentColour));
    g.strokePath (value, juce::PathStrokeType (2.2f, joints, ends));

    // The pointer runs from the centre to 70 % of the radius, again as a faint wide stroke under a
    // thin bright one, and a 5 px dot caps the centre.
    const auto pointerLength = radius * 0.7f;
    const auto tipX = cx + pointerLength * std::sin (angle);
    const auto tipY = cy - pointerLength * std::cos (angle);
    g.setColour (accentWithAlpha (0x33));
    g.drawLine (cx, cy, tipX, tipY, 4.0f);
    g.setColour (juce::Colour (0xff3afff1u));
    g.drawLine (cx, cy, tipX, tipY, 1.5f);

    g.setColour (juce::Colour (accentColour));
    g.fillEllipse (cx - 2.5f, cy - 2.5f, 5.0f, 5.0f);
}
