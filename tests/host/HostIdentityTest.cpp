/*
 * Checks the identity the plug-in module presents to a Linux host: the functions its ELF file
 * exports, the factory info and class table in all three info forms, the controller ID, buses and
 * accepted layouts, sample sizes, latency and tail, view types, the compatibility JSON, and
 * silence when no note sounds. The helpers at the top read exported functions straight from the
 * module's bytes and turn UTF-16 names into std::u16string for comparison. A fresh host is built
 * for every test, and the tests that render audio wrap the work in startProcessing and
 * stopProcessing.
 */
#include "TollvaneVst3Ids.h"
#include "Vst3PluginHost.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/iplugincompatibility.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
    // Writes two uppercase hex digits per byte in memory order, so the bytes 0xAB 0x01 give
    // "AB01". The three-char buffer holds both digits and the terminator.
    std::string toHex (const void* data, size_t size)
    {
        std::string result;
        const auto* bytes = static_cast<const unsigned char*> (data);

        for (size_t i = 0; i < size; ++i)
        {
            char digits[3];
            std::snprintf (digits, sizeof (digits), "%02X", bytes[i]);
            result += digits;
        }

        return result;
    }

    // Returns a zeroed T when the read would run past the end, so a short or damaged file produces
    // zero fields rather than a read outside the vector.
    template <typename T>
    T readAt (const std::vector<char>& bytes, size_t offset)
    {
        T value {};

        if (offset + sizeof (T) <= bytes.size())
            std::memcpy (&value, bytes.data() + offset, sizeof (T));

        return value;
    }

    // The functions a 64-bit ELF shared object defines and exports with global binding, read from
    // its dynamic symbol table (weak template instances are not entry points and are left out).
    std::set<std::string> readExportedFunctions (const std::string& path)
    {
        // The whole file goes into memory. If it cannot be opened, bytes stay empty, and the
        // header check below returns an empty set.
        std::ifstream stream (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

        const auto header = readAt<Elf64_Ehdr> (bytes, 0);

        // Only a file with the ELF magic and the 64-bit class is parsed. Anything else gives an
        // empty set, which fails the export test instead of crashing it.
        if (bytes.size() < sizeof (header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
            || header.e_ident[EI_CLASS] != ELFCLASS64)
            return {};

        // Section i's header sits at e_shoff + i * e_shentsize. Going through readAt, an index
        // past the file gives a zeroed header, and sh_type 0 (SHT_NULL) is skipped.
        const auto section = [&] (size_t index)
        {
            return readAt<Elf64_Shdr> (bytes, header.e_shoff + index * header.e_shentsize);
        };

        std::set<std::string> names;

        for (size_t i = 0; i < header.e_shnum; ++i)
        {
            const auto symbols = section (i);

            // A zero entry size is skipped, because the symbol count below divides by it.
            if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize == 0)
                continue;

            // sh_link of the dynamic symbol table names the section that holds its symbol names.
            const auto strings = section (symbols.sh_link);

            for (size_t s = 0; s < symbols.sh_size / symbols.sh_entsize; ++s)
            {
                const auto symbol = readAt<Elf64_Sym> (bytes, symbols.sh_offset + s * symbols.sh_entsize);

                // SHN_UNDEF marks imported symbols, so this keeps only functions that the module
                // defines itself. The offset test keeps the name's start inside the file.
                if (ELF64_ST_BIND (symbol.st_info) == STB_GLOBAL && ELF64_ST_TYPE (symbol.st_info) == STT_FUNC
                    && symbol.st_shndx != SHN_UNDEF && strings.sh_offset + symbol.st_name < bytes.size())
                    names.insert (bytes.data() + strings.sh_offset + symbol.st_name);
            }
        }

        return names;
    }

    // Reads UTF-16 units up to the first zero unit.
    std::u16string toU16 (const char16* text)
    {
        return std::u16string (reinterpret_cast<const char16_t*> (text));
    }

    std::u16string busName (const BusInfo& info)
    {
        return toU16 (info.name);
    }

    class HostIdentityTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (host.isReady()) << host.getError();
        }

        // The cast gives a null pointer when the factory does not implement IPluginFactory2.
        IPtr<IPluginFactory2> factory2() const
        {
            return U::cast<IPluginFactory2> (host.getFactory().get());
        }

        Vst3PluginHost host;
    };
}

