/*
 * Hosts one plug-in instance through the VST3 SDK's hosting helpers. Modules are cached for the
 * whole process, keyed by normalised bundle path and guarded by a mutex, and every instance shares
 * one static HostApplication as its context. The constructor takes the factory's first
 * audio-effect class and lets PlugProvider create, initialise and connect the component and
 * controller. startProcessing must run before processBlock. processBlock hands the queued events
 * and parameter changes to process(), then clears them and advances the play position. render and
 * getOutput read the buffers that startProcessing prepared.
 */
#include "Vst3PluginHost.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
    struct LoadedModules
    {
        std::mutex lock;
        std::map<std::string, VST3::Hosting::Module::Ptr> byPath;
    };

    // Modules stay loaded for the life of the process, as in a host that scans once and keeps them.
    LoadedModules& getLoadedModules()
    {
        static LoadedModules modules;
        return modules;
    }

    VST3::Hosting::Module::Ptr loadModule (const std::string& bundlePath, std::string& error)
    {
        auto& modules = getLoadedModules();
        const std::lock_guard<std::mutex> guard (modules.lock);

        // operator[] inserts a null entry for a path not seen before. If create fails, the entry
        // stays null, so a later call for the same path tries again.
        auto& entry = modules.byPath[bundlePath];

        if (entry == nullptr)
            entry = VST3::Hosting::Module::create (bundlePath, error);

        return entry;
    }

    // "a/b/Contents/x/../../" becomes "a/b": the SDK takes the bundle's name from the last element.
    std::string normalisePath (const std::string& path)
    {
        auto normal = std::filesystem::path (path).lexically_normal();

        // A path ending in a separator normalises to one with an empty filename, so its parent is
        // taken to make the bundle folder the last element.
        if (! normal.has_filename() && normal.has_parent_path())
            normal = normal.parent_path();

        return normal.string();
    }
}

//==============================================================================
std::string Vst3PluginHost::getDefaultBundlePath()
{
    // An empty variable counts as unset.
    if (const auto* fromEnvironment = std::getenv ("TOLLVANE_VST3_BUNDLE"); fromEnvironment != nullptr && *fromEnvironment != 0)
        return normalisePath (fromEnvironment);

   #ifdef TOLLVANE_VST3_BUNDLE_PATH
    return normalisePath (TOLLVANE_VST3_BUNDLE_PATH);
   #else
    return "Tollvane.vst3";
   #endif
}

std::string Vst3PluginHost::getModuleFilePath (const std::string& bundlePath)
{
    struct utsname machine {};
    uname (&machine);

    const std::filesystem::path bundle (bundlePath);
    const auto name = bundle.filename().string();

    // For example, "/x/Tollvane.vst3" on an x86_64 machine gives
    // "/x/Tollvane.vst3/Contents/x86_64-linux/Tollvane.so". rfind strips only the last extension,
    // and a name with no dot is kept whole because substr (0, npos) takes everything.
    return (bundle / "Contents" / (std::string (machine.machine) + "-linux")
              / (name.substr (0, name.rfind ('.')) + ".so")).string();
}

FUnknown* Vst3PluginHost::getHostContext()
{
    // Created once, on the first call, and kept alive by this static IPtr until the process ends.
    // owned adopts the new object's initial reference instead of adding another.
    static IPtr<HostApplication> hostApplication = owned (new HostApplication());
    return hostApplication.get();
}

//==============================================================================
Vst3PluginHost::Vst3PluginHost (const std::string& bundlePath)
{
    // loadModule writes the SDK's message into error. On failure that message is prefixed with the
    // path given by the caller.
    module = loadModule (normalisePath (bundlePath), error);

    if (module == nullptr)
    {
        error = "cannot load " + bundlePath + ": " + error;
        return;
    }

    auto& factory = module->getFactory();
    // The factory and the global PluginContextFactory get the same context before any instance is
    // created.
    factory.setHostContext (getHostContext());
    PluginContextFactory::instance().setPluginContext (getHostContext());

    for (const auto& info : factory.classInfos())
    {
        // Only the first class in the audio-effect category is used: every path through the body
        // ends in return.
        if (info.category() != kVstAudioEffectClass)
            continue;

        PlugProvider::setErrorStream (nullptr);
        provider = owned (new PlugProvider (factory, info, true));

        // On failure the provider is released and the component and controller stay null, so
        // isReady() reports false.
        if (! provider->initialize())
        {
            error = "cannot create and connect the component and controller of " + info.name();
            provider = nullptr;
            return;
        }

        component = provider->getComponentPtr();
        controller = provider->getControllerPtr();
        // The processor interface is queried from the component. Without it the host is still
        // ready, but startProcessing refuses to start.
        processor = U::cast<IAudioProcessor> (component);

        if (processor == nullptr)
            error = "the component has no IAudioProcessor";

        return;
    }

    // Reached only when no class in the factory matched.
    error = "the factory has no audio module class";
}

