#include "editor/TollvaneEditor.h"

#include "processor/TollvaneProcessor.h"

TollvaneEditor::TollvaneEditor (TollvaneProcessor& p)
    : AudioProcessorEditor (p), processorRef (p)
{
    setSize (500, 240);
}

TollvaneEditor::~TollvaneEditor() = default;

void TollvaneEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff030008));
}

void TollvaneEditor::resized()
{
}
