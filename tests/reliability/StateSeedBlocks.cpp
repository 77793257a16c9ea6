/*
 * Builds named byte blocks for state restore tests: states saved by a real TollvaneProcessor, and
 * hand-built blocks laid out as four magic bytes, a 32-bit length, UTF-8 text and a zero byte,
 * whose fields disagree or whose XML is malformed, very deep or very wide. withHeader writes that
 * layout from any magic and length, makeProcessorBlock derives a matching length for given XML,
 * and firstBytes cuts blocks short. makeComponentStateBlocks passes every processor block through
 * withTrailer to append the VST3 component's bypass trailer.
 */
#include "StateSeedBlocks.h"

#include "processor/TollvaneProcessor.h"

namespace
{
// Prefixed to every text that makeProcessorBlock builds, so its bytes, trailing space included,
// count toward the stored length.
constexpr auto declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The length is taken separately from the text so that callers can make it disagree. A consistent
// block has 8 + textLength + 1 bytes, because the terminator is not counted.
juce::MemoryBlock withHeader (const char* magic, juce::uint32 textLength, const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt (static_cast<int> (textLength));
    // Writes the UTF-8 bytes without a terminator, so the explicit zero byte that follows is the
    // only one.
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Plain values are mapped through each parameter's own range before they are set. Ids that the
// processor does not know are skipped without notice.
juce::MemoryBlock savedState (const std::vector<std::pair<const char*, float>>& values)
{
    TollvaneProcessor processor;

    for (const auto& [id, value] : values)
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The root with a decay element and then the given markup, so that a restore which accepts it shows.
juce::MemoryBlock documentHolding (const juce::String& inside)
{
    return makeProcessorBlock ("<Parameters><PARAM id=\"decay\" value=\"2.5\"/>" + inside + "</Parameters>");
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& block, size_t size)
{
    // Clamps to the block's size, so asking for more bytes than the block holds returns the whole
    // block.
    return { block.getData(), juce::jmin (size, block.getSize()) };
}

// JUCE's VST3 component writes eight zero bytes, its private value tree, that tree's size and a marker.
juce::MemoryBlock withTrailer (const juce::MemoryBlock& block, bool bypassed, juce::int64 sizeToWrite = -1)
{
    juce::MemoryOutputStream out;
    out.write (block.getData(), block.getSize());
    // The eight zero bytes that the trailer begins with.
    out.writeInt64 (0);

    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", bypassed, nullptr);
    const auto treeStart = out.getDataSize();
    privateData.writeToStream (out);
    // The tree's byte count is measured from the stream position, so the size written later
    // matches what writeToStream actually produced.
    const auto treeSize = static_cast<juce::int64> (out.getDataSize() - treeStart);

    // A negative sizeToWrite keeps the measured size, while any other value overrides it. For
    // example, 0 gives the "trailer-size-zero" case.
    out.writeInt64 (sizeToWrite >= 0 ? sizeToWrite : treeSize);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}
} // namespace

juce::String nestedElements (int levels)
{
    // For levels = 2 this gives "<a><a></a></a>".
    return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
}

juce::String elementWithAttributes (int count)
{
    // For count = 2 this gives <X a0="0" a1="1"/>.
    juce::String text ("<X");

    for (int i = 0; i < count; ++i)
        text << " a" << i << "=\"" << i << "\"";

    return text + "/>";
}

juce::MemoryBlock makeProcessorBlock (const juce::String& xmlText)
{
    const auto text = declaration + xmlText;
    // The length counts the UTF-8 bytes of the declaration plus the XML, not the terminator.
    return withHeader ("VC2!", static_cast<juce::uint32> (text.getNumBytesAsUTF8()), text);
}

std::vector<NamedBlock> makeProcessorStateBlocks()
{
    const auto fresh = savedState ({});
    const auto changed = savedState ({ { "pentatonicQuantize", 0.0f }, { "rootNote", 9.0f }, { "scale", 3.0f },
                                       { "brightness", 0.125f }, { "decay", 7.25f }, { "reverb", 1.0f },
                                       { "panWidth", 0.0f } });
    // Takes the fresh block to have withHeader's layout, so the text is every byte after the
    // 8-byte header except the final zero.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (fresh.getData()) + 8,
                                              static_cast<int> (fresh.getSize()) - 9);
    const auto textLength = static_cast<juce::uint32> (text.getNumBytesAsUTF8());

    auto lengthCountingTerminator = fresh;
    // Byte 4 is the lowest byte of the little-endian length, so this raises the stored length by
    // one to include the terminator.
    lengthCountingTerminator[4] = static_cast<char> (lengthCountingTerminator[4] + 1);

    return {
        { "fresh", fresh },
        { "changed", changed },
        { "decay-only", makeProcessorBlock ("<Parameters><PARAM id=\"decay\" value=\"2.5\"/></Parameters>") },
        { "upper-case-root", makeProcessorBlock ("<PARAMETERS><PARAM id=\"scale\" value=\"2.0\"/></PARAMETERS>") },
        { "lower-case-root", makeProcessorBlock ("<parameters><PARAM id=\"rootNote\" value=\"4.0\"/></parameters>") },
        { "out-of-range", makeProcessorBlock ("<Parameters><PARAM id=\"decay\" value=\"12\"/>"
                                              "<PARAM id=\"rootNote\" value=\"20\"/>"
                                              "<PARAM id=\"brightness\" value=\"abc\"/></Parameters>") },
        { "extra-elements", makeProcessorBlock ("<Parameters extra=\"1\"><PARAM id=\"unknown\" value=\"3\"/>"
                                                "<PARAM id=\"reverb\" value=\"0.25\" note=\"x\"/>"
                                                "<GROUP><PARAM id=\"decay\" value=\"2\"/></GROUP></Parameters>") },
        { "number-texts", makeProcessorBlock ("<Parameters><PARAM id=\"decay\" value=\"1e39\"/>"
                                              "<PARAM id=\"brightness\" value=\"-inf\"/>"
                                              "<PARAM id=\"reverb\" value=\" +0.5e-1x\"/>"
                                              "<PARAM id=\"panWidth\" value=\"nan\"/></Parameters>") },
        { "duplicate-ids", makeProcessorBlock ("<Parameters><PARAM id=\"decay\" value=\"2\"/>"
                                               "<PARAM id=\"decay\" value=\"3\"/></Parameters>") },
        { "empty", {} },
        { "header-only", firstBytes (fresh, 8) },
        { "reversed-magic", withHeader ("!2CV", textLength, text) },
        { "zero-length", withHeader ("VC2!", 0, text) },
        { "negative-length", withHeader ("VC2!", 0x80000000u, text) },
        { "huge-length", withHeader ("VC2!", 0x7fffffffu, text) },
        { "no-terminator", firstBytes (fresh, fresh.getSize() - 1) },
        { "length-counts-terminator", lengthCountingTerminator },
        { "truncated-text", firstBytes (fresh, fresh.getSize() / 2) },
        { "broken-xml", makeProcessorBlock ("<Parameters><PARAM id=\"decay\" value=\"2\"></Parameters>") },
        { "wrong-root", makeProcessorBlock ("<PARAM id=\"decay\" value=\"2\"/>") },
        // Depth and width at the bounds of a restore and beyond: 3,300 levels overflowed a 1 MB stack in
        // JUCE's recursive parser, and an element's attributes cost quadratic time at every save.
        { "deep-at-bound", documentHolding (nestedElements (63)) },
        { "deep", documentHolding (nestedElements (3300)) },
        { "attributes-at-bound", documentHolding (elementWithAttributes (64)) },
        { "many-attributes", documentHolding (elementWithAttributes (2000)) },
        { "many-children", documentHolding (juce::String::repeatedString ("<X a=\"1\"/>", 2000)) },
    };
}

std::vector<NamedBlock> makeComponentStateBlocks()
{
    std::vector<NamedBlock> blocks;

    // Every processor block keeps its name and gains an unbypassed trailer.
    for (const auto& block : makeProcessorStateBlocks())
        blocks.push_back ({ block.name, withTrailer (block.data, false) });

    // Builds the processor blocks again and takes the first one, which is "fresh".
    const auto fresh = makeProcessorStateBlocks().front().data;
    blocks.push_back ({ "bypassed", withTrailer (fresh, true) });
    blocks.push_back ({ "trailer-size-zero", withTrailer (fresh, false, 0) });
    // A trailer with no processor data in front of it.
    blocks.push_back ({ "trailer-only", withTrailer ({}, false) });
    return blocks;
}
