#include "processor/ScaleQuantizer.h"

#include <cmath>
#include <cstdlib>

const std::vector<std::vector<int>> scaleIntervals {
    { 0, 2, 4, 7, 9 },     // PENTA-MAJ
    { 0, 3, 5, 7, 10 },    // PENTA-MIN
    { 0, 2, 3, 7, 8 },     // HIRAJOSHI
    { 0, 2, 4, 6, 8, 10 }, // WHOLE-TONE
};

int quantizeToScale (int note, int root, int scaleIndex)
{
    const auto lastScale = static_cast<int> (scaleIntervals.size()) - 1;
    const auto& scale = scaleIntervals[static_cast<size_t> (scaleIndex < 0 ? 0 : (scaleIndex > lastScale ? lastScale : scaleIndex))];

    const auto rel = note - root;
    // Floor, not truncation: a note just below the root belongs to the octave below.
    const auto octave = static_cast<int> (std::floor (static_cast<double> (rel) / 12.0));
    const auto pos = rel - 12 * octave;

    auto bestDistance = 13;
    auto bestOffset = 0;

    for (const auto offset : scale)
    {
        const auto distance = std::abs (pos - offset);

        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestOffset = offset;
        }
    }

    // The next octave's root wins only when strictly nearer than every offset of the scale.
    if (std::abs (pos - 12) < bestDistance)
        bestOffset = 12;

    return 12 * octave + bestOffset + root;
}
