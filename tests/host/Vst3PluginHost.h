#pragma once

#include "public.sdk/source/vst/hosting/eventlist.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"
#include "public.sdk/source/vst/hosting/plugprovider.h"
#include "public.sdk/source/vst/hosting/processdata.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>
#include <vector>

/**
    A minimal VST3 host for tests and tools: loads the built Tollvane bundle with Steinberg's hosting
    helpers (not through JUCE) and drives one plug-in instance the way a DAW does.

    Constructing a Vst3PluginHost loads the module (once per process; it stays loaded until exit),
    creates the audio module class's component and its controller, initialises both with a host
    context and connects them. Check isReady() before anything else:

        Vst3PluginHost host;
        ASSERT_TRUE (host.isReady()) << host.getError();

        host.startProcessing (44100.0, 512);       // setupProcessing, buses on, setActive, setProcessing
        host.setParameter (decayID, 0.5);          // controller now, processor with the next block
        host.addNoteOn (60, 1.0f);                 // delivered with the next block
        host.processBlock (512);                   // one process() call
        auto* left = host.getOutput (0);           // that block's samples

        auto audio = host.render (44100, 512);     // many blocks, both channels appended

    Events and parameter changes queued with addNoteOn, addNoteOff, queueParameterChange and
    setParameter go to the next processBlock and are then cleared. The component, controller and
    module are reachable for anything else (views, bus queries, factory info). Not thread-safe:
    use one instance from one thread.
*/
class Vst3PluginHost final
{
public:
    /** The bundle folder (".../Tollvane.vst3"): the environment variable TOLLVANE_VST3_BUNDLE when set,
        else the bundle of the build tree this code was compiled in.
    */
    static std::string getDefaultBundlePath();

    /** The bundle's shared library for this machine (".../Contents/x86_64-linux/Tollvane.so"). */
    static std::string getModuleFilePath (const std::string& bundlePath);

    /** Loads the module (or reuses the already loaded one) and creates one connected instance. */
    explicit Vst3PluginHost (const std::string& bundlePath = getDefaultBundlePath());

    /** Stops processing if needed, then terminates and releases the instance. */
    ~Vst3PluginHost();

    bool isReady() const noexcept                                   { return component != nullptr && controller != nullptr; }
    const std::string& getError() const noexcept                    { return error; }

    const VST3::Hosting::Module::Ptr& getModule() const noexcept   { return module; }
    const VST3::Hosting::PluginFactory& getFactory() const;
    Steinberg::Vst::IComponent* getComponent() const noexcept       { return component.get(); }
    Steinberg::Vst::IEditController* getController() const noexcept { return controller.get(); }
    Steinberg::Vst::IAudioProcessor* getProcessor() const noexcept  { return processor.get(); }

    /** The host context given to the plug-in (an SDK HostApplication, shared by all instances). */
    static Steinberg::FUnknown* getHostContext();

    //==============================================================================
    /** setupProcessing (realtime, 32-bit), activates the main output and the event input bus,
        setActive (true) and setProcessing (true). Returns false (with getError) on any refusal.
    */
    bool startProcessing (double sampleRate, int maxBlockSize);

    /** setProcessing (false) and setActive (false); does nothing when not started. */
    void stopProcessing();

    bool isProcessing() const noexcept                              { return processing; }
    double getSampleRate() const noexcept                           { return sampleRate; }
    int getNumOutputChannels() const noexcept;

    /** Queue a note event for the next block, at the given sample offset within it. */
    void addNoteOn (int pitch, float velocity, int sampleOffset = 0, int channel = 0);
    void addNoteOff (int pitch, int sampleOffset = 0, int channel = 0);

    /** Queue a parameter change for the processor's next block, as hosts deliver automation and
        MIDI controllers (IDs 0x6D636D00 + channel * 130 + controller).
    */
    void queueParameterChange (Steinberg::Vst::ParamID id, double normalisedValue, int sampleOffset = 0);

    /** What a host does when a user moves a parameter: tell the controller now and queue the change
        for the processor's next block.
    */
    void setParameter (Steinberg::Vst::ParamID id, double normalisedValue);

    /** The controller's current normalised value. */
    double getParameter (Steinberg::Vst::ParamID id) const;

    /** One process() call of numSamples (at most the maxBlockSize given to startProcessing), with the
        queued events and changes; returns the plug-in's result (kResultTrue on success).
    */
    Steinberg::tresult processBlock (int numSamples);

    /** The last block's samples of an output channel of the main bus. */
    const float* getOutput (int channel) const;

    /** Calls processBlock until numSamples are rendered and returns each output channel's samples.
        Queued events and changes go with the first block. Stops early (shorter result) on a failure.
    */
    std::vector<std::vector<float>> render (int numSamples, int blockSize);

    //==============================================================================
    /** The component's state (IComponent::getState). */
    std::vector<char> getState() const;

    /** What a host does to restore: IComponent::setState with the bytes, then the controller's
        setComponentState with the same bytes. Returns true when both answer kResultOk.
    */
    bool setState (const std::vector<char>& state);

private:
    VST3::Hosting::Module::Ptr module;
    Steinberg::IPtr<Steinberg::Vst::PlugProvider> provider;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;

    Steinberg::Vst::HostProcessData processData;
    Steinberg::Vst::ProcessContext processContext {};
    Steinberg::Vst::EventList events { 1024 };
    Steinberg::Vst::ParameterChanges parameterChanges { 64 };

    std::string error;
    double sampleRate = 0.0;
    int maxBlockSize = 0;
    bool processing = false;

    Vst3PluginHost (const Vst3PluginHost&) = delete;
    Vst3PluginHost& operator= (const Vst3PluginHost&) = delete;
};
