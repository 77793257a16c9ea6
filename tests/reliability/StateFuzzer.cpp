#include "StateRestoreCheck.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer entry points: arbitrary bytes into the processor's setStateInformation.

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // JUCE stays up until the process ends: shutting it down from an exit handler would meet its own
    // static data already destroyed.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (const auto problem = checkStateRestore (data, size); problem.isNotEmpty())
    {
        std::fprintf (stderr, "state restore check failed: %s\n", problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
