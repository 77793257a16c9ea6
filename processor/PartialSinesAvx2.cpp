#include "processor/PartialSines.h"
#include "processor/PartialSinesKernel.h"

// Built with -mavx2 -mfma; only ever called after the processor has been checked for both.
void PartialSines::computeAvx2 (const double* phases, float* sines, int count) noexcept
{
    for (int i = 0; i < count; i += 4)
        sineOfPhases<Double4> (phases + i, sines + i);
}
