#pragma once

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace pixels
{
// What a colour with alpha gives when painted over an opaque pixel (full coverage).
inline juce::Colour over (juce::Colour below, juce::Colour above, float coverage = 1.0f)
{
    const auto a = above.getFloatAlpha() * coverage;
    const auto mix = [a] (juce::uint8 lower, juce::uint8 upper)
    {
        return (juce::uint8) juce::roundToInt ((float) upper * a + (float) lower * (1.0f - a));
    };

    return juce::Colour (mix (below.getRed(), above.getRed()),
                         mix (below.getGreen(), above.getGreen()),
                         mix (below.getBlue(), above.getBlue()));
}

inline juce::String describe (juce::Colour c)
{
    return "0x" + c.toDisplayString (true);
}

// Rendering rounds in 8-bit steps, so a probe allows a small difference per channel.
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y,
                                           juce::Colour expected, int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << describe (actual)
                                         << ", expected " << describe (expected) << " within " << tolerance;
}

inline juce::Image filledImage (int width, int height, juce::Colour fill)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics (image).fillAll (fill);
    return image;
}

// The smallest rectangle holding every pixel of the area that passes the test (empty if none does).
template <typename Predicate>
juce::Rectangle<int> boundsOfPixels (const juce::Image& image, juce::Rectangle<int> area, Predicate&& test)
{
    juce::Rectangle<int> found;
    auto any = false;

    for (auto y = area.getY(); y < area.getBottom(); ++y)
        for (auto x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }

    return found;
}
} // namespace pixels
