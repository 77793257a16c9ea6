#include "processor/TollvaneProcessor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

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

// JUCE's XML reader cannot be trusted with every text: the checks below refuse, before it sees them,
// the texts found to make it read outside its memory or never return. Most of them are not well-formed
// XML, and none is anything the plug-in writes.

// The reader steps over a character by its first byte alone but searches the text by decoding it, so
// bytes that are not well-formed UTF-8 can lead it past the end.
bool isWellFormedUtf8 (std::string_view text)
{
    const auto byteAt = [&] (size_t i) { return static_cast<unsigned char> (text[i]); };

    for (size_t i = 0; i < text.size();)
    {
        const auto lead = byteAt (i);

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Each lead byte fixes the sequence's length and the range of its second byte, which rules
        // out overlong forms, surrogates and code points above U+10FFFF.
        size_t length = 2;
        unsigned int low = 0x80, high = 0xbf;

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

        if (text.size() - i < length || byteAt (i + 1) < low || byteAt (i + 1) > high)
            return false;

        for (size_t k = 2; k < length; ++k)
            if ((byteAt (i + k) & 0xc0) != 0x80)
                return false;

        i += length;
    }

    return true;
}

// Inside an element, a processing instruction followed by text makes the reader skip the instruction,
// then step back to read the text, again and again. Only the declaration may open the text.
bool hasInstructionAfterStart (std::string_view text)
{
    const auto start = std::min (text.find_first_not_of (" \t\r\n\v\f"), text.size());
    const auto declarationEnd = text.compare (start, 2, "<?") == 0 ? start + 2 : start;
    return text.find ("<?", declarationEnd) != std::string_view::npos;
}

// Every '&' must begin a predefined reference or a numeric one to a Unicode scalar value: the reader
// runs past the end of its text after an unfinished numeric reference, takes the name of an unknown
// entity for markup of its own, and writes a code point it cannot encode as bytes that are no UTF-8.
// (This refuses an '&' inside a comment or CDATA section too, which the plug-in never writes.)
bool hasMalformedReference (std::string_view text)
{
    const auto isScalarValue = [] (std::string_view digits, unsigned int base)
    {
        juce::uint32 value = 0;

        for (const auto c : digits)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (c));

            if (digit < 0 || static_cast<unsigned int> (digit) >= base)
                return false;

            value = value * base + static_cast<juce::uint32> (digit);

            if (value > 0x10ffff)
                return false;
        }

        return ! digits.empty() && value != 0 && (value < 0xd800 || value > 0xdfff);
    };

    for (auto ampersand = text.find ('&'); ampersand != std::string_view::npos; ampersand = text.find ('&', ampersand + 1))
    {
        const auto semicolon = text.find (';', ampersand + 1);

        if (semicolon == std::string_view::npos)
            return true;

        const auto name = text.substr (ampersand + 1, semicolon - ampersand - 1);
        const auto isPredefined = name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
        const auto isNumeric = name.size() > 1 && name[0] == '#'
                            && (name[1] == 'x' ? isScalarValue (name.substr (2), 16) : isScalarValue (name.substr (1), 10));

        if (! isPredefined && ! isNumeric)
            return true;
    }

    return false;
}

// An attribute written twice makes a document ill-formed. JUCE keeps both in the state, reads the first
// and saves the last, so the next save would not bring back the values that the block set.
bool hasRepeatedProperty (const juce::ValueTree& tree)
{
    std::set<juce::String> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (! names.insert (tree.getPropertyName (i).toString()).second)
            return true;

    for (const auto& child : tree)
        if (hasRepeatedProperty (child))
            return true;

    return false;
}

bool textIsUnsafeToParse (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return false;

    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    if (textLength <= 0)
        return false;

    // As for JUCE, a zero byte ends the text.
    std::string_view text (static_cast<const char*> (data) + 8, static_cast<size_t> (juce::jmin (sizeInBytes - 8, textLength)));
    text = text.substr (0, text.find ('\0'));

    return ! isWellFormedUtf8 (text) || hasInstructionAfterStart (text) || hasMalformedReference (text);
}
} // namespace

void TollvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    // JUCE flushes only values that changed since the last flush, so a parameter that a restored
    // block left out can come back here without its "value", and one whose restored value was snapped
    // back to the value it had before keeps the text it came with. Every saved PARAM carries the
    // value its parameter holds.
    for (auto child : state)
    {
        const auto* value = parameters.getRawParameterValue (child.getProperty ("id").toString());

        if (value == nullptr)
            continue;

        const auto* text = child.getPropertyPointer ("value");

        if (text == nullptr || ! juce::approximatelyEqual (static_cast<float> (*text), value->load()))
            child.setProperty ("value", static_cast<double> (value->load()), nullptr);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TollvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (textIsUnsafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! rootElementIsClosed (data, sizeInBytes, *xml) || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    if (hasRepeatedProperty (state))
        return;

    // JUCE reads a "value" of "nan" as not-a-number, which no range limit catches: read it like any
    // other text without a number, as 0.
    for (auto child : state)
    {
        const auto* value = child.getPropertyPointer ("value");

        if (value != nullptr && std::isnan (static_cast<double> (*value))
            && parameters.getParameter (child.getProperty ("id").toString()) != nullptr)
            child.setProperty ("value", 0.0, nullptr);
    }

    parameters.replaceState (state);
}
