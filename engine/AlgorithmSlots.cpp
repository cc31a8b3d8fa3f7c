#include "AlgorithmSlots.h"

#include "HallReverb.h"
#include "InverseReverb.h"
#include "PlateReverb.h"
#include "RoomReverb.h"
#include "SourceReverb.h"

std::unique_ptr<ReverbAlgorithm> createReverbAlgorithm (int reverbType)
{
    // One case per type as each algorithm joins the build.
    switch (reverbType)
    {
        case 0: return std::make_unique<HallReverb>();
        case 1: return std::make_unique<PlateReverb>();
        case 2: return std::make_unique<RoomReverb>();
        case 3: return std::make_unique<InverseReverb>();
        case 6: return std::make_unique<SourceReverb>();
        default: return nullptr;
    }
}
