#include "AlgorithmSlots.h"

std::unique_ptr<ReverbAlgorithm> createReverbAlgorithm (int reverbType)
{
    switch (reverbType)
    {
        default:
            return nullptr;
    }
}
