#include "processor/TollvaneProcessor.h"

#include "editor/TollvaneEditor.h"
#include "processor/ParameterIDs.h"
#include "processor/ScaleQuantizer.h"

#include <cmath>

namespace
{
// JUCE's reverb sizes each filter as rate x tuning / 44100 samples; its shortest all-pass (225 at
// 44100 Hz) would get no samples below this rate and its processing would divide by zero.
constexpr double minimumReverbRate = 196.0;

// Its longest comb is (1617 + 23) x rate / 44100 samples, worked out as a 32-bit int product of the
// whole rate and 1640; this is the largest whole rate for which that product still fits.
constexpr double maximumReverbRate = 1309441.0;

// A rate that is not finite or not above 0 cannot be played at: the processor stays silent.
bool isUsableSampleRate (double rate) noexcept
{
    return std::isfinite (rate) && rate > 0.0;
}

bool isSystemMessage (const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes <= 0 || event.data[0] >= 0xf0;
}
} // namespace

TollvaneProcessor::TollvaneProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("Parameters"), createParameterLayout())
{
}

TollvaneProcessor::~TollvaneProcessor() = default;

const juce::String TollvaneProcessor::getName() const
{
    return "Tollvane";
}

void TollvaneProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;

    for (auto& voice : voices)
        voice.active = false;

    // An unusable rate leaves the reverb as it was sized; processBlock stays silent until a usable one.
    if (isUsableSampleRate (newSampleRate))
        reverbUnit.prepare ({ juce::jlimit (minimumReverbRate, maximumReverbRate, newSampleRate),
                              static_cast<juce::uint32> (juce::jmax (0, maximumExpectedSamplesPerBlock)),
                              2 });

    reverbUnit.reset();
}

void TollvaneProcessor::releaseResources()
{
}

void TollvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    buffer.clear();

    if (! isUsableSampleRate (sampleRate))
        return;

    const auto quantize = parameters.getRawParameterValue (ParameterIDs::pentatonicQuantize)->load() > 0.5f;
    const auto root = static_cast<int> (parameters.getRawParameterValue (ParameterIDs::rootNote)->load());
    const auto scaleIndex = static_cast<int> (parameters.getRawParameterValue (ParameterIDs::scale)->load());
    const auto brightness = parameters.getRawParameterValue (ParameterIDs::brightness)->load();
    const auto decay = parameters.getRawParameterValue (ParameterIDs::decay)->load();
    const auto reverbAmount = parameters.getRawParameterValue (ParameterIDs::reverb)->load();
    const auto panWidth = parameters.getRawParameterValue (ParameterIDs::panWidth)->load();

    for (const auto event : midiMessages)
    {
        // System messages are all ignored; skipping them before building a MidiMessage also avoids
        // the heap copy JUCE makes of a long system-exclusive event.
        if (isSystemMessage (event))
            continue;

        const auto message = event.getMessage();

        if (message.isNoteOn())
        {
            const auto note = message.getNoteNumber();
            const auto noteToPlay = quantize ? quantizeToScale (note, root, scaleIndex) : note;
            startVoice (allocateVoice(), noteToPlay, message.getFloatVelocity(), brightness, decay, panWidth);
        }
        else if (message.isAllNotesOff() || message.isAllSoundOff())
        {
            silenceAllVoices();
        }
    }

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels > 0)
    {
        auto* channel0 = buffer.getWritePointer (0);
        auto* channel1 = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

        for (int start = 0; start < numSamples; start += renderChunkSize)
        {
            const auto count = juce::jmin (renderChunkSize, numSamples - start);
            float left[renderChunkSize] = {};
            float right[renderChunkSize] = {};

            renderVoices (start, count, left, right);

            for (int i = 0; i < count; ++i)
            {
                const auto outL = std::tanh (left[i] * 1.1f) * 0.9f;
                const auto outR = std::tanh (right[i] * 1.1f) * 0.9f;

                if (channel1 != nullptr)
                {
                    channel0[start + i] += outL;
                    channel1[start + i] += outR;
                }
                else
                {
                    channel0[start + i] += (outL + outR) * 0.5f;
                }
            }
        }
    }

    reverbParams.roomSize = reverbAmount * 0.4f + 0.55f;
    reverbParams.damping = 0.3f;
    reverbParams.wetLevel = reverbAmount * 0.55f;
    reverbParams.dryLevel = 1.0f - reverbAmount * 0.25f;
    reverbParams.width = 1.0f;
    reverbParams.freezeMode = 0.0f;
    reverbUnit.setParameters (reverbParams);

    // JUCE's reverb handles mono and stereo only; wider buffers keep their dry mix.
    if (numChannels == 1 || numChannels == 2)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        reverbUnit.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

double TollvaneProcessor::getTailLengthSeconds() const
{
    return 8.0;
}

bool TollvaneProcessor::acceptsMidi() const
{
    return true;
}

bool TollvaneProcessor::producesMidi() const
{
    return false;
}

bool TollvaneProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* TollvaneProcessor::createEditor()
{
    return new TollvaneEditor (*this);
}

bool TollvaneProcessor::hasEditor() const
{
    return true;
}

int TollvaneProcessor::getNumPrograms()
{
    return 1;
}

int TollvaneProcessor::getCurrentProgram()
{
    return 0;
}

void TollvaneProcessor::setCurrentProgram (int)
{
}

const juce::String TollvaneProcessor::getProgramName (int)
{
    return {};
}

void TollvaneProcessor::changeProgramName (int, const juce::String&)
{
}

bool TollvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.getMainOutputChannelSet();
    return mainOutput == juce::AudioChannelSet::mono() || mainOutput == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TollvaneProcessor();
}
