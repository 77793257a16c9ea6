#include "StateRestoreCheck.h"
#include "StateSeedBlocks.h"

#include "processor/TollvaneProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
float decayOf (TollvaneProcessor& processor)
{
    return processor.parameters.getRawParameterValue ("decay")->load();
}

// The block around text given as raw bytes, which need not be UTF-8.
juce::MemoryBlock makeBlockFromBytes (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST (StateRestore, SavedStatesAndMalformedBlocksKeepEveryRestoreProperty)
{
    for (const auto& block : makeProcessorStateBlocks())
    {
        SCOPED_TRACE (block.name.toStdString());
        EXPECT_EQ (checkStateRestore (block.data.getData(), block.data.getSize()).toStdString(), "");
    }
}

// JUCE's XML reader steps over a multi-byte character by its first byte but searches by decoding, so
// bytes that are not UTF-8 led it past the end of its copy of the text (both found by the state fuzzer).
TEST (StateRestore, TextThatIsNotUtf8IsIgnored)
{
    const std::string declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const std::string inAttribute ("<Parameters><PARAM id=\"decay\" value=\"2.5\"/><X a=\"");

    const std::pair<const char*, std::string> texts[] {
        { "lead bytes ending the text", declaration + " <Parameters><PARAM id=\"decay\" va" + std::string (24, '\xf7') },
        { "leads without continuations", "<?xml=" + std::string (24, '\xe7') + declaration },
        { "a lone continuation", inAttribute + "\x80\"/></Parameters>" },
        { "an invalid byte", inAttribute + "\xff\"/></Parameters>" },
        { "an overlong slash", inAttribute + "\xc0\xaf\"/></Parameters>" },
        { "a surrogate", inAttribute + "\xed\xa0\x80\"/></Parameters>" },
        { "beyond U+10FFFF", inAttribute + "\xf4\x90\x80\x80\"/></Parameters>" },
        { "a lead cut by the end", inAttribute + "\"/></Parameters>\xc3" },
    };

    for (const auto& [name, text] : texts)
    {
        SCOPED_TRACE (name);
        const auto block = makeBlockFromBytes (text);
        EXPECT_EQ (checkStateRestore (block.getData(), block.getSize()).toStdString(), "");

        TollvaneProcessor processor;
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (decayOf (processor), 4.0f);
    }
}

// JUCE's XML reader skips a processing instruction, then steps back to read the text after it, for
// ever (found by the state fuzzer as a hang).
TEST (StateRestore, ProcessingInstructionsAfterTheDeclarationAreIgnored)
{
    const char* texts[] {
        "<Parameters><PARAM id=\"decay\" value=\"2.5\"/><?x?>text</Parameters>",
        "<Parameters><?x?><PARAM id=\"decay\" value=\"2.5\"/></Parameters>",
        "<?xml version=\"1.0\"?> <?style x?><Parameters><PARAM id=\"decay\" value=\"2.5\"/></Parameters>",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        const auto block = makeBlockFromBytes (text);
        EXPECT_EQ (checkStateRestore (block.getData(), block.getSize()).toStdString(), "");

        TollvaneProcessor processor;
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (decayOf (processor), 4.0f);
    }
}

// JUCE reads "nan" as a number that no range limit catches; it reached the sound as NaN.
TEST (StateRestore, NotANumberReadsAsZero)
{
    const auto block = makeProcessorBlock ("<Parameters><PARAM id=\"decay\" value=\"nan\"/>"
                                           "<PARAM id=\"brightness\" value=\" -NaN\"/>"
                                           "<PARAM id=\"rootNote\" value=\"nan\"/>"
                                           "<PARAM id=\"unknown\" value=\"nan\"/></Parameters>");
    EXPECT_EQ (checkStateRestore (block.getData(), block.getSize()).toStdString(), "");

    TollvaneProcessor processor;
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (decayOf (processor), 1.0f);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("brightness")->load(), 0.0f);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("rootNote")->load(), 0.0f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    EXPECT_TRUE (text.contains ("<PARAM id=\"unknown\" value=\"nan\"/>")) << text;
}

