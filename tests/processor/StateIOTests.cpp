/*
 * Checks how TollvaneProcessor saves and restores its parameters as a binary block of 4 magic
 * bytes, a 4-byte little-endian text length, XML text and a zero terminator. The helpers build
 * such blocks by hand so the length, the terminator and the root element can be varied. textOf and
 * xmlOf read the text back out of a saved block. The tests cover a fresh save's exact bytes, round
 * trips, files saved by earlier builds, malformed and cut blocks that must change nothing,
 * clamping of restored values, kept unknown content, and restores racing an audio thread.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

using namespace TestHelpers;

namespace
{
// Every block built here starts its text with this declaration, trailing space included, matching
// what a save writes.
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

juce::MemoryBlock save (TollvaneProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (TollvaneProcessor& p, const juce::MemoryBlock& block)
{
    // The size is narrowed to int, as setStateInformation takes it.
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// The magic, a little-endian text length (the text's own unless given), the text and a terminator.
juce::MemoryBlock blockFromText (const juce::String& text, std::optional<juce::uint32> lengthField = {},
                                 bool withTerminator = true)
{
    // Counts UTF-8 bytes, not characters, since both the length field and the appended text are
    // byte counts.
    const auto textBytes = text.getNumBytesAsUTF8();
    const auto length = lengthField.value_or (static_cast<juce::uint32> (textBytes));
    // Lowest byte first: a length of 350 becomes 0x5e 0x01 0x00 0x00.
    const unsigned char lengthBytes[] { static_cast<unsigned char> (length & 0xff),
                                        static_cast<unsigned char> ((length >> 8) & 0xff),
                                        static_cast<unsigned char> ((length >> 16) & 0xff),
                                        static_cast<unsigned char> ((length >> 24) & 0xff) };
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    block.append (lengthBytes, 4);
    block.append (text.toRawUTF8(), textBytes);

    // Appends one zero byte, the only content of the literal "".
    if (withTerminator)
        block.append ("", 1);

    return block;
}

juce::MemoryBlock blockFromRoot (const juce::String& rootElement)
{
    return blockFromText (declaration + rootElement);
}

juce::String textOf (const juce::MemoryBlock& block)
{
    // Under 9 bytes there is no room for the 8-byte header plus terminator, so no text is
    // returned.
    if (block.getSize() < 9)
        return {};

    // Skips the 8 header bytes and drops the final byte as the terminator, without reading the
    // length field.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize()) - 9);
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::parseXML (textOf (block));
}

// Moves every parameter away from its default, so that any reset or change shows.
void setNonDefaultValues (TollvaneProcessor& p)
{
    setRaw (p, ParameterIDs::pentatonicQuantize, 0.0f);
    setRaw (p, ParameterIDs::rootNote, 7.0f);
    setRaw (p, ParameterIDs::scale, 2.0f);
    setRaw (p, ParameterIDs::brightness, 0.25f);
    setRaw (p, ParameterIDs::decay, 6.5f);
    setRaw (p, ParameterIDs::reverb, 0.1f);
    setRaw (p, ParameterIDs::panWidth, 0.333f);
}

// Raw defaults in allRawValues order; panWidth is written as the exact float the parameter reads
// back, not as 0.7f.
const std::vector<float> defaultRawValues { 1.0f, 0.0f, 0.0f, 0.6f, 4.0f, 0.55f, 0.70000005f };
} // namespace

TEST (StateIO, NewProcessorSavesTheExpected359Bytes)
{
    const juce::String expectedText = juce::String (declaration)
        + "<Parameters>"
          "<PARAM id=\"brightness\" value=\"0.6000000238418579\"/>"
          "<PARAM id=\"decay\" value=\"4.0\"/>"
          "<PARAM id=\"panWidth\" value=\"0.7000000476837158\"/>"
          "<PARAM id=\"pentatonicQuantize\" value=\"1.0\"/>"
          "<PARAM id=\"reverb\" value=\"0.550000011920929\"/>"
          "<PARAM id=\"rootNote\" value=\"0.0\"/>"
          "<PARAM id=\"scale\" value=\"0.0\"/>"
          "</Parameters>";

    TollvaneProcessor processor;
    const auto block = save (processor);

    // 359 bytes = 4 magic + 4 length + 350 text + 1 terminator; 350 is 0x15e, hence the length
    // bytes checked next.
    ASSERT_EQ (block.getSize(), 359u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!\x5e\x01\x00\x00", 8), 0);
    EXPECT_EQ (textOf (block), expectedText);
    // The last byte is the zero terminator.
    EXPECT_EQ (bytes[358], 0);
    // Rebuilding the block from the expected text must give the same bytes, which ties
    // blockFromText to the real format.
    EXPECT_EQ (block, blockFromText (expectedText));
}

TEST (StateIO, SavingTwiceGivesTheSameBlockWhateverTheDestinationHeld)
{
    TollvaneProcessor processor;
    setNonDefaultValues (processor);

    const auto first = save (processor);

    // 1000 bytes of 0xab already sit in the destination. Equality with the first save shows
    // getStateInformation replaces the old contents instead of appending or leaving a tail.
    juce::MemoryBlock second (1000, false);
    second.fillWith (0xab);
    processor.getStateInformation (second);

    EXPECT_EQ (first, second);
}

TEST (StateIO, SavedBlockRestoresTheSameValuesAndBytesInAnotherInstance)
{
    TollvaneProcessor source;
    setNonDefaultValues (source);
    const auto block = save (source);

    TollvaneProcessor target;
    restore (target, block);

    EXPECT_EQ (allRawValues (target), allRawValues (source));
    // Saving the restored instance must reproduce the source's bytes, not just its values.
    EXPECT_EQ (save (target), block);
}

// Blocks saved by an earlier build, kept as files: each must restore to the values it was saved with
// and save again to the same bytes, whatever check a restore makes of its text.
TEST (StateIO, BlocksSavedByEarlierBuildsRestoreAndSaveByteForByte)
{
    struct SavedBlock
    {
        const char* file;
        std::vector<float> values; // pentatonicQuantize, rootNote, scale, brightness, decay, reverb, panWidth
    };

    const SavedBlock savedBlocks[] {
        { "fresh.bin",            defaultRawValues },
        { "non-default.bin",      { 0.0f, 7.0f, 2.0f, 0.3f, 6.5f, 0.1f, 0.333f } },
        // Restored from a block with an unknown element, unknown attributes and escaped characters.
        { "unknown-content.bin",  { 1.0f, 4.0f, 0.0f, 0.6f, 3.0f, 0.55f, 0.70000005f } },
        // Restored from a block whose root name is written in capitals.
        { "capitalised-root.bin", { 1.0f, 0.0f, 2.0f, 0.6f, 4.0f, 0.25f, 0.70000005f } },
    };

    for (const auto& saved : savedBlocks)
    {
        SCOPED_TRACE (saved.file);
        juce::MemoryBlock block;
        // A file that fails to load stops this row through the ASSERT.
        ASSERT_TRUE (juce::File (TOLLVANE_STATE_BLOCKS_DIR).getChildFile (saved.file).loadFileAsData (block));

        // Start away from every value the block holds, so that each one has to come from the block.
        TollvaneProcessor processor;
        // pentatonicQuantize takes the opposite of the block's value; each other setting differs
        // from every row's value.
        setRaw (processor, ParameterIDs::pentatonicQuantize, 1.0f - saved.values[0]);
        setRaw (processor, ParameterIDs::rootNote, 11.0f);
        setRaw (processor, ParameterIDs::scale, 3.0f);
        setRaw (processor, ParameterIDs::brightness, 0.9f);
        setRaw (processor, ParameterIDs::decay, 1.5f);
        setRaw (processor, ParameterIDs::reverb, 0.9f);
        setRaw (processor, ParameterIDs::panWidth, 0.05f);

        restore (processor, block);

        EXPECT_EQ (allRawValues (processor), saved.values);
        // The block must come back byte for byte, including unknown content and a root name in
        // capitals.
        EXPECT_EQ (save (processor), block);
    }
}

TEST (StateIO, MalformedBlocksChangeNothing)
{
    const auto good = blockFromRoot ("<Parameters><PARAM id=\"decay\" value=\"2.5\"/></Parameters>");

    struct BadBlock
    {
        juce::String name;
        juce::MemoryBlock block;
    };

    // The empty block first; the loop then adds every prefix of 1 to 8 bytes, none of which holds
    // a complete header.
    std::vector<BadBlock> cases { { "empty", {} } };

    for (size_t size = 1; size <= 8; ++size)
        cases.push_back ({ "first " + juce::String (size) + " bytes", juce::MemoryBlock (good.getData(), size) });

    // Copies the good block and overwrites one byte; used below to put a zero inside the text.
    auto withByteAt = [&good] (size_t index, char value)
    {
        auto block = good;
        static_cast<char*> (block.getData())[index] = value;
        return block;
    };

    auto reversedMagic = good;
    reversedMagic.copyFrom ("!2CV", 0, 4);
    cases.push_back ({ "magic reversed", reversedMagic });
    // Length fields that are zero, have only the top bit set, or are all ones, each around an
    // otherwise valid text.
    cases.push_back ({ "length 0", blockFromText (juce::String (declaration) + "<Parameters/>", 0u) });
    cases.push_back ({ "length 0x80000000", blockFromText (juce::String (declaration) + "<Parameters/>", 0x80000000u) });
    cases.push_back ({ "length 0xFFFFFFFF", blockFromText (juce::String (declaration) + "<Parameters/>", 0xffffffffu) });
    // Drops the last 20 bytes, so the text ends early while the length still claims all of it.
    cases.push_back ({ "cut inside the text", juce::MemoryBlock (good.getData(), good.getSize() - 20) });
    // A length of 30 ends partway through the declaration.
    cases.push_back ({ "length stops inside the text", blockFromText (juce::String (declaration) + "<Parameters/>", 30u) });
    cases.push_back ({ "zero byte inside the text", withByteAt (good.getSize() - 20, '\0') });
    cases.push_back ({ "unclosed root", blockFromRoot ("<Parameters><PARAM id=\"decay\" value=\"2.5\"/>") });
    cases.push_back ({ "not XML", blockFromText ("decay=2.5") });
    // Well-formed XML whose root is PARAM instead of Parameters; the next two roots are one letter
    // shorter or longer than Parameters.
    cases.push_back ({ "root PARAM", blockFromRoot ("<PARAM id=\"decay\" value=\"2.5\"/>") });
    cases.push_back ({ "root one letter short", blockFromRoot ("<Parameter><PARAM id=\"decay\" value=\"2.5\"/></Parameter>") });
    cases.push_back ({ "root one letter long", blockFromRoot ("<Parameterss><PARAM id=\"decay\" value=\"2.5\"/></Parameterss>") });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A fresh processor per case with every value off its default, so a reset to defaults
        // would also show.
        TollvaneProcessor processor;
        setNonDefaultValues (processor);
        const auto valuesBefore = allRawValues (processor);
        const auto blockBefore = save (processor);

        restore (processor, c.block);

        EXPECT_EQ (allRawValues (processor), valuesBefore);
        // The bytes must also be unchanged, so a bad block may not alter stored text or extra
        // content either.
        EXPECT_EQ (save (processor), blockBefore);
    }

    TollvaneProcessor processor;
    setNonDefaultValues (processor);
    const auto valuesBefore = allRawValues (processor);
    // Null data and negative sizes, INT_MIN included, must also be ignored.
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (good.getData(), -1);
    processor.setStateInformation (good.getData(), std::numeric_limits<int>::min());
    EXPECT_EQ (allRawValues (processor), valuesBefore);
}

TEST (StateIO, EveryCutOfASavedBlockInsideItsTextChangesNothing)
{
    // Among these cuts are the ones JUCE's parser alone forgives: inside the root's start tag, which
    // would reset every parameter, and inside its end tag.
    TollvaneProcessor source;
    setRaw (source, ParameterIDs::decay, 2.0f);
    setRaw (source, ParameterIDs::rootNote, 4.0f);
    const auto block = save (source);

    // size + 1 < total keeps every cut at least one byte short of the terminator, so each loses
    // some text. Dropping only the terminator is the no-terminator case of the next test, which
    // does restore.
    for (size_t size = 0; size + 1 < block.getSize(); ++size)
    {
        SCOPED_TRACE ("first " + std::to_string (size) + " bytes");
        TollvaneProcessor processor;
        setNonDefaultValues (processor);
        const auto valuesBefore = allRawValues (processor);

        processor.setStateInformation (block.getData(), static_cast<int> (size));

        // ASSERT stops at the first cut that changes anything, rather than reporting every later
        // cut too.
        ASSERT_EQ (allRawValues (processor), valuesBefore);
    }
}

TEST (StateIO, BlocksWithoutTerminatorWithLongLengthsOrTrailingBytesRestore)
{
    const juce::String text = juce::String (declaration)
                            + "<Parameters><PARAM id=\"decay\" value=\"2.5\"/><PARAM id=\"brightness\" value=\"0.25\"/></Parameters>";
    const auto textLength = static_cast<juce::uint32> (text.getNumBytesAsUTF8());

    auto withTrailer = blockFromText (text);
    // 19 bytes: four zero bytes and then the 15 characters of text, all after the terminator.
    withTrailer.append ("\0\0\0\0JUCEPrivateData", 19);

    struct GoodBlock
    {
        const char* name;
        juce::MemoryBlock block;
    };

    // Each block must restore even though its length field, terminator or trailing bytes differ
    // from what a save writes.
    const GoodBlock cases[] {
        { "no terminator", blockFromText (text, {}, false) },
        { "length counts the terminator", blockFromText (text, textLength + 1) },
        { "length far beyond the block", blockFromText (text, 0x7fffffffu) },
        { "bytes after the terminator", withTrailer },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TollvaneProcessor processor;
        restore (processor, c.block);

        EXPECT_EQ (raw (processor, ParameterIDs::decay), 2.5f);
        EXPECT_EQ (raw (processor, ParameterIDs::brightness), 0.25f);
    }
}

TEST (StateIO, BlockNamingOnlyDecayResetsTheRestAndTheNextSaveCarriesEveryValue)
{
    // Brightness moves first, so the restore changes it; the others sit at defaults throughout,
    // which is where JUCE alone would save them without a value.
    TollvaneProcessor processor;
    setRaw (processor, ParameterIDs::brightness, 0.25f);
    // The result is discarded; the save only runs before the restore.
    save (processor);

    restore (processor, blockFromRoot ("<Parameters><PARAM id=\"decay\" value=\"2.5\"/></Parameters>"));

    auto expected = defaultRawValues;
    // Index 4 is decay in allRawValues order.
    expected[4] = 2.5f;
    EXPECT_EQ (allRawValues (processor), expected);

    // The restored decay element stays first, and the parameters the block lacked follow in
    // alphabetical order of id, each with its default written out.
    const juce::String expectedText = juce::String (declaration)
        + "<Parameters>"
          "<PARAM id=\"decay\" value=\"2.5\"/>"
          "<PARAM id=\"brightness\" value=\"0.6000000238418579\"/>"
          "<PARAM id=\"panWidth\" value=\"0.7000000476837158\"/>"
          "<PARAM id=\"pentatonicQuantize\" value=\"1.0\"/>"
          "<PARAM id=\"reverb\" value=\"0.550000011920929\"/>"
          "<PARAM id=\"rootNote\" value=\"0.0\"/>"
          "<PARAM id=\"scale\" value=\"0.0\"/>"
          "</Parameters>";

    EXPECT_EQ (textOf (save (processor)), expectedText);
    // A second save must give the same text.
    EXPECT_EQ (textOf (save (processor)), expectedText);
}

TEST (StateIO, RootNameIsMatchedIgnoringCaseAndKeptLetterForLetter)
{
    for (const auto* name : { "parameters", "PARAMETERS", "pArAmEtErS" })
    {
        SCOPED_TRACE (name);
        const juce::String tag (name);

        TollvaneProcessor processor;
        restore (processor, blockFromRoot ("<" + tag + "><PARAM id=\"decay\" value=\"3.0\"/></" + tag + ">"));

        EXPECT_EQ (raw (processor, ParameterIDs::decay), 3.0f);
        const auto saved = xmlOf (save (processor));
        ASSERT_NE (saved, nullptr);
        // The saved root keeps the spelling from the restored block.
        EXPECT_EQ (saved->getTagName(), tag);

        // Later blocks are compared with the restored name, still ignoring case.
        restore (processor, blockFromRoot ("<Parameters><PARAM id=\"decay\" value=\"5.0\"/></Parameters>"));
        EXPECT_EQ (raw (processor, ParameterIDs::decay), 5.0f);
        // A later restore with another spelling of the name replaces the kept one.
        EXPECT_EQ (xmlOf (save (processor))->getTagName(), "Parameters");
    }
}

TEST (StateIO, RestoredValuesAreSnappedAndLimitedToTheirRanges)
{
    struct ValueRow
    {
        const char* id;
        const char* text;
        float raw;
    };

    // Out-of-range text clamps (decay to 1 and 8, rootNote to 11, scale to 0), fractional roots
    // and switches round to the nearest step, unparseable text reads as 0, and brightness keeps
    // three decimal places.
    const ValueRow rows[] {
        { "decay",              "12",        8.0f },
        { "decay",              "-3",        1.0f },
        { "decay",              "  2.5e0",   2.5f },
        { "rootNote",           "20",        11.0f },
        { "rootNote",           "2.6",       3.0f },
        { "scale",              "-1",        0.0f },
        { "brightness",         "abc",       0.0f },
        { "brightness",         "0.12345",   0.123f },
        { "pentatonicQuantize", "0.7",       1.0f },
        { "pentatonicQuantize", "0.2",       0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " = \"" + row.text + "\"");
        TollvaneProcessor processor;
        restore (processor, blockFromRoot (juce::String ("<Parameters><PARAM id=\"") + row.id
                                           + "\" value=\"" + row.text + "\"/></Parameters>"));
        // The 1e-6 tolerance allows for float rounding of the snapped values.
        EXPECT_NEAR (raw (processor, row.id), row.raw, 1.0e-6f);
    }
}

TEST (StateIO, MissingValueGivesTheDefaultAndTheLaterOfTwoDuplicatesWins)
{
    TollvaneProcessor processor;
    setNonDefaultValues (processor);

    restore (processor, blockFromRoot ("<Parameters>"
                                       "<PARAM id=\"decay\"/>"
                                       "<PARAM id=\"reverb\" value=\"0.2\"/>"
                                       "<PARAM id=\"reverb\" value=\"0.9\"/>"
                                       "</Parameters>"));

    // decay was 6.5 before; an element without a value gives the default 4.0, not the old value.
    EXPECT_EQ (raw (processor, ParameterIDs::decay), 4.0f);
    // The second reverb element, 0.9, is the one applied.
    EXPECT_FLOAT_EQ (raw (processor, ParameterIDs::reverb), 0.9f);
}

TEST (StateIO, RestoredValueTextIsKeptUntilTheValueChanges)
{
    TollvaneProcessor processor;
    restore (processor, blockFromRoot ("<Parameters><PARAM id=\"decay\" value=\"2.50\"/></Parameters>"));
    // The value text is saved as given, "2.50", not reformatted.
    EXPECT_TRUE (textOf (save (processor)).contains ("<PARAM id=\"decay\" value=\"2.50\"/>"));

    setRaw (processor, ParameterIDs::decay, 3.0f);
    // Once the value changes, the saved text is the new value's own formatting.
    EXPECT_TRUE (textOf (save (processor)).contains ("<PARAM id=\"decay\" value=\"3.0\"/>"));
}

TEST (StateIO, ElementsAndAttributesThatNameNoParameterSurviveEverySave)
{
    // Holds an unknown root attribute, an unknown attribute on a known parameter, an element whose
    // id names no parameter, and a nested unknown element.
    const auto block = blockFromRoot ("<Parameters version=\"7\">"
                                      "<PARAM id=\"decay\" value=\"3.0\" note=\"keep\"/>"
                                      "<PARAM id=\"wobble\" value=\"3\"/>"
                                      "<Extra a=\"1\"><Inner/></Extra>"
                                      "</Parameters>");

    // Checks every extra piece in a saved block; a failed ASSERT_NE returns from the lambda only,
    // skipping its later checks.
    auto checkExtras = [] (const juce::MemoryBlock& saved)
    {
        const auto xml = xmlOf (saved);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("version"), "7");

        auto* decay = xml->getChildByAttribute ("id", "decay");
        ASSERT_NE (decay, nullptr);
        EXPECT_EQ (decay->getStringAttribute ("note"), "keep");

        auto* wobble = xml->getChildByAttribute ("id", "wobble");
        ASSERT_NE (wobble, nullptr);
        EXPECT_EQ (wobble->getStringAttribute ("value"), "3");

        auto* extra = xml->getChildByName ("Extra");
        ASSERT_NE (extra, nullptr);
        EXPECT_EQ (extra->getStringAttribute ("a"), "1");
        EXPECT_NE (extra->getChildByName ("Inner"), nullptr);
    };

    TollvaneProcessor first;
    restore (first, block);
    EXPECT_EQ (raw (first, ParameterIDs::decay), 3.0f);
    checkExtras (save (first));

    // Changing decay must rewrite its value while keeping the extras.
    setRaw (first, ParameterIDs::decay, 5.0f);
    const auto resaved = save (first);
    checkExtras (resaved);

    TollvaneProcessor second;
    // A second instance restored from the re-save must keep them too.
    restore (second, resaved);
    checkExtras (save (second));
    EXPECT_EQ (raw (second, ParameterIDs::decay), 5.0f);
}

TEST (StateIO, RestoringWhileAudioRunsNeverShowsAValueFromNeitherBlock)
{
    TollvaneProcessor source;
    setNonDefaultValues (source);
    const auto blockA = save (source);
    const auto valuesA = allRawValues (source);

    // Every value of block B differs from block A's.
    setRaw (source, ParameterIDs::pentatonicQuantize, 1.0f);
    setRaw (source, ParameterIDs::rootNote, 3.0f);
    setRaw (source, ParameterIDs::scale, 1.0f);
    setRaw (source, ParameterIDs::brightness, 0.875f);
    setRaw (source, ParameterIDs::decay, 1.5f);
    setRaw (source, ParameterIDs::reverb, 0.75f);
    setRaw (source, ParameterIDs::panWidth, 0.125f);
    const auto blockB = save (source);
    const auto valuesB = allRawValues (source);

    TollvaneProcessor processor;
    restore (processor, blockA);

    std::atomic<bool> stop { false };
    std::atomic<int> strayValues { 0 };

    // Audio thread: renders small blocks with a note-on and, after each block, checks every value
    // against both A and B.
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            process (processor, 2, 64, midi ({ { noteOn (60, 90), 0 } }));
            const auto values = allRawValues (processor);

            for (size_t i = 0; i < values.size(); ++i)
                if (! std::equal_to<float>() (values[i], valuesA[i]) && ! std::equal_to<float>() (values[i], valuesB[i]))
                    ++strayValues;
        }
    });

    // Alternates starting with B; the last restore, at i = 299, restores A, so the final values
    // must be A's.
    for (int i = 0; i < 300; ++i)
        restore (processor, (i % 2) == 0 ? blockB : blockA);

    stop = true;
    audio.join();

    // No value outside both blocks may have been seen while the restores ran.
    EXPECT_EQ (strayValues.load(), 0);
    EXPECT_EQ (allRawValues (processor), valuesA);
}
