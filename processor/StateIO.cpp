#include "processor/TollvaneProcessor.h"

namespace
{
// JUCE's parser forgives a text that stops inside the root element's start or end tag, so a block cut
// short there would still restore (after "<Parameters" it would reset every parameter). Only a text
// whose root element is really closed counts as a whole document.
bool rootElementIsClosed (const void* data, int sizeInBytes, const juce::XmlElement& root)
{
    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                              juce::jmin (sizeInBytes - 8, textLength)).trimEnd();

    if (text.endsWith ("/>"))
        return true;

    return text.endsWithChar ('>') && text.dropLastCharacters (1).trimEnd().endsWith ("</" + root.getTagName());
}

// JUCE's XML reader steps over a multi-byte character by its first byte alone but searches the text
// by decoding it, so bytes that are not well-formed UTF-8 can lead it past the end of its copy of the
// text. Such a text is no well-formed document anyway. A zero byte ends the text, as it does for JUCE.
bool isWellFormedUtf8 (const juce::uint8* text, int numBytes)
{
    for (int i = 0; i < numBytes && text[i] != 0;)
    {
        const auto lead = text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Each lead byte fixes the sequence's length and the range of its second byte, which rules
        // out overlong forms, surrogates and code points above U+10FFFF.
        int length = 2, low = 0x80, high = 0xbf;

        if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else if (lead < 0xc2 || lead > 0xdf)
        {
            return false;
        }

        if (numBytes - i < length || text[i + 1] < low || text[i + 1] > high)
            return false;

        for (int k = 2; k < length; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

        i += length;
    }

    return true;
}

bool textIsWellFormedUtf8 (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    return textLength <= 0
        || isWellFormedUtf8 (static_cast<const juce::uint8*> (data) + 8, juce::jmin (sizeInBytes - 8, textLength));
}
} // namespace

void TollvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    // JUCE flushes only values that changed since the last flush, so a parameter that a restored
    // block left out can come back here without its "value". Every saved PARAM carries one.
    for (auto child : state)
    {
        if (child.hasProperty ("value"))
            continue;

        if (auto* value = parameters.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", static_cast<double> (value->load()), nullptr);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TollvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! textIsWellFormedUtf8 (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml != nullptr && rootElementIsClosed (data, sizeInBytes, *xml) && xml->hasTagName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}