// JUCE's XML reader ran past the end of its text after an unfinished numeric reference, and read an
// unknown entity's name as markup (found by the state fuzzer); it also wrote a reference beyond Unicode
// as bytes that are not UTF-8.
TEST (StateRestore, MalformedReferencesAreIgnored)
{
    const std::string start ("<Parameters><PARAM id=\"decay\" value=\"2.5\"/>");
    const char* references[] { "&#x", "&#x;", "&#xM;", "&#;", "&#12a;", "&#0;", "&#xD800;", "&#x110000;",
                               "&#99999999999999;", "&AMP;", "&unknown;", "&<b>&#x;", "&amp" };

    for (const auto* reference : references)
    {
        for (const auto& text : { start + reference, start + reference + "</Parameters>",
                                  start + "<X a=\"" + reference + "\"/></Parameters>" })
        {
            SCOPED_TRACE (text);
            const auto block = makeBlockFromBytes (text);
            EXPECT_EQ (checkStateRestore (block.getData(), block.getSize()).toStdString(), "");

            TollvaneProcessor processor;
            processor.setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (decayOf (processor), 4.0f);
        }
    }
}

TEST (StateRestore, WellFormedReferencesAreRead)
{
    const auto block = makeBlockFromBytes ("<Parameters><PARAM id=\"decay\" value=\"&#50;&#x2e;5\"/>"
                                           "<X a=\"&amp;&lt;&gt;&quot;&apos;&#x1F514;\"/></Parameters>");
    TollvaneProcessor processor;
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (decayOf (processor), 2.5f);
    EXPECT_EQ (checkStateRestore (block.getData(), block.getSize()).toStdString(), "");
}

// With an attribute written twice, JUCE read the first and saved the last, so the next save did not
// restore what was playing (found by the state fuzzer).
TEST (StateRestore, AnAttributeWrittenTwiceIsIgnored)
{
    const char* texts[] {
        "<Parameters><PARAM id=\"decay\" value=\"12ness\" value=\"abc\"/></Parameters>",
        "<Parameters><PARAM id=\"decay\" value=\"2.5\"/><PARAM id=\"x\" id=\"y\"/></Parameters>",
        "<Parameters a=\"1\" a=\"1\"><PARAM id=\"decay\" value=\"2.5\"/></Parameters>",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        const auto block = makeProcessorBlock (text);
        EXPECT_EQ (checkStateRestore (block.getData(), block.getSize()).toStdString(), "");

        TollvaneProcessor processor;
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (decayOf (processor), 4.0f);
    }
}

// JUCE reads a number's exponent into an int without a bound (found by the state fuzzer as an
// overflow); whatever such texts read as, the parameters stay in their ranges.
TEST (StateRestore, NumberTextsOfAnySizeLeaveParametersInRange)
{
    for (const auto* value : { "1e39", "-1e39", "inf", "-inf", "1e3938418579", "1e-3938418579",
                               "99999999999999999999999999999999999999999", "0x10", "+.5e+1" })
    {
        SCOPED_TRACE (value);
        const auto block = makeProcessorBlock (juce::String ("<Parameters><PARAM id=\"decay\" value=\"") + value
                                               + "\"/><PARAM id=\"rootNote\" value=\"" + value + "\"/></Parameters>");
        EXPECT_EQ (checkStateRestore (block.getData(), block.getSize()).toStdString(), "");
    }
}

// JUCE rewrites a restored value's text only when the parameter's value changed, so a text that snapped
// back to the value the parameter already had was saved as it came (found by the state fuzzer: the
// same block saved differently depending on the values before it).
TEST (StateRestore, ARestoredTextThatSnapsToTheFormerValueIsSavedAsTheValue)
{
    const auto block = makeProcessorBlock ("<Parameters><PARAM id=\"pentatonicQuantize\" value=\".10\"/>"
                                           "<PARAM id=\"decay\" value=\"4.001\"/></Parameters>");
    EXPECT_EQ (checkStateRestore (block.getData(), block.getSize()).toStdString(), "");

    TollvaneProcessor processor;
    processor.parameters.getParameter ("pentatonicQuantize")->setValueNotifyingHost (0.0f);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    EXPECT_TRUE (text.contains ("<PARAM id=\"pentatonicQuantize\" value=\"0.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"decay\" value=\"4.0\"/>")) << text;
}

TEST (StateRestore, TextInUtf8BeyondAsciiIsRead)
{
    const auto block = makeBlockFromBytes ("<Parameters><PARAM id=\"decay\" value=\"2.5\"/>"
                                           "<X a=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x94\"/></Parameters>");
    TollvaneProcessor processor;
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (decayOf (processor), 2.5f);
}
