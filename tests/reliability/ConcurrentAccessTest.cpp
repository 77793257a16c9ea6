/*
 * Checks that concurrent parameter changes never leave the audio thread with a value nobody set.
 * First, the raw values each parameter can reach are collected on a separate processor, through
 * host sets, editor control moves and state round trips. Then the audio thread renders blocks
 * under the callback lock. After each block it compares the processor's reverb settings and every
 * raw parameter value with those sets, and checks that the output is finite. Meanwhile a host
 * thread sets parameters, a state thread saves and restores states, and the main thread runs
 * JUCE's message loop, where a timer moves editor controls; the audio thread ends that loop when
 * it finishes, and all threads are then joined.
 */
#include "processor/TollvaneProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

// Returns a copy of the processor's reverbParams member; the test takes it on the audio thread
// after each block.
struct TollvaneProcessorTestAccess
{
    static juce::Reverb::Parameters getReverbParameters (const TollvaneProcessor& processor)
    {
        return processor.reverbParams;
    }
};

namespace
{
// The values the other threads set, in each parameter's own range.
const std::map<juce::String, std::vector<float>> valuesToSet {
    { "pentatonicQuantize", { 0.0f, 1.0f } },
    { "rootNote", { 0.0f, 4.0f, 7.0f, 11.0f } },
    { "scale", { 0.0f, 1.0f, 2.0f, 3.0f } },
    { "brightness", { 0.0f, 0.25f, 0.5f, 1.0f } },
    { "decay", { 1.0f, 2.5f, 4.0f, 8.0f } },
    { "reverb", { 0.0f, 0.25f, 0.5f, 1.0f } },
    { "panWidth", { 0.0f, 0.25f, 0.5f, 1.0f } },
};

using ValueSets = std::map<juce::String, std::set<float>>;

float readRaw (TollvaneProcessor& processor, const juce::String& id)
{
    // The plain, unnormalised value, read through the atomic the parameter state keeps for it, so
    // any thread may call this.
    return processor.parameters.getRawParameterValue (id)->load();
}

void setAsHost (TollvaneProcessor& processor, const juce::String& id, float value)
{
    // Takes a plain value in the parameter's own range and converts it to 0..1 before notifying,
    // inside a begin/end gesture as host automation would be.
    auto* parameter = processor.parameters.getParameter (id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

/** The controls an editor binds to the parameters, moved from the message thread as a user would. */
class EditorControls
{
public:
    explicit EditorControls (TollvaneProcessor& processor)
    {
        using State = juce::AudioProcessorValueTreeState;

        quantizeAttachment = std::make_unique<State::ButtonAttachment> (processor.parameters, "pentatonicQuantize", quantize);
        // Item IDs start at 1 because a juce::ComboBox treats ID 0 as no selection; set() selects
        // by index, 0 to 11.
        rootBox.addItemList (juce::StringArray { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 1);
        rootAttachment = std::make_unique<State::ComboBoxAttachment> (processor.parameters, "rootNote", rootBox);
        scaleBox.addItemList (juce::StringArray { "PENTA-MAJ", "PENTA-MIN", "HIRAJOSHI", "WHOLE-TONE" }, 1);
        scaleAttachment = std::make_unique<State::ComboBoxAttachment> (processor.parameters, "scale", scaleBox);

        // This order must match the list in set(), which finds a slider by its position in that
        // list.
        for (const auto* id : { "brightness", "decay", "reverb", "panWidth" })
        {
            auto& slider = *sliders.emplace_back (std::make_unique<juce::Slider>());
            sliderAttachments.push_back (std::make_unique<State::SliderAttachment> (processor.parameters, id, slider));
        }
    }

    // Synchronous notification makes the attachment pass the change to its parameter before set
    // returns, on the calling thread.
    void set (const juce::String& id, float value)
    {
        if (id == "pentatonicQuantize")
            quantize.setToggleState (value > 0.5f, juce::sendNotificationSync);
        else if (id == "rootNote")
            rootBox.setSelectedItemIndex ((int) value, juce::sendNotificationSync);
        else if (id == "scale")
            scaleBox.setSelectedItemIndex ((int) value, juce::sendNotificationSync);
        else
            sliders[(size_t) juce::StringArray { "brightness", "decay", "reverb", "panWidth" }.indexOf (id)]
                ->setValue (value, juce::sendNotificationSync);
    }

private:
    juce::ToggleButton quantize;
    juce::ComboBox rootBox, scaleBox;
    std::vector<std::unique_ptr<juce::Slider>> sliders;

    // Declared after the controls, so the attachments are destroyed first, while the controls they
    // listen to still exist.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> quantizeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> rootAttachment, scaleAttachment;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
};

// Every raw value a parameter can hold after the values above were set by a host, by an editor
// control or by restoring a saved state, plus its default.
ValueSets findReachableValues()
{
    ValueSets reachable;
    TollvaneProcessor processor;
    EditorControls controls (processor);

    for (const auto& [id, values] : valuesToSet)
    {
        // The default counts as reachable, since a block may read a parameter that was never set.
        reachable[id].insert (readRaw (processor, id));

        for (const auto value : values)
        {
            // Each value is read back after a host set and again after a control move, so the
            // rounding of either path is covered.
            setAsHost (processor, id, value);
            reachable[id].insert (readRaw (processor, id));
            controls.set (id, value);
            reachable[id].insert (readRaw (processor, id));

            // A save restored into a new processor adds whatever value the state round trip
            // yields.
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            TollvaneProcessor restored;
            restored.setStateInformation (saved.getData(), (int) saved.getSize());
            reachable[id].insert (readRaw (restored, id));
        }
    }

    return reachable;
}

std::vector<juce::MemoryBlock> makeStatesToRestore (juce::Random& random)
{
    std::vector<juce::MemoryBlock> states;

    // Eight states, each with every parameter set to one of its listed values.
    for (int i = 0; i < 8; ++i)
    {
        TollvaneProcessor processor;

        for (const auto& [id, values] : valuesToSet)
            setAsHost (processor, id, values[(size_t) random.nextInt ((int) values.size())]);

        // emplace_back returns the new empty block, which getStateInformation fills in place.
        processor.getStateInformation (states.emplace_back());
    }

    return states;
}

std::vector<juce::MidiBuffer> makeMidiBlocks (juce::Random& random, int blockSize)
{
    std::vector<juce::MidiBuffer> blocks (16);

    for (auto& block : blocks)
    {
        // nextInt (4) gives 0 to 3 note-ons per block, each with a random channel 1-16, note,
        // velocity 1-127 and position in the block.
        for (int i = random.nextInt (4); --i >= 0;)
            block.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), random.nextInt (128),
                                                       (juce::uint8) (1 + random.nextInt (127))),
                            random.nextInt (blockSize));

        // About one block in eight also gets an all-sound-off.
        if (random.nextInt (8) == 0)
            block.addEvent (juce::MidiMessage::allSoundOff (1 + random.nextInt (16)), random.nextInt (blockSize));
    }

    return blocks;
}

const juce::String& pickID (juce::Random& random)
{
    auto it = valuesToSet.begin();
    // The map is ordered by ID, so a given draw always picks the same parameter and seeded runs
    // repeat.
    std::advance (it, random.nextInt ((int) valuesToSet.size()));
    return it->first;
}

float pickValue (juce::Random& random, const juce::String& id)
{
    const auto& values = valuesToSet.at (id);
    return values[(size_t) random.nextInt ((int) values.size())];
}

// Runs on the message thread once its timer starts; numMoves is atomic because the audio thread
// reads it to decide when to stop.
class UserMoves final : public juce::Timer
{
public:
    explicit UserMoves (EditorControls& controlsToMove) : controls (controlsToMove) {}

