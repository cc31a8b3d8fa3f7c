/*
 * Builds each reverb algorithm through one template that turns a heap exhaustion into a null
 * pointer, so callers test the result instead of catching.
 */
#include "dsp-library/reverbs/ReverbFactories.h"

#include "engine/HallReverb.h"
#include "engine/InverseReverb.h"
#include "engine/PlateReverb.h"
#include "engine/RoomReverb.h"
#include "dsp-library/reverbs/SpringReverb.h"
#include "dsp-library/reverbs/SpringReverbEngine.h"

#include <new>

namespace
{
    template <typename Algorithm>
    std::unique_ptr<ReverbAlgorithm> create()
    {
        try
        {
            return std::make_unique<Algorithm>();
        }
        catch (const std::bad_alloc&)
        {
            // Only std::bad_alloc is caught here; any other exception thrown by an algorithm's
            // constructor still reaches the caller.
            return nullptr;
        }
    }
}

// Every factory below returns a fresh, separately owned instance on each call.
std::unique_ptr<ReverbAlgorithm> createHallReverb() { return create<HallReverb>(); }
std::unique_ptr<ReverbAlgorithm> createPlateReverb() { return create<PlateReverb>(); }
std::unique_ptr<ReverbAlgorithm> createRoomReverb() { return create<RoomReverb>(); }
std::unique_ptr<ReverbAlgorithm> createInverseReverb() { return create<InverseReverb>(); }
std::unique_ptr<ReverbAlgorithm> createSpringReverb() { return create<SpringReverb>(); }
std::unique_ptr<ReverbAlgorithm> createSpringReverbEngine() { return create<SpringReverbEngine>(); }
