#include "AlgorithmSlots.h"

std::unique_ptr<ReverbAlgorithm> createReverbAlgorithm (int reverbType)
{
    // One case per type as each algorithm joins the build.
    switch (reverbType)
    {
        default:
            return nullptr;
    }
}
