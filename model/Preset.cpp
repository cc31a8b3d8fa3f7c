#include "Preset.h"

#include "AlgorithmSlots.h"
#include "XmlAttributes.h"

namespace
{
const char* const slotTags[Preset::numSlots] = { "TA_MASTER", "TA_GATE", "TA_EQ", "TA_HALL", "TA_PLATE", "TA_ROOM",
                                                  "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" };

const int slotSections[Preset::numSlots] = { Master, Gate, Eq, Hall, Plate, Room, Inverse, SpacesSmall, SpacesLarge, SourceRev };

float normalOfSwitch (bool on) noexcept { return on ? 1.0f : 0.0f; }
} // namespace

Preset::Preset (const kq::Catalog& catalogToUse)
    : Preset (catalogToUse, nullptr)
{
}

Preset::Preset (const kq::Catalog& catalogToUse, ReverbEngine::AlgorithmFactory factory)
    : catalog (catalogToUse),
      engine (factory != nullptr ? factory : &createReverbAlgorithm)
{
    for (int slot = 0; slot < numSlots; ++slot)
        prepareSection (slot);

    setReverbSlot (defaultReverbSlot);
}

Preset::~Preset() = default;

juce::String Preset::getEffectIdOfSlot (int slot)
{
    return juce::isPositiveAndBelow (slot, numSlots) ? juce::String (slotTags[slot]) : juce::String();
}

int Preset::getSlotOfEffectId (const juce::String& tag)
{
    for (int slot = 0; slot < numSlots; ++slot)
        if (tag == slotTags[slot])
            return slot;

    return -1;
}

int Preset::getEngineSectionOfSlot (int slot) noexcept
{
    return juce::isPositiveAndBelow (slot, numSlots) ? slotSections[slot] : -1;
}

void Preset::prepareSection (int slot)
{
    auto effect = catalog.createEffect (slotTags[slot]);

    if (effect == nullptr)
        return;

    const int section = slotSections[slot];

    for (int i = 0; i < effect->getNumParameters(); ++i)
    {
        auto& parameter = *effect->getParameterAt (i);
        const int kind = parameter.getType();

        if (kind == kq::Parameter::engineContinuous)
        {
            parameter.setFloat (2, engine.setParameterUserValue (section, parameter.getInt (0), parameter.getFloat (3), 1), true);
        }
        else if (kind == kq::Parameter::engineSyncable)
        {
            parameter.setFloat (6, engine.setParameterUserValue (section, parameter.getInt (3), parameter.getFloat (7), 1), true);
            engine.setParameterUserValue (section, parameter.getInt (2), (float) parameter.getInt (5), 0);
        }

        // The switches and position lists are not offered to hosts, although
        // the catalog numbers them.
        if (kind != kq::Parameter::engineBool && kind != kq::Parameter::engineDiscrete && parameter.isAutomatable())
        {
            automationMap[parameter.getAutomationIndex()] = { slot, parameter.getName() };
            maxAutomationIndex = juce::jmax (maxAutomationIndex, parameter.getAutomationIndex());
        }
    }

    effects[(size_t) slot] = std::move (effect);
    applyEffect (*effects[(size_t) slot]);
}

//==============================================================================
void Preset::configure (int numInputs, float sampleRate, int numOutputs)
{
    engine.prepare (juce::jlimit (ReverbEngine::lowestSampleRate, ReverbEngine::highestSampleRate, sampleRate),
                    numInputs, numOutputs);
}

void Preset::process (int numSamples, const float* const* inputs, float* const* outputs)
{
    engine.process (outputs, inputs, numSamples);
}

int Preset::getLatencySamples (int blockSize) const noexcept
{
    return engine.getLatencySamples (blockSize);
}

void Preset::setTempo (float bpm)
{
    engine.setTempo (bpm);
}

void Preset::getMeterLevels (float& inLeft, float& inRight, float& outLeft, float& outRight) noexcept
{
    inLeft = engine.getMeterLevel (0);
    inRight = engine.getMeterLevel (1);
    outLeft = engine.getMeterLevel (2);
    outRight = engine.getMeterLevel (3);
}

void Preset::selectEngineSection (int sectionId)
{
    engine.selectSection (sectionId);
}

bool Preset::setReverbSlot (int slot)
{
    selectEngineSection (getEngineSectionOfSlot (slot));
    return reverbSlot.exchange (slot) != slot;
}

//==============================================================================
kq::Effect* Preset::getEffect (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, numSlots) ? effects[(size_t) slot].get() : nullptr;
}

kq::Parameter* Preset::find (const juce::String& name, int slot) const
{
    auto* effect = getEffect (slot);
    return effect != nullptr ? effect->getParameter (name) : nullptr;
}

int Preset::getNumParameters (int slot) const noexcept
{
    auto* effect = getEffect (slot);
    return effect != nullptr ? effect->getNumParameters() : 0;
}

juce::String Preset::getParameterNameAt (int slot, int index) const
{
    auto* effect = getEffect (slot);
    auto* parameter = effect != nullptr ? effect->getParameterAt (index) : nullptr;
    return parameter != nullptr ? parameter->getName() : juce::String();
}

