/*
 * Converts one preset of the earlier generation into the element that the preset database takes
 * in. importPreset checks the root's tag, product and version and picks the algorithm, binds the
 * rule tables to a fresh Preset's parameters, then walks the "param" children in document order,
 * matching each by path and writing its value. Gate and pre-delay sync modes are only recorded
 * along the way and applied once all values are written. The resulting preset is serialized,
 * base64-encoded and wrapped with its name, flag and the product name.
 */
#include "model/Solavin1PresetImporter.h"

#include "model/Base64.h"
#include "model/Preset.h"
#include "model/XmlAttributes.h"
#include "model/XmlBlock.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int masterSlot = solavin2::effectsections::masterSlot;
constexpr int gateSlot = solavin2::effectsections::gateSlot;
constexpr int eqSlot = solavin2::effectsections::eqSlot;
// Stands for the slot of the preset's own algorithm.
constexpr int ownSlot = -1;

// The three ...Synced actions only record a mode in SyncModes; every other action writes into the
// preset at once.
enum class Action
{
    userValue,
    onOff,           // on when the value is 0.5 or more
    releaseSynced,   // the gate release's mode, applied after the last value
    holdSynced,      // the gate hold's mode, likewise
    predelaySynced,  // the algorithm's pre-delay mode, likewise
    syncedValue,     // switches the parameter's sync on, then writes its note value
    freeValue        // switches the parameter's sync off, then writes its time
};

struct Rule
{
    const char* path; // "{}" stands for the algorithm's name in the earlier format
    int slot;
    const char* parameter;
    Action action;
};

// Applied whatever the algorithm.
const Rule commonRules[] = {
    { "master.inLevel", masterSlot, "in_level", Action::userValue },
    { "master.dryLevel", masterSlot, "dry_level", Action::userValue },
    { "master.wetLevel", masterSlot, "wet_level", Action::userValue },
    { "master.dryLPan", masterSlot, "dry_L_pan", Action::userValue },
    { "master.dryRPan", masterSlot, "dry_R_pan", Action::userValue },
    { "master.wetLPan", masterSlot, "wet_L_pan", Action::userValue },
    { "master.wetRPan", masterSlot, "wet_R_pan", Action::userValue },

    { "hall.general.time", 3, "time", Action::userValue },
    { "hall.general.size", 3, "size", Action::userValue },
    { "hall.general.diffusion", 3, "diffusion", Action::userValue },
    { "hall.general.shape", 3, "shape", Action::userValue },
    { "hall.general.spread", 3, "spread", Action::userValue },
    { "hall.pre.regenL", 3, "regen_l", Action::userValue },
    { "hall.pre.regenR", 3, "regen_r", Action::userValue },
    { "hall.pre.motion", 3, "motion", Action::userValue },
    { "hall.pre.depth", 3, "depth", Action::userValue },
    { "hall.freq.low", 3, "low", Action::userValue },
    { "hall.freq.lowFreq", 3, "low_freq", Action::userValue },
    { "hall.freq.high", 3, "high", Action::userValue },
    { "hall.freq.highFreq", 3, "high_freq", Action::userValue },
    { "hall.freq.damping", 3, "damping", Action::userValue },
    { "hall.freq.lowCut", 3, "low_cut", Action::userValue },

    { "room.general.time", 5, "time", Action::userValue },
    { "room.general.size", 5, "size", Action::userValue },
    { "room.general.diffusion", 5, "diffusion", Action::userValue },
    { "room.general.decay", 5, "decay", Action::userValue },
    { "room.mod.motion", 5, "motion", Action::userValue },
    { "room.mod.depth", 5, "depth", Action::userValue },
    { "room.freq.low", 5, "low", Action::userValue },
    { "room.freq.high", 5, "high", Action::userValue },
    { "room.freq.damping", 5, "damping", Action::userValue },

    { "plate.general.time", 4, "time", Action::userValue },
    { "plate.general.size", 4, "size", Action::userValue },
    { "plate.general.diffusion", 4, "diffusion", Action::userValue },
    { "plate.general.shape", 4, "shape", Action::userValue },
    { "plate.pre.regen", 4, "regen", Action::userValue },
    { "plate.pre.motion", 4, "motion", Action::userValue },
    { "plate.freq.low", 4, "low", Action::userValue },
    { "plate.freq.lowFreq", 4, "low_freq", Action::userValue },
    { "plate.freq.high", 4, "high", Action::userValue },
    { "plate.freq.highFreq", 4, "high_freq", Action::userValue },
    { "plate.freq.damping", 4, "RtHC", Action::userValue },

    // The earlier inverse reverb's paths carry no decay: this one has none.
    { "inverse.general.time", 6, "time", Action::userValue },
    { "inverse.general.diffusion", 6, "diffusion", Action::userValue },
    { "inverse.general.motion", 6, "motion", Action::userValue },
    { "inverse.general.depth", 6, "depth", Action::userValue },
    { "inverse.freq.low", 6, "low", Action::userValue },
    { "inverse.freq.high", 6, "high", Action::userValue },

    { "master.gateReleaseMode", gateSlot, "rel_time", Action::releaseSynced },
    { "master.gateReleaseDiv", gateSlot, "rel_time", Action::syncedValue },
    { "master.gateHoldMode", gateSlot, "hold_time", Action::holdSynced },
    { "master.gateHoldDiv", gateSlot, "hold_time", Action::syncedValue },
};