    void timerCallback() override
    {
        const auto& id = pickID (random);
        controls.set (id, pickValue (random, id));
        ++numMoves;
    }

    std::atomic<int> numMoves { 0 };

private:
    EditorControls& controls;
    juce::Random random { 4 };
};
} // namespace

TEST (ConcurrentAccess, BlocksReadOnlyValuesThatWereSetWhileHostEditorAndStateCallsRun)
{
    // A minimum: the loop runs on until each of the other threads has acted more than 50 times.
    constexpr int numBlocks = 6000;
    constexpr int blockSize = 256;

    const auto reachable = findReachableValues();
    std::set<float> reachableRoomSizes, reachableWetLevels;

    // A raw reverb value r should appear as room size r * 0.4 + 0.55 and wet level r * 0.55, so r
    // = 0.5 gives 0.75 and 0.275; the sets are matched by exact float equality.
    for (const auto r : reachable.at ("reverb"))
    {
        reachableRoomSizes.insert (r * 0.4f + 0.55f);
        reachableWetLevels.insert (r * 0.55f);
    }

    // Fixed seeds make the prepared states and MIDI blocks the same on every run.
    juce::Random setupRandom (7);
    const auto statesToRestore = makeStatesToRestore (setupRandom);
    const auto midiBlocks = makeMidiBlocks (setupRandom, blockSize);

    TollvaneProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    // The plug-in's own editor exists as well, so its work on the message thread runs alongside.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    EditorControls controls (processor);

    std::atomic<bool> audioDone { false };
    std::atomic<int> hostChanges { 0 }, stateRestores { 0 };
    // Only the audio thread appends to it, and the main thread reads it only after that thread is
    // joined.
    std::vector<std::string> problems;
    UserMoves user (controls);

    // Blocks go on until each of the other threads has acted a good number of times meanwhile.
    const auto othersHaveActed = [&]
    {
        return hostChanges > 50 && stateRestores > 50 && user.numMoves > 50;
    };

    // As JUCE's VST3 layer does: host automation is applied on the audio thread between blocks, and
    // each block runs under the processor's callback lock.
    std::thread audioThread ([&]
    {
        juce::Random random (1);
        juce::AudioBuffer<float> buffer (2, blockSize);
        // A working copy, refreshed from the prepared blocks before each block because
        // processBlock takes the buffer by non-const reference and may change it.
        auto midi = midiBlocks.front();

        // Ten recorded problems end the loop early so repeated reports do not pile up.
        for (int block = 0; (block < numBlocks || ! othersHaveActed()) && problems.size() < 10; ++block)
        {
            // 600,000 blocks is the cap if the other threads barely get to run.
            if (block == numBlocks * 100)
            {
                problems.push_back ("the other threads hardly ran");
                break;
            }

            // About one block in four first applies a host change here, between blocks.
            if (random.nextInt (4) == 0)
            {
                const auto& id = pickID (random);
                setAsHost (processor, id, pickValue (random, id));
            }

            midi = midiBlocks[(size_t) block % midiBlocks.size()];

            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }

            // Read after the block, on the same thread that ran it.
            const auto reverb = TollvaneProcessorTestAccess::getReverbParameters (processor);

            if (reachableRoomSizes.count (reverb.roomSize) == 0 || reachableWetLevels.count (reverb.wetLevel) == 0)
                problems.push_back ("block " + std::to_string (block) + " used a reverb value nobody set: room size "
                                    + std::to_string (reverb.roomSize));

            for (const auto& [id, values] : reachable)
                if (values.count (readRaw (processor, id)) == 0)
                    problems.push_back (id.toStdString() + " holds " + std::to_string (readRaw (processor, id)));

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        problems.push_back ("block " + std::to_string (block) + " is not finite");
        }

        // Setting this ends the host and state loops; stopping the dispatch loop lets the main
        // thread return from runDispatchLoop.
        audioDone = true;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    // A host's own thread moving parameters, as automation written from its user interface does.
    std::thread hostThread ([&]
    {
        juce::Random random (2);

        while (! audioDone)
        {
            const auto& id = pickID (random);
            setAsHost (processor, id, pickValue (random, id));
            ++hostChanges;
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    std::thread stateThread ([&]
    {
        juce::Random random (3);

        while (! audioDone)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);

            // Half the time it restores its own fresh save, otherwise one of the eight prepared
            // states.
            const auto& state = random.nextBool() ? saved : statesToRestore[(size_t) random.nextInt ((int) statesToRestore.size())];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            ++stateRestores;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // This thread is JUCE's message thread: until the audio thread has finished it runs the parameter
    // state's timer, the attachments' updates and a user's moves of the controls.
    user.startTimer (1);
    // Blocks this thread until the audio thread calls stopDispatchLoop.
    juce::MessageManager::getInstance()->runDispatchLoop();
    user.stopTimer();

    audioThread.join();
    hostThread.join();
    stateThread.join();

    // gtest streams the message only when the expectation fails, so front() is read only when
    // problems is non-empty.
    EXPECT_TRUE (problems.empty()) << problems.front();
}
