#pragma once

#include <array>

// One bell: four inharmonic partials, a strike-noise burst and a fixed pan position.
struct BellVoice
{
    bool active = false;
    int note = -1;
    float velocity = 1.0f;
    std::array<double, 4> phase { 0.0, 0.0, 0.0, 0.0 };
    std::array<float, 4> amplitude { 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<float, 4> decayFactor { 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<float, 4> detune { 1.0f, 1.0f, 1.0f, 1.0f };
    int strikeSamplesLeft = 0;
    int strikeSamplesTotal = 0;
    float pan = 0.0f;

    // Derived from the fields above when the note starts; they stay fixed while it sounds.
    std::array<double, 4> phaseIncrement { 0.0, 0.0, 0.0, 0.0 };
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
};
