#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/**
    Restores an arbitrary block into a fresh processor whose parameters are away from their defaults,
    and checks what must hold for any input:

    - a rejected block changes no parameter value and no saved byte;
    - an accepted block leaves every parameter finite and inside its range (a whole number for the
      choices and the switch);
    - saving twice gives identical bytes, and restoring that save into another processor saves the
      same bytes again.

    Returns an empty string when all of it holds, else what failed. A JUCE message manager must exist.
*/
juce::String checkStateRestore (const void* data, size_t sizeInBytes);
