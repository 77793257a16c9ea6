/*
 * Restores an arbitrary block into a processor whose parameters are away from their defaults. It
 * first snapshots the raw values, the saved bytes and the state tree. It counts the block as
 * accepted only when the tree object changed. A rejected block must leave values and saved bytes
 * as they were. An accepted block must carry a valid header, keep each value in range, save
 * identically twice, and save the same bytes again after a restore into a fresh processor.
 */
#include "StateRestoreCheck.h"

#include "processor/TollvaneProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
juce::MemoryBlock saveState (TollvaneProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::vector<float> readRawValues (TollvaneProcessor& processor)
{
    std::vector<float> values;

    // Only ranged parameters are read, in getParameters order, so two reads of one processor line
    // up index by index.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (processor.parameters.getRawParameterValue (ranged->paramID)->load());

    return values;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // A bitwise compare catches a NaN or a sign change of zero, which float == would miss or
    // mishandle.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Every parameter away from its default, so that a restore that touches any of them shows.
void setValuesAwayFromDefaults (TollvaneProcessor& processor)
{
    // These values are in each parameter's own units; convertTo0to1 maps them to the normalised
    // value setValueNotifyingHost takes.
    const std::pair<const char*, float> values[] { { "pentatonicQuantize", 0.0f }, { "rootNote", 5.0f },
                                                   { "scale", 2.0f }, { "brightness", 0.25f },
                                                   { "decay", 6.5f }, { "reverb", 0.125f },
                                                   { "panWidth", 0.375f } };

    for (const auto& [id, value] : values)
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::String describeValues (TollvaneProcessor& processor)
{
    juce::StringArray texts;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            texts.add (ranged->paramID + "="
                       + juce::String (processor.parameters.getRawParameterValue (ranged->paramID)->load()));

    return texts.joinIntoString (" ");
}

juce::String findValueOutOfRange (TollvaneProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        const auto value = processor.parameters.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        // Choice and bool parameters must hold whole numbers; scale at 2.5 would be reported even
        // though it lies inside the range.
        const auto isDiscrete = dynamic_cast<juce::AudioParameterChoice*> (ranged) != nullptr
                             || dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr;

        // A NaN fails isfinite, so the range comparisons, which are always false for NaN, never
        // have to catch it.
        if (! std::isfinite (value) || value < range.start || value > range.end
            || (isDiscrete && ! juce::exactlyEqual (value, std::floor (value))))
            return ranged->paramID + " is " + juce::String (value);
    }

    return {};
}

juce::String describeBlock (const juce::MemoryBlock& block)
{
    // This strips the 8-byte header and the final byte: a 12-byte block shows its 3 text bytes,
    // while a block of 9 or fewer bytes is shown in hex.
    return block.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                                         static_cast<int> (block.getSize()) - 9)
                               : juce::String::toHexString (block.getData(), static_cast<int> (block.getSize()));
}

juce::uint32 readLittleEndian32 (const void* data)
{
    return juce::ByteOrder::littleEndianInt (data);
}

// Blocks that cannot be a saved state whatever their text holds.
bool mustBeRejected (const void* data, size_t size)
{
    // The first word must equal the magic value, and the word at offset 4, read as signed, must be
    // positive. For example, 0x80000000 reads as negative and is rejected.
    return size <= 8
        || readLittleEndian32 (data) != 0x21324356
        || static_cast<juce::int32> (readLittleEndian32 (juce::addBytesToPointer (data, 4))) <= 0;
}
} // namespace

juce::String checkStateRestore (const void* data, size_t sizeInBytes)
{
    // Sizes beyond int pass unchecked, since setStateInformation takes an int size.
    if (sizeInBytes > static_cast<size_t> (std::numeric_limits<int>::max()))
        return {};

    TollvaneProcessor processor;
    setValuesAwayFromDefaults (processor);

    const auto valuesBefore = readRawValues (processor);
    const auto savedBefore = saveState (processor);
    // A ValueTree copy refers to the same shared object, so != below detects a newly installed
    // tree even if its contents are equal.
    const auto treeBefore = processor.parameters.state;

    processor.setStateInformation (data, static_cast<int> (sizeInBytes));

    // A restore installs a new tree; a rejected block leaves the old one in place.
    const auto accepted = processor.parameters.state != treeBefore;

    if (accepted && mustBeRejected (data, sizeInBytes))
        return "a block without a valid header was accepted";

    if (! accepted)
    {
        if (! sameBits (readRawValues (processor), valuesBefore))
            return "a rejected block changed parameters: " + describeValues (processor);

        // Comparing saved bytes also covers state beyond the parameter values, such as unknown
        // elements kept in the tree.
        if (saveState (processor) != savedBefore)
            return "a rejected block changed the saved state";

        return {};
    }

    if (const auto problem = findValueOutOfRange (processor); problem.isNotEmpty())
        return "after an accepted block " + problem;

    const auto firstSave = saveState (processor);

    // Saving twice checks that saving itself changes nothing, so the bytes depend only on the
    // restored state.
    if (saveState (processor) != firstSave)
        return "saving twice gave different bytes";

    TollvaneProcessor other;
    // other starts at its defaults, so matching bytes show the save alone determines the state,
    // whatever values came before.
    other.setStateInformation (firstSave.getData(), static_cast<int> (firstSave.getSize()));

    if (const auto otherSave = saveState (other); otherSave != firstSave)
        return "restoring a save into another processor saved different bytes:\n" + describeBlock (firstSave)
             + "\n" + describeBlock (otherSave);

    return {};
}
