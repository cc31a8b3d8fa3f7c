/*
 * Maps a reverb type to a newly made algorithm. Each known type gets its own class, while the two
 * spaces types share one class and differ only by its constructor argument. Any other value gives
 * null.
 */
#include "engine/AlgorithmSlots.h"

#include "engine/HallReverb.h"
#include "engine/InverseReverb.h"
#include "engine/PlateReverb.h"
#include "engine/RoomReverb.h"
#include "engine/SourceReverb.h"
#include "engine/SpacesReverb.h"

std::unique_ptr<ReverbAlgorithm> createReverbAlgorithm (int reverbType)
{
    switch (reverbType)
    {
        case hallReverb:        return std::make_unique<HallReverb>();
        case plateReverb:       return std::make_unique<PlateReverb>();
        case roomReverb:        return std::make_unique<RoomReverb>();
        case inverseReverb:     return std::make_unique<InverseReverb>();
        // Small and large spaces build the same class, with arguments 0 and 1.
        case spacesSmallReverb: return std::make_unique<SpacesReverb> (0);
        case spacesLargeReverb: return std::make_unique<SpacesReverb> (1);
        case sourceReverb:      return std::make_unique<SourceReverb>();
        default: return nullptr;
    }
}