Vst3PluginHost::~Vst3PluginHost()
{
    // Processing is stopped and the buffers freed before any interface is released, so the plug-in
    // is inactive when it is torn down.
    stopProcessing();
    processData.unprepare();

    processor = nullptr;
    component = nullptr;
    controller = nullptr;
    provider = nullptr; // terminates and disconnects both parts
}

const VST3::Hosting::PluginFactory& Vst3PluginHost::getFactory() const
{
    return module->getFactory();
}

//==============================================================================
bool Vst3PluginHost::startProcessing (double newSampleRate, int newMaxBlockSize)
{
    // Besides isReady, a processor is required because every later step calls it.
    if (! isReady() || processor == nullptr)
        return false;

    // Deactivating first allows a second call with new settings, since setupProcessing is made
    // while the component is inactive.
    stopProcessing();

    ProcessSetup setup { kRealtime, kSample32, newMaxBlockSize, newSampleRate };

    if (processor->setupProcessing (setup) != kResultOk)
    {
        error = "setupProcessing refused";
        return false;
    }

    // Only bus 0 of each kind is activated; any further buses keep their default state.
    if (component->getBusCount (kAudio, kOutput) > 0)
        component->activateBus (kAudio, kOutput, 0, true);

    if (component->getBusCount (kEvent, kInput) > 0)
        component->activateBus (kEvent, kInput, 0, true);

    if (component->setActive (true) != kResultOk)
    {
        error = "setActive (true) refused";
        return false;
    }

    sampleRate = newSampleRate;
    maxBlockSize = newMaxBlockSize;

    // The buffers are sized for newMaxBlockSize from the component's output bus layout.
    // processBlock later refuses larger blocks.
    processData.prepare (*component, newMaxBlockSize, kSample32);
    processData.processMode = kRealtime;
    processData.inputEvents = &events;
    processData.inputParameterChanges = &parameterChanges;
    processData.processContext = &processContext;

    // Resetting the context restarts projectTimeSamples at 0 on every start.
    processContext = {};
    processContext.state = ProcessContext::kPlaying | ProcessContext::kTempoValid
                         | ProcessContext::kTimeSigValid;
    processContext.sampleRate = newSampleRate;
    processContext.tempo = 120.0;
    processContext.timeSigNumerator = 4;
    processContext.timeSigDenominator = 4;

    // Hosts may answer kNotImplemented here; JUCE answers kResultOk.
    processor->setProcessing (true);
    // The setProcessing result is ignored, so processing becomes true whatever it answers.
    processing = true;
    return true;
}

void Vst3PluginHost::stopProcessing()
{
    if (! processing)
        return;

    processor->setProcessing (false);
    component->setActive (false);
    processing = false;
}

int Vst3PluginHost::getNumOutputChannels() const noexcept
{
    // Counts only the main output bus, and gives 0 before startProcessing has prepared the
    // buffers.
    return processData.numOutputs > 0 ? processData.outputs[0].numChannels : 0;
}

//==============================================================================
void Vst3PluginHost::addNoteOn (int pitch, float velocity, int sampleOffset, int channel)
{
    Event e {};
    e.busIndex = 0;
    e.sampleOffset = sampleOffset;
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = static_cast<int16> (channel);
    e.noteOn.pitch = static_cast<int16> (pitch);
    e.noteOn.velocity = velocity;
    // -1 leaves the note without an ID, so the plug-in matches the later note-off by channel and
    // pitch.
    e.noteOn.noteId = -1;
    events.addEvent (e);
}

