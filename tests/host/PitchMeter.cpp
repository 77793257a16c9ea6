/*
 * Measures test signals: frequency from the spacing of rising zero crossings, the distance in
 * cents between two frequencies, and the RMS and peak level of a sample range. Each range function
 * first clamps end to the vector's size, then reads samples [begin, end).
 */
#include "PitchMeter.h"

#include <algorithm>
#include <cmath>

double measureFrequency (const std::vector<float>& samples, double sampleRate,
                         std::size_t begin, std::size_t end)
{
    end = std::min (end, samples.size());

    double firstCrossing = -1.0, lastCrossing = -1.0;
    int numCrossings = 0;

    // Each pair (i - 1, i) is compared. The loop starts at begin + 1 so that the first pair lies
    // wholly inside the range.
    for (auto i = begin + 1; i < end; ++i)
    {
        const auto a = samples[i - 1], b = samples[i];

        if (a < 0.0f && b >= 0.0f)
        {
            // The fraction a / (a - b) is where the straight line between the two samples meets
            // zero. For example, a = -0.2 and b = 0.6 give 0.25, so the crossing sits at i - 0.75.
            const auto position = static_cast<double> (i - 1) + static_cast<double> (a / (a - b));

            if (numCrossings == 0)
                firstCrossing = position;

            lastCrossing = position;
            ++numCrossings;
        }
    }

    if (numCrossings < 2)
        return 0.0;

    // N crossings span N - 1 periods. For example, 5 crossings spread over 400 samples at 48000 Hz
    // give 4 * 48000 / 400 = 480 Hz.
    return (numCrossings - 1) * sampleRate / (lastCrossing - firstCrossing);
}

double centsBetween (double reference, double measured)
{
    // Doubling the frequency gives +1200 cents, and halving it gives -1200.
    return 1200.0 * std::log2 (measured / reference);
}

double rms (const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    end = std::min (end, samples.size());

    // An empty or inverted range returns 0 instead of dividing by zero.
    if (end <= begin)
        return 0.0;

    double sum = 0.0;

    for (auto i = begin; i < end; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];

    return std::sqrt (sum / static_cast<double> (end - begin));
}

float peak (const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    end = std::min (end, samples.size());
    // Starting from 0 means an empty range gives 0, and only magnitudes are compared.
    float result = 0.0f;

    for (auto i = begin; i < end; ++i)
        result = std::max (result, std::abs (samples[i]));

    return result;
}
