#include "EditorTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace
{
// Rendering rounds in 8-bit steps; a pixel further off than this in any channel is a change of look.
constexpr int tolerance = 2;

const juce::File referenceFolder { TOLLVANE_EDITOR_REFERENCE_PICTURES };
const juce::File outputFolder { TOLLVANE_EDITOR_PICTURE_OUTPUT };

juce::Image snapshot (TollvaneEditor& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return false;

    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

int largestChannelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

// Compares a drawn picture with its committed reference. On a mismatch the drawn picture and a
// difference picture (the drawing greyed out, each pixel that is off in red) go to the build folder
// for a person to look at; replacing the reference with the drawn picture is then their decision.
::testing::AssertionResult matchesReference (const juce::Image& drawn, const juce::String& name)
{
    const auto referenceFile = referenceFolder.getChildFile (name + ".png");
    const auto drawnFile = outputFolder.getChildFile ("actual").getChildFile (name + ".png");
    const auto differenceFile = outputFolder.getChildFile ("difference").getChildFile (name + ".png");
    drawnFile.deleteFile();
    differenceFile.deleteFile();

    const auto reference = juce::ImageFileFormat::loadFrom (referenceFile);

    if (! reference.isValid() || reference.getBounds() != drawn.getBounds())
    {
        writePng (drawn, drawnFile);
        return ::testing::AssertionFailure() << "no " << drawn.getWidth() << " x " << drawn.getHeight()
                                             << " reference picture " << referenceFile.getFullPathName()
                                             << "; the drawn picture is " << drawnFile.getFullPathName();
    }

    juce::Image difference (juce::Image::RGB, drawn.getWidth(), drawn.getHeight(), true, juce::SoftwareImageType());
    juce::Rectangle<int> differingArea;
    auto differingPixels = 0;
    auto largest = 0;

    for (auto y = 0; y < drawn.getHeight(); ++y)
        for (auto x = 0; x < drawn.getWidth(); ++x)
        {
            const auto pixel = drawn.getPixelAt (x, y);
            const auto off = largestChannelDifference (pixel, reference.getPixelAt (x, y));
            largest = juce::jmax (largest, off);

            if (off > tolerance)
            {
                differingArea = differingPixels++ == 0 ? juce::Rectangle<int> (x, y, 1, 1)
                                                       : differingArea.getUnion ({ x, y, 1, 1 });
                difference.setPixelAt (x, y, juce::Colour ((juce::uint8) juce::jmin (255, 128 + off), 0, 0));
            }
            else
            {
                const auto grey = (juce::uint8) (pixel.getPerceivedBrightness() * 80.0f);
                difference.setPixelAt (x, y, juce::Colour (grey, grey, grey));
            }
        }

    if (differingPixels == 0)
        return ::testing::AssertionSuccess();

    writePng (drawn, drawnFile);
    writePng (difference, differenceFile);

    return ::testing::AssertionFailure() << differingPixels << " pixels of " << name << " differ from "
                                         << referenceFile.getFullPathName() << " by up to " << largest
                                         << " levels, within " << differingArea.toString()
                                         << "; see " << drawnFile.getFullPathName() << " and "
                                         << differenceFile.getFullPathName();
}
} // namespace

using EditorPicture = EditorOnProcessor;

// Every colour, line, angle and text of the editor at once: the surface, the combo boxes, the toggle
// in both states, the knobs at their defaults and at the top of their travel, and every caption.
TEST_F (EditorPicture, MatchesTheReferencePictures)
{
    // The references were drawn with Debian's DejaVu fonts; any other face changes every text.
    const juce::Font monospaced (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::bold));
    ASSERT_EQ (monospaced.getTypefacePtr()->getName(), "DejaVu Sans Mono");

    EXPECT_TRUE (matchesReference (snapshot (*editor), "editor-default"));

    setFromHost (ParameterIDs::pentatonicQuantize, 0.0f);

    for (const auto* id : { ParameterIDs::brightness, ParameterIDs::decay, ParameterIDs::reverb, ParameterIDs::panWidth })
        parameter (id).setValueNotifyingHost (1.0f);

    EXPECT_TRUE (matchesReference (snapshot (*editor), "editor-quantize-off-knobs-at-maximum"));
}
