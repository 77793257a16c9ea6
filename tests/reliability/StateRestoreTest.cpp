#include "StateRestoreCheck.h"
#include "StateSeedBlocks.h"

#include "processor/TollvaneProcessor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{
float rawValue (TollvaneProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

float decayOf (TollvaneProcessor& processor)
{
    return rawValue (processor, "decay");
}

// The block around text given as raw bytes, which need not be UTF-8 and may hold a zero byte.
juce::MemoryBlock makeBlockFromBytes (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

enum class Outcome
{
    accepted,
    refused
};

struct TextCase
{
    std::string name;
    std::string text;
    Outcome outcome;
};

void PrintTo (const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
const std::string decayElement ("<PARAM id=\"decay\" value=\"2.5\"/>");

// A whole document that sets decay to 2.5, with the given markup inside the root after that element.
std::string documentHolding (const std::string& inside)
{
    return declaration + "<Parameters>" + decayElement + inside + "</Parameters>";
}

std::string inAttribute (const std::string& bytes)
{
    return documentHolding ("<X a=\"" + bytes + "\"/>");
}

// Each text sets decay to 2.5 and names no other parameter, so an accepted one shows in every value.
// The deepest accepted document nests 64 elements, the root included; an element may carry 64
// attributes.
std::vector<TextCase> textCases()
{
    using O = Outcome;

    return {
        { "SavedShape", documentHolding (""), O::accepted },
        { "WithoutDeclaration", "<Parameters>" + decayElement + "</Parameters>", O::accepted },
        { "MarkupCharactersInCommentAndCdata", documentHolding ("<!-- & <? --><![CDATA[ & <?x ]]>"), O::accepted },
        { "CommentAndInstructionAroundRoot", declaration + "<?style x?><!-- c --><Parameters>" + decayElement
                                             + "</Parameters><!-- c --><?x y?> ", O::accepted },
        { "References", declaration + "<Parameters><PARAM id=\"decay\" value=\"&#50;&#x2e;5\"/>"
                        "<X a=\"&amp;&lt;&gt;&quot;&apos;&#x1F514;\"/></Parameters>", O::accepted },
        { "Utf8BeyondAscii", inAttribute ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x94"), O::accepted },
        { "ZeroByteEndsTheText", documentHolding ("") + std::string (1, '\0') + "<junk", O::accepted },
        { "DepthAtBound", documentHolding (nestedElements (63).toStdString()), O::accepted },
        { "AttributesAtBound", documentHolding (elementWithAttributes (64).toStdString()), O::accepted },

        { "DepthBeyondBound", documentHolding (nestedElements (64).toStdString()), O::refused },
        { "AttributesBeyondBound", documentHolding (elementWithAttributes (65).toStdString()), O::refused },
        { "DocumentType", declaration + "<!DOCTYPE Parameters>" + "<Parameters>" + decayElement + "</Parameters>", O::refused },
        { "EntityDeclaration", declaration + "<!DOCTYPE Parameters [<!ENTITY d \"2.5\">]>"
                               "<Parameters><PARAM id=\"decay\" value=\"&d;\"/></Parameters>", O::refused },
        { "InstructionInsideRoot", documentHolding ("<?x?>text"), O::refused },
        { "SecondElementAfterRoot", documentHolding ("") + "<X/>", O::refused },
        { "DoubledEndTag", documentHolding ("") + "</Parameters>", O::refused },
        { "MismatchedEndTag", declaration + "<Parameters>" + decayElement + "</X>", O::refused },
        { "UnclosedRoot", declaration + "<Parameters>" + decayElement, O::refused },
        { "AttributeWrittenTwice", documentHolding ("<X a=\"1\" a=\"1\"/>"), O::refused },
        { "ByteOrderMark", "\xef\xbb\xbf" + documentHolding (""), O::refused },
        { "ReferenceToU0001", inAttribute ("&#x1;"), O::refused },
        { "ReferenceToASurrogate", inAttribute ("&#xD800;"), O::refused },
        { "ReferenceBeyondUnicode", inAttribute ("&#x110000;"), O::refused },
        { "UnfinishedReference", inAttribute ("&#x"), O::refused },
        { "UnknownEntity", inAttribute ("&unknown;"), O::refused },
        { "LoneContinuationByte", inAttribute ("\x80"), O::refused },
        { "ByteFF", inAttribute ("\xff"), O::refused },
        { "LeadsWithoutContinuations", inAttribute (std::string (24, '\xe7')), O::refused },
        { "OverlongSlash", inAttribute ("\xc0\xaf"), O::refused },
        { "EncodedSurrogate", inAttribute ("\xed\xa0\x80"), O::refused },
        { "EncodedBeyondU10FFFF", inAttribute ("\xf4\x90\x80\x80"), O::refused },
        { "LeadCutByTheEnd", documentHolding ("") + "<!--\xc3-->", O::refused },
        // Bytes are read as UTF-8 whatever encoding the declaration names.
        { "LatinOneDeclaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Parameters>" + decayElement
                                 + "<X a=\"\xe9\"/></Parameters>", O::refused },
    };
}

class StateText : public testing::TestWithParam<TextCase> {};

// Starts from values away from the defaults, so an accepted text (decay 2.5, the rest back to their
// defaults) and a refused one (every value as it was) cannot be mistaken for each other.
TEST_P (StateText, RestoresOnlyWhenTheRuleAllows)
{
    const auto& c = GetParam();
    const auto block = makeBlockFromBytes (c.text);

    TollvaneProcessor defaults, processor;
    processor.parameters.getParameter ("decay")->setValueNotifyingHost (0.75f);
    processor.parameters.getParameter ("rootNote")->setValueNotifyingHost (0.5f);
    processor.parameters.getParameter ("brightness")->setValueNotifyingHost (0.25f);
    const auto rootNoteBefore = rawValue (processor, "rootNote");
    const auto brightnessBefore = rawValue (processor, "brightness");
    const auto decayBefore = decayOf (processor);

    processor.setStateInformation (block.getData(), (int) block.getSize());

    if (c.outcome == Outcome::accepted)
    {
        EXPECT_EQ (decayOf (processor), 2.5f);
        EXPECT_EQ (rawValue (processor, "rootNote"), rawValue (defaults, "rootNote"));
        EXPECT_EQ (rawValue (processor, "brightness"), rawValue (defaults, "brightness"));
    }
    else
    {
        EXPECT_EQ (decayOf (processor), decayBefore);
        EXPECT_EQ (rawValue (processor, "rootNote"), rootNoteBefore);
        EXPECT_EQ (rawValue (processor, "brightness"), brightnessBefore);
    }

    EXPECT_EQ (checkStateRestore (block.getData(), block.getSize()).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P (Rule, StateText, testing::ValuesIn (textCases()),
                          [] (const testing::TestParamInfo<TextCase>& param) { return param.param.name; });
} // namespace

TEST (StateRestore, SavedStatesAndMalformedBlocksKeepEveryRestoreProperty)
{
    for (const auto& block : makeProcessorStateBlocks())
    {
        SCOPED_TRACE (block.name.toStdString());
        EXPECT_EQ (checkStateRestore (block.data.getData(), block.data.getSize()).toStdString(), "");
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
