#include "processor/PartialSines.h"
#include "processor/PartialSinesKernel.h"

void PartialSines::computeBaseline (const double* phases, float* sines, int count) noexcept
{
    for (int i = 0; i < count; i += 2)
        sineOfPhases<Double2> (phases + i, sines + i);
}