//==============================================================================
TEST_F (HostIdentityTest, ModuleExportsTheLinuxVst3EntryPoints)
{
    const auto moduleFile = Vst3PluginHost::getModuleFilePath (Vst3PluginHost::getDefaultBundlePath());

    // Linux's counterparts of the Windows InitDll and ExitDll are ModuleEntry and ModuleExit.
    const std::set<std::string> entryPoints { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    // Comparing the sets, not checking membership, also fails when the module exports any further
    // global function.
    EXPECT_EQ (readExportedFunctions (moduleFile), entryPoints);

    // RTLD_NOW resolves every import at load time, so a missing dependency fails here with the
    // dlerror text.
    auto* handle = dlopen (moduleFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();

    for (const auto& name : entryPoints)
        EXPECT_NE (dlsym (handle, name.c_str()), nullptr) << name;

    // Every call hands out a new factory that belongs to the caller alone.
    using GetFactory = IPluginFactory* (PLUGIN_API*) ();
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);

    // Two calls must give distinct objects. A release returning 0 shows that each one held a
    // single reference, owned by the caller.
    auto* first = getFactory();
    auto* second = getFactory();
    ASSERT_NE (first, nullptr);
    EXPECT_NE (first, second);
    EXPECT_EQ (first->release(), 0u);
    EXPECT_EQ (second->release(), 0u);

    // Unloads the module only after both factories have been released.
    dlclose (handle);
}

TEST_F (HostIdentityTest, FactoryInfoNamesTheVendorAndUnicode)
{
    const auto info = host.getFactory().info();

    EXPECT_EQ (info.vendor(), "QuenmarlLumenWorks");
    EXPECT_EQ (info.url(), "");
    EXPECT_EQ (info.email(), "");
    // An exact match means kUnicode is set and no other flag is.
    EXPECT_EQ (info.flags(), PFactoryInfo::kUnicode);
}

TEST_F (HostIdentityTest, FactoryRegistersExactlyTheThreeClassesInOrder)
{
    // Each class is described three ways: as a FUID, as the hex text of its bytes, and as the raw
    // 16 bytes. Together these pin the byte order down independently.
    struct ExpectedClass
    {
        const char* category;
        uint32 classFlags;
        const char* subCategories;
        FUID id;
        const char* idString;
        std::array<unsigned char, 16> idBytes;
    };

    // On Linux the SDK lays a class ID out as four big-endian words.
    const ExpectedClass expected[] = {
        { "Audio Module Class", 2, "Instrument|Synth",
          FUID (0xABCDEF01, 0x9182FAEB, 'QLWx', 'QLTo'), "ABCDEF019182FAEB514C5778514C546F",
          { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'Q', 'L', 'W', 'x', 'Q', 'L', 'T', 'o' } },
        { "Component Controller Class", 2, "Instrument|Synth",
          FUID (0xABCDEF01, 0x1234ABCD, 'QLWx', 'QLTo'), "ABCDEF011234ABCD514C5778514C546F",
          { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'Q', 'L', 'W', 'x', 'Q', 'L', 'T', 'o' } },
        { "Plugin Compatibility Class", 0, "",
          FUID (0xABCDEF01, 0xC0DEF00D, 'QLWx', 'QLTo'), "ABCDEF01C0DEF00D514C5778514C546F",
          { 0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D, 'Q', 'L', 'W', 'x', 'Q', 'L', 'T', 'o' } },
    };

    const auto factory = host.getFactory().get();
    ASSERT_EQ (factory->countClasses(), 3);

    const auto f2 = factory2();
    const auto f3 = U::cast<IPluginFactory3> (factory);
    ASSERT_NE (f2, nullptr);
    ASSERT_NE (f3, nullptr);

    // The order is part of the contract: component at 0, controller at 1, compatibility class at
    // 2.
    for (int32 index = 0; index < 3; ++index)
    {
        const auto& want = expected[index];
        SCOPED_TRACE (want.category);

        PClassInfo2 info {};
        ASSERT_EQ (f2->getClassInfo2 (index, &info), kResultOk);

        // The failure message shows the actual bytes in hex, so a byte-order mismatch can be read
        // at once.
        EXPECT_EQ (std::memcmp (info.cid, want.idBytes.data(), 16), 0) << toHex (info.cid, 16);
        EXPECT_EQ (toHex (info.cid, 16), want.idString);
        EXPECT_TRUE (FUID::fromTUID (info.cid) == want.id);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info.category, want.category);
        EXPECT_STREQ (info.name, "Tollvane");
        EXPECT_EQ (info.classFlags, want.classFlags);
        EXPECT_STREQ (info.subCategories, want.subCategories);
        EXPECT_STREQ (info.vendor, "QuenmarlLumenWorks");
        EXPECT_STREQ (info.version, "1.0.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");

        // The older and the UTF-16 forms of the same entry.
        PClassInfo plain {};
        ASSERT_EQ (factory->getClassInfo (index, &plain), kResultOk);
        EXPECT_EQ (std::memcmp (plain.cid, info.cid, 16), 0);
        EXPECT_EQ (plain.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (plain.category, want.category);
        EXPECT_STREQ (plain.name, "Tollvane");

        PClassInfoW wide {};
        ASSERT_EQ (f3->getClassInfoUnicode (index, &wide), kResultOk);
        EXPECT_EQ (std::memcmp (wide.cid, info.cid, 16), 0);
        EXPECT_EQ (toU16 (wide.name), u"Tollvane");
        EXPECT_EQ (toU16 (wide.vendor), u"QuenmarlLumenWorks");
        EXPECT_EQ (toU16 (wide.version), u"1.0.0");
        EXPECT_EQ (toU16 (wide.sdkVersion), u"VST 3.7.12");
        EXPECT_EQ (wide.classFlags, want.classFlags);
        EXPECT_STREQ (wide.subCategories, want.subCategories);
    }
}

TEST_F (HostIdentityTest, ComponentNamesItsControllerClass)
{
    TUID controllerId {};
    ASSERT_EQ (host.getComponent()->getControllerClassId (controllerId), kResultOk);
    // The component must point to the controller entry at index 1 of the class table.
    EXPECT_EQ (toHex (controllerId, 16), "ABCDEF011234ABCD514C5778514C546F");
}

//==============================================================================
TEST_F (HostIdentityTest, BusesAreOneOutputAndOneMidiInput)
{
    auto* component = host.getComponent();

    EXPECT_EQ (component->getBusCount (kAudio, kInput), 0);
    EXPECT_EQ (component->getBusCount (kAudio, kOutput), 1);
    EXPECT_EQ (component->getBusCount (kEvent, kInput), 1);
    EXPECT_EQ (component->getBusCount (kEvent, kOutput), 0);

    BusInfo output {};
    ASSERT_EQ (component->getBusInfo (kAudio, kOutput, 0, output), kResultOk);
    EXPECT_EQ (output.mediaType, kAudio);
    EXPECT_EQ (output.direction, kOutput);
    EXPECT_EQ (output.channelCount, 2);
    EXPECT_EQ (busName (output), u"Output");
    EXPECT_EQ (output.busType, kMain);
    EXPECT_EQ (output.flags, BusInfo::kDefaultActive);

    BusInfo midi {};
    ASSERT_EQ (component->getBusInfo (kEvent, kInput, 0, midi), kResultOk);
    EXPECT_EQ (midi.mediaType, kEvent);
    EXPECT_EQ (midi.direction, kInput);
    EXPECT_EQ (midi.channelCount, 16);
    EXPECT_EQ (busName (midi), u"MIDI Input");
    EXPECT_EQ (midi.busType, kMain);
    EXPECT_EQ (midi.flags, BusInfo::kDefaultActive);

    BusInfo none {};
    // An index past the last bus and buses that do not exist must all fail.
    EXPECT_NE (component->getBusInfo (kEvent, kInput, 1, none), kResultOk);
    EXPECT_NE (component->getBusInfo (kEvent, kOutput, 0, none), kResultOk);
    EXPECT_NE (component->getBusInfo (kAudio, kInput, 0, none), kResultOk);
}

TEST_F (HostIdentityTest, OutputAcceptsOnlyMonoAndStereo)
{
    struct Case
    {
        const char* name;
        SpeakerArrangement arrangement;
        bool accepted;
    };

    // kSpeakerL is a one-channel layout other than kMono, so the layout itself is checked, not
    // just the channel count.
    const Case cases[] = {
        { "mono",     SpeakerArr::kMono,   true },
        { "stereo",   SpeakerArr::kStereo, true },
        { "lone left", kSpeakerL, false },
        { "LCR",      SpeakerArr::k30Cine, false },
        { "5.1",      SpeakerArr::k51,     false },
    };

    auto processor = host.getProcessor();

    SpeakerArrangement initial = 0;
    ASSERT_EQ (processor->getBusArrangement (kOutput, 0, initial), kResultOk);
    EXPECT_EQ (initial, SpeakerArr::kStereo);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto arrangement = c.arrangement;
        // Only the output array is passed, since the plug-in has no audio inputs.
        const auto result = processor->setBusArrangements (nullptr, 0, &arrangement, 1);
        EXPECT_EQ (result == kResultTrue, c.accepted);

        SpeakerArrangement now = 0;
        ASSERT_EQ (processor->getBusArrangement (kOutput, 0, now), kResultOk);
        // A refused layout keeps the previous one, which is always stereo because each pass resets
        // it below.
        EXPECT_EQ (now, c.accepted ? c.arrangement : SpeakerArr::kStereo);

        auto stereo = SpeakerArr::kStereo;
        // The result is not checked. This only restores stereo so the next case starts from the
        // default.
        processor->setBusArrangements (nullptr, 0, &stereo, 1);
    }
}

