#include "AlgorithmSlots.h"

#include "HallReverb.h"
#include "InverseReverb.h"
#include "PlateReverb.h"
#include "RoomReverb.h"
#include "SourceReverb.h"
#include "SpacesReverb.h"

std::unique_ptr<ReverbAlgorithm> createReverbAlgorithm (int reverbType)
{
    switch (reverbType)
    {
        case 0: return std::make_unique<HallReverb>();
        case 1: return std::make_unique<PlateReverb>();
        case 2: return std::make_unique<RoomReverb>();
        case 3: return std::make_unique<InverseReverb>();
        case 4: return std::make_unique<SpacesReverb> (0);
        case 5: return std::make_unique<SpacesReverb> (1);
        case 6: return std::make_unique<SourceReverb>();
        default: return nullptr;
    }
}