int Preset::getNumParamGroups (int slot) const noexcept
{
    auto* effect = getEffect (slot);
    return effect != nullptr ? effect->getNumGroups() : 0;
}

const kq::ParameterGroup* Preset::findGroup (int slot, int group) const
{
    auto* effect = getEffect (slot);
    return effect != nullptr && juce::isPositiveAndBelow (group, effect->getNumGroups()) ? &effect->getGroup (group) : nullptr;
}

juce::String Preset::getParamGroupName (int slot, int group) const
{
    auto* g = findGroup (slot, group);
    return g != nullptr ? g->name : juce::String();
}

juce::String Preset::getParamGroupLabel (int slot, int group) const
{
    auto* g = findGroup (slot, group);
    return g != nullptr ? g->label : juce::String();
}

juce::StringArray Preset::getParamGroupParameterNames (int slot, int group) const
{
    auto* g = findGroup (slot, group);
    return g != nullptr ? g->parameterNames : juce::StringArray();
}

//==============================================================================
float Preset::getParameterNormalValue (const juce::String& name, int slot) const
{
    const juce::ScopedLock lock (valueLock);
    auto* p = find (name, slot);
    return p != nullptr ? p->getFloat (0) : 0.0f;
}

float Preset::getParameterUserValue (const juce::String& name, int slot) const
{
    const juce::ScopedLock lock (valueLock);
    auto* p = find (name, slot);
    return p != nullptr ? p->getFloat (1) : 0.0f;
}

float Preset::getParameterDefaultNormalValue (const juce::String& name, int slot) const
{
    const juce::ScopedLock lock (valueLock);
    auto* p = find (name, slot);
    return p != nullptr ? p->getFloat (2) : 0.0f;
}

bool Preset::isParameterSynced (const juce::String& name, int slot) const
{
    const juce::ScopedLock lock (valueLock);
    auto* p = find (name, slot);
    return p != nullptr && p->getBool (0);
}

bool Preset::getParameterBoolValue (const juce::String& name, int slot) const
{
    const juce::ScopedLock lock (valueLock);
    auto* p = find (name, slot);
    return p != nullptr && p->getBool (1);
}

int Preset::getParameterNumPositions (const juce::String& name, int slot) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getInt (6) : 0;
}

int Preset::getParameterCurrentPosition (const juce::String& name, int slot) const
{
    const juce::ScopedLock lock (valueLock);
    auto* p = find (name, slot);
    return p != nullptr ? p->getInt (7) : 0;
}

juce::String Preset::getParameterPositionLabel (const juce::String& name, int slot, int position) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getTextFor (2, position) : juce::String();
}

juce::String Preset::getParameterUnit (const juce::String& name, int slot) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getTextFor (4) : juce::String();
}

juce::String Preset::getParameterText (const juce::String& name, int slot, bool withUnit) const
{
    const juce::ScopedLock lock (valueLock);
    auto* p = find (name, slot);
    return p != nullptr ? p->getTextFor (withUnit ? 0 : 1) : juce::String();
}

int Preset::getParameterType (const juce::String& name, int slot) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getType() : 0;
}

juce::String Preset::getParameterLabel (const juce::String& name, int slot) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getLabel() : juce::String();
}

juce::String Preset::getParameterGroup (const juce::String& name, int slot) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getGroup() : juce::String();
}

juce::String Preset::getParameterTooltip (const juce::String& name, int slot) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getTooltip() : juce::String();
}

bool Preset::isParameterConstant (const juce::String& name, int slot) const
{
    auto* p = find (name, slot);
    return p != nullptr && p->isConstant();
}

int Preset::getParameterAutomationIndex (const juce::String& name, int slot) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getAutomationIndex() : -1;
}

bool Preset::findAutomationIndex (int index, int& slot, juce::String& name) const
{
    const auto found = automationMap.find (index);

    if (found == automationMap.end())
        return false;

    slot = found->second.slot;
    name = found->second.name;
    return true;
}

//==============================================================================
bool Preset::setParameterNormalValue (const juce::String& name, int slot, float value)
{
    auto* p = find (name, slot);

    if (p == nullptr)
        return false;

    const int section = slotSections[slot];
    const int kind = p->getType();

    if (kind != kq::Parameter::engineContinuous && kind != kq::Parameter::engineDiscrete
        && kind != kq::Parameter::engineBool && kind != kq::Parameter::engineSyncable)
        return false;

    const float user = engine.setParameterNormalValue (section, p->getInt (0), value, 0);

    const juce::ScopedLock lock (valueLock);
    const float old = p->getFloat (0);
    p->setFloat (0, value, false);

    if (kind == kq::Parameter::engineContinuous || kind == kq::Parameter::engineDiscrete
        || (kind == kq::Parameter::engineSyncable && ! p->getBool (0)))
        p->setFloat (1, user, false);

    return old != value;
}