TEST_F (HostIdentityTest, ProcessesThirtyTwoBitSamplesOnly)
{
    EXPECT_EQ (host.getProcessor()->canProcessSampleSize (kSample32), kResultTrue);
    EXPECT_EQ (host.getProcessor()->canProcessSampleSize (kSample64), kResultFalse);
}

TEST_F (HostIdentityTest, ReportsNoLatencyAndAnEightSecondTail)
{
    struct Case
    {
        double sampleRate;
        uint32 tailSamples;
    };

    // The tail is eight seconds at every rate: 44100 * 8 = 352800, 48000 * 8 = 384000, 96000 * 8 =
    // 768000.
    for (const auto c : { Case { 44100.0, 352800 }, Case { 48000.0, 384000 }, Case { 96000.0, 768000 } })
    {
        SCOPED_TRACE (c.sampleRate);
        ASSERT_TRUE (host.startProcessing (c.sampleRate, 512)) << host.getError();

        EXPECT_EQ (host.getProcessor()->getLatencySamples(), 0u);
        EXPECT_EQ (host.getProcessor()->getTailSamples(), c.tailSamples);

        host.stopProcessing();
    }
}

//==============================================================================
TEST_F (HostIdentityTest, OffersAViewOnlyForTheEditorType)
{
    // ViewType::kEditor is the string "editor". A view must exist for it and must accept an X11
    // window ID, the Linux embedding type.
    if (auto* view = host.getController()->createView (ViewType::kEditor))
    {
        EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        view->release();
    }
    else
    {
        ADD_FAILURE() << "no view for \"editor\"";
    }

    // Case, trailing space, empty and other names are refused, so the type is matched exactly.
    for (const auto* type : { "Editor", "editor ", "", "parameters", "generic" })
    {
        SCOPED_TRACE (type);
        auto* view = host.getController()->createView (type);
        EXPECT_EQ (view, nullptr);

        // A wrongly returned view is still released, so the failing case does not leak it.
        if (view != nullptr)
            view->release();
    }
}