// Applied for the preset's own algorithm only: the EQ, the gate and the
// pre-delay were one per preset, stored under the algorithm's name.
const Rule ownAlgorithmRules[] = {
    { "{}.eqEnable", eqSlot, "eq", Action::onOff },
    { "{}.eq.p1Gain", eqSlot, "eq1_gain", Action::userValue },
    { "{}.eq.p1Freq", eqSlot, "eq1_freq", Action::userValue },
    { "{}.eq.p1Q", eqSlot, "eq1_Q", Action::userValue },
    { "{}.eq.p2Gain", eqSlot, "eq2_gain", Action::userValue },
    { "{}.eq.p2Freq", eqSlot, "eq2_freq", Action::userValue },
    { "{}.eq.p2Q", eqSlot, "eq2_Q", Action::userValue },

    { "{}.gateEnable", gateSlot, "power", Action::onOff },
    { "{}.gate.threshold", gateSlot, "threshold", Action::userValue },
    { "{}.gate.attack", gateSlot, "atk_time", Action::userValue },
    { "{}.gate.shape", gateSlot, "shape", Action::userValue },
    { "{}.gate.slope", gateSlot, "slope", Action::userValue },
    { "{}.gate.release", gateSlot, "rel_time", Action::freeValue },
    { "{}.gate.hold", gateSlot, "hold_time", Action::freeValue },

    { "master.{}PreDelayMode", ownSlot, "predelay", Action::predelaySynced },
    { "master.{}PreDelayDiv", ownSlot, "predelay", Action::syncedValue },
};

struct Algorithm
{
    const char* name; // as the file's "algorithm" and the paths give it
    int slot;
    const char* predelayPath;
};

// Each algorithm's reverb slot matches the slot numbers in commonRules; the pre-delay path sits
// under a different group per algorithm (room under "mod", inverse under "general"), which is why
// it is kept here rather than as a "{}" rule.
const Algorithm algorithms[] = {
    { "hall", 3, "hall.pre.predelay" },
    { "plate", 4, "plate.pre.predelay" },
    { "room", 5, "room.mod.predelay" },
    { "inverse", 6, "inverse.general.predelay" },
};

struct ResolvedRule
{
    juce::String path;
    Preset::ParameterRef parameter;
    Action action;
};

// The rules of one algorithm, bound to the preset's parameters; rules of
// parameters that the catalog lacks are left out.
std::vector<ResolvedRule> resolveRules (const Preset& preset, const Algorithm& algorithm)
{
    std::vector<ResolvedRule> rules;

    // The parameter is looked up in the rule's slot, or in the algorithm's for ownSlot; a lookup
    // that finds nothing drops the rule, so a file path for that parameter later matches nothing
    // and is ignored.
    const auto add = [&] (const juce::String& path, int slot, const char* name, Action action)
    {
        auto parameter = preset.findParameter (name, slot == ownSlot ? algorithm.slot : slot);

        if (parameter.parameter != nullptr)
            rules.push_back ({ path, std::move (parameter), action });
    };

    for (const auto& rule : commonRules)
        add (rule.path, rule.slot, rule.parameter, rule.action);

    // For a room preset "{}.eq.p1Gain" becomes "room.eq.p1Gain" and "master.{}PreDelayMode"
    // becomes "master.roomPreDelayMode".
    for (const auto& rule : ownAlgorithmRules)
        add (juce::String (rule.path).replace ("{}", algorithm.name), rule.slot, rule.parameter, rule.action);

    // The pre-delay time goes in as a free value, so a file that gives it switches the pre-delay's
    // sync off until the mode decides at the end.
    add (algorithm.predelayPath, ownSlot, "predelay", Action::freeValue);
    return rules;
}

const ResolvedRule* findRule (const std::vector<ResolvedRule>& rules, const juce::String& path)
{
    // Paths match without regard to case and the first matching rule wins; several rules may share
    // one parameter, as rel_time does with three.
    for (const auto& rule : rules)
        if (rule.path.equalsIgnoreCase (path))
            return &rule;

    return nullptr;
}

