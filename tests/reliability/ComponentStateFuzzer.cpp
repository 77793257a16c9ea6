#include "Vst3PluginHost.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// libFuzzer entry points: arbitrary bytes into the VST3 component's setState, so through JUCE's own
// handling of its stream and trailer before the processor sees the rest.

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

namespace
{
// Creating an instance costs far more than a restore, so two instances serve every input; each input
// starts from the state of a new instance, so that none depends on the inputs before it.
struct Instances
{
    Vst3PluginHost host, other;
    std::vector<char> newInstanceState;
};

Instances* instances = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The instances stay alive until the process ends, so that JUCE is not shut down and started
    // again for every input (nor from an exit handler).
    instances = new Instances();

    if (! instances->host.isReady())
        fail (instances->host.getError());

    if (! instances->other.isReady())
        fail (instances->other.getError());

    instances->newInstanceState = instances->host.getState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& host = instances->host;
    auto& other = instances->other;

    if (! host.setState (instances->newInstanceState) || ! other.setState (instances->newInstanceState))
        fail ("a new instance's state was refused");

    // A stream read whole is answered with success, whatever the block holds; only an empty one is not.
    if (host.setState (std::vector<char> (data, data + size)) != (size > 0))
        fail ("setState answered " + std::string (size > 0 ? "failure" : "success") + " for "
              + std::to_string (size) + " bytes");

    checkParameters (host);

    const auto firstSave = host.getState();

    if (host.getState() != firstSave)
        fail ("saving twice gave different bytes");

    other.setState (firstSave);

    if (other.getState() != firstSave)
        fail ("restoring a save into another instance saved different bytes");

    return 0;
}