TEST_F (HostIdentityTest, CompatibilityClassDeclaresNoReplacedPlugins)
{
    const auto classes = host.getFactory().classInfos();
    ASSERT_EQ (classes.size(), 3u);
    ASSERT_EQ (classes[2].category(), "Plugin Compatibility Class");

    auto compatibility = host.getFactory().createInstance<IPluginCompatibility> (classes[2].ID());
    ASSERT_NE (compatibility, nullptr);

    MemoryStream stream;
    ASSERT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
    // The stream's data is not null-terminated, so the string is built from its size. "[]" is an
    // empty JSON array.
    EXPECT_EQ (std::string (stream.getData(), static_cast<size_t> (stream.getSize())), "[]");
}

//==============================================================================
TEST_F (HostIdentityTest, BlocksWithoutSoundingNotesAreSilent)
{
    struct Case
    {
        const char* name;
        // The lambdas in the table capture nothing, so each converts to this plain function
        // pointer.
        void (*queue) (Vst3PluginHost&);
    };

    // None of these events starts a bell.
    const Case cases[] = {
        { "no events",            [] (Vst3PluginHost&) {} },
        { "note-off",             [] (Vst3PluginHost& h) { h.addNoteOff (60); } },
        { "note-on velocity 0",   [] (Vst3PluginHost& h) { h.addNoteOn (60, 0.0f); } },
        { "sustain pedal down",   [] (Vst3PluginHost& h) { h.queueParameterChange (TollvaneVst3Ids::midiController (0, 64), 1.0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Processing restarts for each case, so no voice or pedal state carries over from the
        // previous case.
        ASSERT_TRUE (host.startProcessing (44100.0, 512)) << host.getError();

        c.queue (host);
        // 4096 samples in blocks of 512 are eight process calls, giving any wrongly started sound
        // time to appear.
        const auto audio = host.render (4096, 512);

        // Two channels, matching the default stereo output.
        ASSERT_EQ (audio.size(), 2u);

        for (const auto& channel : audio)
        {
            ASSERT_EQ (channel.size(), 4096u);

            // Requires exact zero, not just quiet, so even a faint tail counts as a failure.
            for (const auto sample : channel)
                ASSERT_EQ (sample, 0.0f);
        }

        host.stopProcessing();
    }
}
