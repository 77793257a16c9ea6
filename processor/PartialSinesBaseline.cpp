#include "processor/PartialSines.h"
#include "processor/PartialSinesKernel.h"

void PartialSines::computeBaseline (const double* phases, float* sines) noexcept
{
    sineOfPhases (phases, sines);
}
