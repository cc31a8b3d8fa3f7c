/*
 * Answers VST3 hosts' IMidiMapping queries from a fixed table of 128 controller targets. query
 * hands out a new Mapping for each IMidiMapping request, and each Mapping holds its own copy of
 * the table, so it stays usable after the processor is gone. Reference counting comes from the
 * CountedVst3Object base, and queryInterface adds a reference for each pointer it hands out.
 */
#include "hosts/product/Vst3MidiMapping.h"

#include <juce_core/system/juce_CompilerWarnings.h>

#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include "hosts/product/CountedVst3Object.h"

namespace solavin2::vst3midi
{
namespace
{
using namespace Steinberg;

class Mapping final : public CountedVst3Object<Vst::IMidiMapping>
{
public:
    explicit Mapping (const ControllerTargets& t) : targets (t) {}

    tresult PLUGIN_API getMidiControllerAssignment (int32 busIndex, int16 channel, Vst::CtrlNumber controller,
                                                    Vst::ParamID& id) override
    {
        // Only bus 0 maps, and channels 0..15 all map the same way. If targets[7] is 12,
        // controller 7 yields parameter id 12; a controller beyond the table or a -1 target gives
        // kResultFalse.
        if (busIndex != 0 || channel < 0 || channel >= 16 || controller < 0 || controller >= (Vst::CtrlNumber) targets.size()
            || targets[(size_t) controller] < 0)
            return kResultFalse;

        // Parameter ids are the host indices themselves.
        id = (Vst::ParamID) targets[(size_t) controller];
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IMidiMapping::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            addRef();
            *object = static_cast<Vst::IMidiMapping*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

private:
    const ControllerTargets targets;
};
} // namespace

std::int32_t query (const Steinberg::TUID iid, void** object, const ControllerTargets& targets)
{
    if (! Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Vst::IMidiMapping::iid))
    {
        *object = nullptr;
        return -1;
    }

    *object = static_cast<Steinberg::Vst::IMidiMapping*> (new Mapping (targets));
    return Steinberg::kResultOk;
}
} // namespace solavin2::vst3midi
