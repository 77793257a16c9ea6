#pragma once

#include <juce_core/juce_core.h>

#include <vector>

struct NamedBlock
{
    juce::String name;
    juce::MemoryBlock data;
};

/** Real saved states of the processor and the malformed shapes a host may hand back: the starting
    points of the state fuzzers and the inputs of the state restore tests. A JUCE message manager
    must exist.
*/
std::vector<NamedBlock> makeProcessorStateBlocks();

/** The same blocks as a VST3 component stores them, each followed by JUCE's trailer with the bypass
    state, plus a bypassed state, a trailer that gives its size as 0 and a trailer alone.
*/
std::vector<NamedBlock> makeComponentStateBlocks();

/** A processor block around the given XML text: magic, text length, text and a terminating zero. */
juce::MemoryBlock makeProcessorBlock (const juce::String& xmlText);

/** Markup of `levels` elements nested one inside another. */
juce::String nestedElements (int levels);

/** Markup of one empty element carrying `count` attributes. */
juce::String elementWithAttributes (int count);
