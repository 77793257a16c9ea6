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

// JUCE's XML reader steps over a multi-byte character by its first byte alone, so a text that is not
// valid UTF-8 can lead it past the end of its copy. Such a text is no well-formed document anyway.
bool textIsValidUtf8 (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    return textLength <= 0
        || juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8,
                                                  juce::jmin (sizeInBytes - 8, textLength));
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
    if (! textIsValidUtf8 (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml != nullptr && rootElementIsClosed (data, sizeInBytes, *xml) && xml->hasTagName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}
