/*
 * Runs the reliability tests, or writes fuzzer seed files when given exactly "--write-state-seeds"
 * and two folders. The folders are resolved against the current directory. JUCE is initialised for
 * both paths, and seed writing returns 0 on success or 1 on the first failure.
 */
#include "StateSeedBlocks.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace
{
// Writes the seed blocks for the state fuzzers: one file per block in each of the two folders.
int writeSeeds (const juce::File& processorFolder, const juce::File& componentFolder)
{
    // Returns false at the first folder or file that cannot be written, leaving the remaining
    // blocks unwritten.
    const auto write = [] (const juce::File& folder, const std::vector<NamedBlock>& blocks)
    {
        if (! folder.createDirectory())
            return false;

        for (const auto& block : blocks)
            if (! folder.getChildFile (block.name).replaceWithData (block.data.getData(), block.data.getSize()))
                return false;

        return true;
    };

    // Because && short-circuits, the component folder is not touched when the processor folder
    // fails.
    return write (processorFolder, makeProcessorStateBlocks())
        && write (componentFolder, makeComponentStateBlocks()) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Any other argument count passes everything to Google Test.
    if (argc == 4 && juce::String (argv[1]) == "--write-state-seeds")
        return writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]),
                           juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