struct SyncModes
{
    // All false by default, so a file without a mode path ends with the free values chosen.
    bool release = false, hold = false, predelay = false;
};

// The file's number, as a float; text that is no finite number reads as a
// missing value (0). A number beyond its parameter's range is left to the
// setter, which clamps it (beyond the float range it keeps its sign).
float readValue (const juce::XmlElement& param)
{
    const auto* text = kq::findAttribute (param, "value");
    const double value = text != nullptr ? text->getDoubleValue() : 0.0;

    if (! std::isfinite (value))
        return 0.0f;

    // Out-of-range doubles are clamped before the cast because converting a double beyond the
    // float range to float is undefined; for example 1e300 becomes the largest float.
    constexpr double largest = std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, value);
}

void apply (Preset& preset, const ResolvedRule& rule, float value, SyncModes& modes)
{
    // 0.5 reads as on and 0.49 as off; on is used only by onOff and the three mode actions.
    const bool on = value >= 0.5f;

    switch (rule.action)
    {
        case Action::userValue: preset.setParameterUserValue (rule.parameter, value); break;
        case Action::onOff: preset.setParameterBoolValue (rule.parameter, on); break;
        case Action::releaseSynced: modes.release = on; break;
        case Action::holdSynced: modes.hold = on; break;
        case Action::predelaySynced: modes.predelay = on; break;

        case Action::syncedValue:
        case Action::freeValue:
            // The sync switch comes first because it decides which of the parameter's two values
            // the following write sets. Example: "hall.gate.release" 200 writes the free time,
            // "master.gateReleaseDiv" 4 the note value, and the mode applied at the end picks one.
            preset.setParameterSynced (rule.parameter, rule.action == Action::syncedValue);
            preset.setParameterUserValue (rule.parameter, value);
            break;
    }
}
} // namespace

Solavin1PresetImporter::Solavin1PresetImporter (const kq::Catalog& catalogToUse, const juce::String& productNameToWrite)
    : catalog (catalogToUse), productName (productNameToWrite)
{
}

std::unique_ptr<juce::XmlElement> Solavin1PresetImporter::importPreset (const juce::XmlElement& element,
                                                                        const juce::String& name, int flag) const
{
    // Anything that is not a "preset" root of product exactly "SOLAVIN" (this test is
    // case-sensitive, unlike the tag's) and preset_version 2 yields null.
    if (! kq::hasTagNameIgnoringCase (element, "preset")
        || kq::getStringAttribute (element, "product") != "SOLAVIN"
        || kq::getIntAttribute (element, "preset_version") != 2)
        return {};

    const auto algorithmName = kq::getStringAttribute (element, "algorithm");
    const Algorithm* algorithm = nullptr;

    // Algorithm names match without regard to case; an unknown or missing algorithm yields null.
    for (const auto& candidate : algorithms)
        if (algorithmName.equalsIgnoreCase (candidate.name))
            algorithm = &candidate;

    if (algorithm == nullptr)
        return {};

    // Parameters the file does not give keep the values a fresh Preset starts with.
    Preset preset (catalog);
    preset.setReverbSlot (algorithm->slot);

    const auto rules = resolveRules (preset, *algorithm);
    SyncModes modes;

    // Children are applied in document order, so a path given twice ends with its last value;
    // children other than "param" and unknown paths are skipped.
    for (auto* param : element.getChildIterator())
    {
        if (! kq::hasTagNameIgnoringCase (*param, "param"))
            continue;

        if (auto* rule = findRule (rules, kq::getStringAttribute (*param, "path")))
            apply (preset, *rule, readValue (*param), modes);
    }

    // The modes choose between the two values that the rules may both have set.
    preset.setParameterSynced ("predelay", algorithm->slot, modes.predelay);
    // Because the modes are applied only here, a mode path may come before or after the values it
    // chooses between in the file.
    preset.setParameterSynced ("rel_time", gateSlot, modes.release);
    preset.setParameterSynced ("hold_time", gateSlot, modes.hold);

    juce::MemoryBlock content;
    // The preset's XML is written as a block and stored base64-encoded in the content attribute.
    kq::writeXmlBlock (*preset.createXml(), content);

    auto result = std::make_unique<juce::XmlElement> ("preset");
    result->setAttribute ("manager_format_version", 1);
    // An empty name becomes "Imported preset"; flag and productName are copied unchanged.
    result->setAttribute ("name", name.isNotEmpty() ? name : juce::String (defaultPresetName));
    result->setAttribute ("flag", flag);
    result->setAttribute ("product_name", productName);
    result->setAttribute ("content", kq::base64Encode (content));
    return result;
}
