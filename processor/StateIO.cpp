#include "processor/TollvaneProcessor.h"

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
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml != nullptr && xml->hasTagName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}
