#include "processor/TollvaneProcessor.h"

#include <expat.h>

#include <cmath>
#include <cstring>

namespace
{
/*  Which state texts restore.

    The text is exactly what JUCE's parser is given: the bytes after the header, as many as the text
    length counts and the block holds, ending early at the first zero byte. It restores only when it is
    a well-formed XML 1.0 document in UTF-8, without a byte order mark, such that
      - it has no document type declaration,
      - its processing instructions stand only before or after the root element,
      - its elements nest no deeper than maxElementDepth (the root counts as depth 1),
      - no element carries more than maxAttributesPerElement attributes,
    and its root element's name equals the parameter state's type, ignoring case. Any other text is
    refused and changes nothing.

    Expat decides all but the last point before JUCE's parser sees the text; JUCE then parses the same
    text and installs the tree. Expat reads the whole text in one pass without recursion and checks
    every well-formedness constraint, UTF-8 included. JUCE's reader needs the rest: it recurses once
    per level, loops for ever on an instruction followed by text inside an element, misreads entity
    declarations and does not skip a byte order mark; and a tree's attributes are copied in time
    quadratic in their number at every save. The plug-in itself writes depth 2 and two attributes.
*/
constexpr int maxElementDepth = 64;
constexpr int maxAttributesPerElement = 64;

class WellFormednessCheck
{
public:
    static bool accepts (const char* text, int length)
    {
        constexpr unsigned char byteOrderMark[] { 0xef, 0xbb, 0xbf };

        if (length >= 3 && std::memcmp (text, byteOrderMark, 3) == 0)
            return false;

        // Naming the encoding here overrides the one the document declares, so no declaration can
        // change how its bytes are read: they are UTF-8, as for JUCE.
        auto* parser = XML_ParserCreate ("UTF-8");

        if (parser == nullptr)
            return false;

        WellFormednessCheck check { parser };
        XML_SetUserData (parser, &check);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetProcessingInstructionHandler (parser, processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);

        // A stop in a handler makes the parse fail with XML_ERROR_ABORTED: refused like any other error.
        const auto status = XML_Parse (parser, text, length, XML_TRUE);
        XML_ParserFree (parser);
        return status == XML_STATUS_OK && ! check.refused;
    }

private:
    explicit WellFormednessCheck (XML_Parser p) : parser (p) {}

    // Expat may still deliver a callback or two after a stop; once refused, the text stays refused.
    void refuse()
    {
        if (! refused)
            XML_StopParser (parser, XML_FALSE);

        refused = true;
    }

    static void XMLCALL startElement (void* userData, const XML_Char*, const XML_Char** attributes)
    {
        auto& check = *static_cast<WellFormednessCheck*> (userData);

        int numAttributes = 0;

        for (auto** name = attributes; *name != nullptr; name += 2)
            ++numAttributes;

        if (++check.depth > maxElementDepth || numAttributes > maxAttributesPerElement)
            check.refuse();
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        --static_cast<WellFormednessCheck*> (userData)->depth;
    }

    static void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        auto& check = *static_cast<WellFormednessCheck*> (userData);

        if (check.depth > 0)
            check.refuse();
    }

    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<WellFormednessCheck*> (userData)->refuse();
    }

    XML_Parser parser;
    int depth = 0;
    bool refused = false;
};

// The text as JUCE's getXmlFromBinary takes it from the block, checked by the rule above; a block
// whose header JUCE refuses is refused here too.
bool textIsAcceptable (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return false;

    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    if (textLength <= 0)
        return false;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = static_cast<size_t> (juce::jmin (sizeInBytes - 8, textLength));
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    const auto length = zero != nullptr ? static_cast<size_t> (zero - text) : available;

    return WellFormednessCheck::accepts (text, static_cast<int> (length));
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
    if (! textIsAcceptable (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);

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
