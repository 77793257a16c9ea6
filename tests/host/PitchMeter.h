#pragma once

#include <cstddef>
#include <vector>

/** Measures the frequency of the strongest low partial of a signal from its rising zero crossings,
    each placed between samples by linear interpolation, averaged over the whole range. Good for a
    tone whose fundamental dominates (upper partials below about a fifth of its amplitude); returns
    0 when the range holds fewer than two crossings.
*/
double measureFrequency (const std::vector<float>& samples, double sampleRate,
                         std::size_t begin, std::size_t end);

/** The distance from one frequency to another in cents (positive when measured is higher). */
double centsBetween (double reference, double measured);

/** Root mean square of samples [begin, end). */
double rms (const std::vector<float>& samples, std::size_t begin, std::size_t end);

/** The largest magnitude of samples [begin, end). */
float peak (const std::vector<float>& samples, std::size_t begin, std::size_t end);
