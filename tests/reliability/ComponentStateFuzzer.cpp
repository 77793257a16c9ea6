#include "Vst3PluginHost.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// libFuzzer entry points: arbitrary bytes into the VST3 component's setState, so through JUCE's own
// handling of its trailer before the processor sees the rest. Run on demand, not as a gate.

namespace
{
[[noreturn]] void fail (const std::string& problem)
{
    std::fprintf (stderr, "component state check failed: %s\n", problem.c_str());
    std::abort();
}

void checkParameters (Vst3PluginHost& host)
{
    auto* controller = host.getController();

    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        const auto value = controller->getParamNormalized (info.id);

        if (! std::isfinite (value) || value < 0.0 || value > 1.0)
            fail ("parameter " + std::to_string (info.id) + " is " + std::to_string (value));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // One instance stays alive until the process ends, so that JUCE is not shut down and started again
    // for every input (nor from an exit handler).
    static auto* keepJuceRunning = new Vst3PluginHost();

    if (! keepJuceRunning->isReady())
        fail (keepJuceRunning->getError());

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Vst3PluginHost host;

    if (! host.isReady())
        fail (host.getError());

    host.setState (std::vector<char> (data, data + size));
    checkParameters (host);

    const auto firstSave = host.getState();

    if (host.getState() != firstSave)
        fail ("saving twice gave different bytes");

    Vst3PluginHost other;
    other.setState (firstSave);

    if (other.getState() != firstSave)
        fail ("restoring a save into another instance saved different bytes");

    return 0;
}
