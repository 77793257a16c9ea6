#pragma once

#include <gtest/gtest.h>

#include "editor/TollvaneEditor.h"
#include "processor/ParameterIDs.h"
#include "processor/TollvaneProcessor.h"
#include "TollvaneEditorTestAccess.h"

namespace juce::detail
{
// JUCE's own message-loop step (juce_events, Linux); the tests use it to deliver the asynchronous
// messages that a click or a change from another thread posts, without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

inline void deliverPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// A processor with an editor open on it, as a host has it after opening the plug-in's view.
class EditorOnProcessor : public ::testing::Test
{
protected:
    static std::unique_ptr<TollvaneEditor> openEditor (TollvaneProcessor& p)
    {
        std::unique_ptr<juce::AudioProcessorEditor> created (p.createEditor());
        auto* editor = dynamic_cast<TollvaneEditor*> (created.get());

        if (editor == nullptr)
            throw std::logic_error ("createEditor did not return a TollvaneEditor");

        created.release();
        return std::unique_ptr<TollvaneEditor> (editor);
    }

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);

        if (p == nullptr)
            throw std::invalid_argument (std::string ("no parameter ") + id);

        return *p;
    }

    float rawValue (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // What a host does: hands the plug-in a new normalised value for one parameter.
    void setFromHost (const char* id, float valueInRange)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (valueInRange));
    }

    TollvaneProcessor processor;
    std::unique_ptr<TollvaneEditor> editor = openEditor (processor);
    TollvaneEditorTestAccess controls { *editor };
};