bool Preset::setParameterUserValue (const juce::String& name, int slot, float value)
{
    auto* p = find (name, slot);

    if (p == nullptr)
        return false;

    const int section = slotSections[slot];
    const int kind = p->getType();
    const bool synced = kind == kq::Parameter::engineSyncable && p->getBool (0);

    if ((kind == kq::Parameter::engineContinuous || kind == kq::Parameter::engineSyncable) && ! synced)
    {
        const int index = p->getInt (0);
        const float normal = engine.setParameterUserValue (section, index, value, 1);
        const float user = engine.setParameterNormalValue (section, index, normal, 0);

        const juce::ScopedLock lock (valueLock);
        const float old = p->getFloat (1);
        p->setFloat (0, normal, false);
        p->setFloat (1, user, false);
        return user != old || value != user;
    }

    if (kind == kq::Parameter::engineDiscrete || synced)
    {
        engine.setParameterUserValue (section, p->getInt (0), value, 0);

        const juce::ScopedLock lock (valueLock);
        const float old = p->getFloat (1);
        p->setFloat (1, value, false);
        return value != old;
    }

    return false;
}

bool Preset::setParameterBoolValue (const juce::String& name, int slot, bool value)
{
    return setSwitch (name, slot, kq::Parameter::engineBool, 0, 1, value);
}

bool Preset::setParameterSynced (const juce::String& name, int slot, bool synced)
{
    return setSwitch (name, slot, kq::Parameter::engineSyncable, 1, 0, synced);
}

bool Preset::setSwitch (const juce::String& name, int slot, int kind, int engineIndexSelector, int flagSelector, bool value)
{
    auto* p = find (name, slot);

    if (p == nullptr || p->getType() != kind)
        return false;

    engine.setParameterNormalValue (slotSections[slot], p->getInt (engineIndexSelector), normalOfSwitch (value), 0);

    const juce::ScopedLock lock (valueLock);
    const bool old = p->getBool (flagSelector);
    p->setBool (flagSelector, value, false);
    return value != old;
}

void Preset::applyEffect (const kq::Effect& stored)
{
    const int slot = getSlotOfEffectId (stored.getId());
    auto* live = getEffect (slot);

    if (live == nullptr)
        return;

    const int section = slotSections[slot];
    const juce::ScopedLock lock (valueLock);

    for (int i = 0; i < live->getNumParameters(); ++i)
    {
        auto& p = *live->getParameterAt (i);
        auto* s = stored.getParameter (p.getName());

        if (s == nullptr)
            continue;

        switch (p.getType())
        {
            case kq::Parameter::engineContinuous:
            {
                const float user = s->getFloat (1);
                p.setFloat (1, user, true);
                p.setFloat (0, engine.setParameterUserValue (section, p.getInt (0), user, 0), true);
                break;
            }

            case kq::Parameter::engineDiscrete:
            {
                const float position = s->getFloat (1);
                p.setFloat (1, position, true);
                engine.setParameterUserValue (section, p.getInt (0), position, 0);
                break;
            }

            case kq::Parameter::engineBool:
            {
                const bool on = s->getBool (1);
                p.setBool (1, on, true);
                engine.setParameterNormalValue (section, p.getInt (0), normalOfSwitch (on), 0);
                break;
            }

            case kq::Parameter::engineSyncable:
            {
                const bool synced = s->getBool (0);
                p.setBool (0, synced, true);
                engine.setParameterNormalValue (section, p.getInt (1), normalOfSwitch (synced), 0);

                const float unsynced = s->getFloat (5);
                p.setFloat (5, unsynced, true);
                p.setFloat (4, engine.setParameterUserValue (section, p.getInt (3), unsynced, 0), true);

                const int position = s->getInt (5);
                p.setInt (5, position, true);
                engine.setParameterUserValue (section, p.getInt (2), (float) position, 0);
                break;
            }

            default:
                break;
        }
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> Preset::createXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("preset");
    root->setAttribute ("version", "1");
    root->setAttribute ("reverb", getEffectIdOfSlot (getReverbSlot()));

    const juce::ScopedLock lock (valueLock);

    for (auto& effect : effects)
        if (effect != nullptr)
            root->addChildElement (effect->createXml().release());

    return root;
}

bool Preset::restoreFromXml (const juce::XmlElement& document, bool includeMaster)
{
    if (! kq::hasTagNameIgnoringCase (document, "preset") || kq::getIntAttribute (document, "version") != 1)
        return false;

    // The engine takes the whole state up at once, at the bottom of a fade,
    // so that no value of it is heard reaching the running sound.
    struct LoadScope
    {
        ReverbEngine& engine;
        explicit LoadScope (ReverbEngine& e) : engine (e) { engine.beginLoad(); }
        ~LoadScope() { engine.endLoad(); }
    } load (engine);

    for (auto* element : document.getChildIterator())
    {
        if (! kq::hasTagNameIgnoringCase (*element, "effect"))
            continue;

        auto stored = catalog.createEffectFromXml (*element);

        if (stored == nullptr)
            return false;

        if (includeMaster || stored->getId() != slotTags[0])
            applyEffect (*stored);
    }

    const int slot = getSlotOfEffectId (kq::getStringAttribute (document, "reverb"));

    if (slot < 0)
        return false;

    setReverbSlot (slot);
    return true;
}
