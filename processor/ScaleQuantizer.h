#pragma once

#include <vector>

// Semitone offsets above the root, one list per choice of the "scale" parameter.
extern const std::vector<std::vector<int>> scaleIntervals;

// Snaps a note to the nearest note of the scale built on root (0 = C .. 11 = B). The result is not
// limited to the MIDI range.
int quantizeToScale (int note, int root, int scaleIndex);