void Vst3PluginHost::addNoteOff (int pitch, int sampleOffset, int channel)
{
    Event e {};
    e.busIndex = 0;
    e.sampleOffset = sampleOffset;
    e.type = Event::kNoteOffEvent;
    e.noteOff.channel = static_cast<int16> (channel);
    e.noteOff.pitch = static_cast<int16> (pitch);
    e.noteOff.velocity = 0.0f;
    e.noteOff.noteId = -1;
    events.addEvent (e);
}

void Vst3PluginHost::queueParameterChange (ParamID id, double normalisedValue, int sampleOffset)
{
    // index first receives the queue's position, then the new point's. When no queue is returned,
    // the change is dropped without notice.
    int32 index = 0;

    if (auto* queue = parameterChanges.addParameterData (id, index))
        queue->addPoint (sampleOffset, normalisedValue, index);
}

void Vst3PluginHost::setParameter (ParamID id, double normalisedValue)
{
    // The controller is updated at once, and the processor sees the value only with the next
    // processBlock. This needs isReady(), because controller is dereferenced.
    controller->setParamNormalized (id, normalisedValue);
    queueParameterChange (id, normalisedValue);
}

double Vst3PluginHost::getParameter (ParamID id) const
{
    return controller->getParamNormalized (id);
}

//==============================================================================
tresult Vst3PluginHost::processBlock (int numSamples)
{
    if (! processing)
        return kNotInitialized;

    // Larger blocks would overrun the buffers prepared for maxBlockSize.
    if (numSamples > maxBlockSize)
        return kInvalidArgument;

    processData.numSamples = numSamples;

    for (int32 bus = 0; bus < processData.numOutputs; ++bus)
        processData.outputs[bus].silenceFlags = 0;

    const auto result = processor->process (processData);

    // Cleared whatever process() returned, so each queued item goes to exactly one block.
    events.clear();
    parameterChanges.clearQueue();
    // Advances the timeline, so consecutive blocks report a continuous play position.
    processContext.projectTimeSamples += numSamples;

    return result;
}

const float* Vst3PluginHost::getOutput (int channel) const
{
    if (processData.numOutputs < 1 || channel < 0 || channel >= processData.outputs[0].numChannels)
        return nullptr;

    // Points into the prepared buffer, which the next processBlock overwrites.
    return processData.outputs[0].channelBuffers32[channel];
}

std::vector<std::vector<float>> Vst3PluginHost::render (int numSamples, int blockSize)
{
    std::vector<std::vector<float>> result ((size_t) getNumOutputChannels());

    for (auto& channel : result)
        channel.reserve ((size_t) std::max (0, numSamples));

    for (int done = 0; done < numSamples;)
    {
        // The block is the smallest of the requested size, what remains and the prepared maximum.
        // For example, 1000 samples with blockSize 512 and maxBlockSize 256 give blocks of 256,
        // 256, 256 and 232.
        const auto thisBlock = std::min ({ blockSize, numSamples - done, maxBlockSize });

        if (processBlock (thisBlock) != kResultTrue)
            break;

        for (size_t ch = 0; ch < result.size(); ++ch)
        {
            const auto* samples = getOutput ((int) ch);
            result[ch].insert (result[ch].end(), samples, samples + thisBlock);
        }

        done += thisBlock;
    }

    return result;
}

//==============================================================================
std::vector<char> Vst3PluginHost::getState() const
{
    MemoryStream stream;

    if (component == nullptr || component->getState (&stream) != kResultOk)
        return {};

    // Copies the stream's bytes into a new vector.
    return { stream.getData(), stream.getData() + stream.getSize() };
}

bool Vst3PluginHost::setState (const std::vector<char>& state)
{
    if (! isReady())
        return false;

    // The copy gives MemoryStream writable memory without touching the caller's vector.
    std::vector<char> copy (state);
    MemoryStream componentStream (copy.data(), (TSize) copy.size());
    const auto componentResult = component->setState (&componentStream);

    // A second stream over the same bytes lets the controller read from the start as well.
    MemoryStream controllerStream (copy.data(), (TSize) copy.size());
    const auto controllerResult = controller->setComponentState (&controllerStream);

    return componentResult == kResultOk && controllerResult == kResultOk;
}
