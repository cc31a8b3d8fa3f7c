/*
 * Keeps one live copy of each effect section cloned from the catalog. It sends every edit of those
 * sections to the reverb engine, and it writes both the engine's converted value and the plain
 * value back onto the parameter. Construction clones each slot, sets catalog defaults to what the
 * engine plays and registers automatable parameters. It then pushes every value into the engine
 * and selects the default reverb slot. The setters call the engine first and only then take
 * valueLock to store values and report a change. Saving writes a `preset` element, and loading
 * reads the whole document into cloned sections before applying them between the engine's
 * beginLoad and endLoad.
 */
#include "model/Preset.h"

#include "engine/AlgorithmSlots.h"
#include "engine/EngineSectionTables.h"
#include "model/XmlAttributes.h"

#include <cmath>
#include <vector>

namespace
{
// Both index the section table with no range check, so they are only reached with a loop index
// below numSlots or with the slot of a parameter that was found.
const char* tagOf (int slot) noexcept { return solavin2::effectsections::table[slot].tag; }
int sectionOf (int slot) noexcept { return solavin2::effectsections::table[slot].engineSection; }

// Switches reach the engine as normal values, exactly 1 for on and 0 for off.
float normalOfSwitch (bool on) noexcept { return on ? 1.0f : 0.0f; }
} // namespace

// A null factory is replaced by createReverbAlgorithm in the delegated constructor.
Preset::Preset (const kq::Catalog& catalogToUse)
    : Preset (catalogToUse, nullptr)
{
}

Preset::Preset (const kq::Catalog& catalogToUse, ReverbEngine::AlgorithmFactory factory)
    : catalog (catalogToUse),
      engine (factory != nullptr ? factory : &createReverbAlgorithm)
{
    // Every section is cloned and its values sent to the engine before any section is selected.
    for (int slot = 0; slot < numSlots; ++slot)
        prepareSection (slot);

    // reverbSlot already holds defaultReverbSlot, so the exchange in setReverbSlot returns false,
    // but the engine section is still selected.
    setReverbSlot (defaultReverbSlot);
}

Preset::~Preset() = default;

// A slot with no table row, such as -1 or numSlots, gives an empty string.
juce::String Preset::getEffectIdOfSlot (int slot)
{
    const auto* section = solavin2::effectsections::ofSlot (slot);
    return section != nullptr ? juce::String (section->tag) : juce::String();
}

int Preset::getSlotOfEffectId (const juce::String& tag)
{
    const auto* section = solavin2::effectsections::ofTag (tag.toRawUTF8());
    return section != nullptr ? section->slot : -1;
}

int Preset::getEngineSectionOfSlot (int slot) noexcept
{
    return solavin2::effectsections::engineSectionOfSlot (slot);
}

// When the catalog has no effect for the tag, the slot stays null and none of its parameters enter
// the automation map.
void Preset::prepareSection (int slot)
{
    auto effect = catalog.createEffect (tagOf (slot));

    if (effect == nullptr)
        return;

    const int section = sectionOf (slot);

    for (int i = 0; i < effect->getNumParameters(); ++i)
    {
        auto& parameter = *effect->getParameterAt (i);
        const int kind = parameter.getType();

        // A catalog default beyond what the engine plays (the hall's Low Cut
        // of 3 kHz, the inverse Time of 2 s) becomes the value it plays, so
        // that the default shown and saved is the one heard.
        const auto clampDefault = [&] (int engineIndexSelector, int defaultUserSelector, int defaultNormalSelector)
        {
            // The index and the defaults are read through selectors, so one lambda serves both a
            // continuous parameter and a syncable parameter's unsynced value.
            const int index = parameter.getInt (engineIndexSelector);
            const float user = clampToEngineRange (slot, index, parameter.getFloat (defaultUserSelector));
            parameter.setFloat (defaultUserSelector, user, true);
            // The default normal value is the engine's conversion of the default user value after
            // clamping, so the two defaults always agree.
            parameter.setFloat (defaultNormalSelector, engine.setParameterUserValue (section, index, user, 1), true);
        };

        if (kind == kq::Parameter::engineContinuous)
        {
            clampDefault (kq::IntSelector::engineIndex, kq::FloatSelector::defaultUser, kq::FloatSelector::defaultNormal);
        }
        else if (kind == kq::Parameter::engineSyncable)
        {
            clampDefault (kq::IntSelector::unsyncedEngineIndex, kq::FloatSelector::defaultUnsyncedUser, kq::FloatSelector::defaultUnsyncedNormal);
            // The synced position is an int on the parameter, but it goes to the engine as a float
            // user value at its own engine index.
            engine.setParameterUserValue (section, parameter.getInt (kq::IntSelector::syncedEngineIndex), (float) parameter.getInt (kq::IntSelector::syncedPosition), 0);
        }

        // The switches and position lists are not offered to hosts, although
        // the catalog numbers them.
        if (kind != kq::Parameter::engineBool && kind != kq::Parameter::engineDiscrete && parameter.isAutomatable())
        {
            // The map is keyed by automation index, and a later parameter with the same index
            // replaces the earlier entry. maxAutomationIndex starts at 0, so it is never negative.
            automationMap[parameter.getAutomationIndex()] = { slot, parameter.getName() };
            maxAutomationIndex = juce::jmax (maxAutomationIndex, parameter.getAutomationIndex());
        }
    }

    // The effect is stored before applyEffect because applyEffect finds the live section by id
    // through getEffect. Here it applies the section onto itself, which clamps each value and
    // sends it to the engine.
    effects[(size_t) slot] = std::move (effect);
    applyEffect (*effects[(size_t) slot]);
}

//==============================================================================
void Preset::configure (int numInputs, float sampleRate, int numOutputs)
{
    // The rate is held to the engine's bounds before prepare. Note that prepare takes the rate
    // first, then the input and output counts.
    engine.prepare (juce::jlimit (ReverbEngine::lowestSampleRate, ReverbEngine::highestSampleRate, sampleRate),
                    numInputs, numOutputs);
}

void Preset::process (int numSamples, const float* const* inputs, float* const* outputs)
{
    // The engine takes the outputs before the inputs, the reverse of this method's order.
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
    // Meter channels 0 and 1 are the inputs, and 2 and 3 the outputs.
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
    // Selection goes through the virtual selectEngineSection every time, even when the slot is
    // unchanged. exchange returns the previous slot, so setting 3 while 3 is stored returns false.
    selectEngineSection (getEngineSectionOfSlot (slot));
    return reverbSlot.exchange (slot) != slot;
}

//==============================================================================
kq::Effect* Preset::getEffect (int slot) const noexcept
{
    // This bounds check is why every per-slot getter answers its default for a slot outside
    // 0..numSlots-1.
    return juce::isPositiveAndBelow (slot, numSlots) ? effects[(size_t) slot].get() : nullptr;
}

Preset::ParameterRef Preset::findParameter (const juce::String& name, int slot) const
{
    // The name is looked up only here. The ref keeps the slot and name even when no parameter was
    // found.
    return { slot, name, find (name, slot) };
}

// Sections without a reverb type (negative) take rows from the engine's section table. Algorithm
// sections take rows from their algorithm's own table, within its parameter count.
const ParameterDescriptor* Preset::findEngineRow (int slot, int engineIndex) const
{
    const auto* section = solavin2::effectsections::ofSlot (slot);

    if (section == nullptr)
        return nullptr;

    if (section->reverbType < 0)
        return findEngineSectionRow (section->engineSection, engineIndex);

    if (const auto* algorithm = engine.getAlgorithm (section->reverbType))
        if (engineIndex >= 0 && engineIndex < algorithm->getNumParameters())
            return &algorithm->getParameterTable()[engineIndex];

    return nullptr;
}

// Suppose a row ran from 20 to 20000. Then 30000 clamps to 20000, and that bound is returned
// exactly if the round trip through the normal value lands inside the range. If the round trip
// stays outside the range, its result is returned instead.
float Preset::clampToEngineRange (int slot, int engineIndex, float userValue)
{
    const auto* row = findEngineRow (slot, engineIndex);

    if (row == nullptr)
        return userValue;

    const float clamped = row->clampUserValue (userValue);

    if (clamped == userValue)
        return userValue; // kept exactly, so that stored values save as they were

    // Beyond the range: what an edit to it gives (through the normal value).
    // Most curves give the nearer bound (taken exactly); some keep a meaning
    // at their ends outside the range (the EQ's Q: 0 a shelf, 1000 a pass),
    // which stays as an edit would leave it.
    const int sectionId = sectionOf (slot);
    const float edited = engine.setParameterNormalValue (sectionId, engineIndex, engine.setParameterUserValue (sectionId, engineIndex, userValue, 1), 1);
    // An edit result that is still outside the range marks a curve with a meaning at its ends, so
    // that result is kept. Otherwise the exact bound is returned.
    return row->clampUserValue (edited) == edited ? clamped : edited;
}

// Returns null for an unknown slot, a null section or an unknown name alike.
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
    // The group index is checked against the group count before getGroup is called.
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
    return getParameterNormalValue (findParameter (name, slot));
}

float Preset::getParameterUserValue (const juce::String& name, int slot) const
{
    return getParameterUserValue (findParameter (name, slot));
}

// A null parameter answers 0, the same as an unknown name. The lock pairs with the writes in the
// setters and in applyEffect.
float Preset::getParameterNormalValue (const ParameterRef& ref) const
{
    const juce::ScopedLock lock (valueLock);
    return ref.parameter != nullptr ? ref.parameter->getFloat (kq::FloatSelector::normal) : 0.0f;
}

float Preset::getParameterUserValue (const ParameterRef& ref) const
{
    const juce::ScopedLock lock (valueLock);
    return ref.parameter != nullptr ? ref.parameter->getFloat (kq::FloatSelector::user) : 0.0f;
}

// The default normal value is set only in prepareSection, but it is read under the same lock as
// the live values.
float Preset::getParameterDefaultNormalValue (const juce::String& name, int slot) const
{
    const juce::ScopedLock lock (valueLock);
    auto* p = find (name, slot);
    return p != nullptr ? p->getFloat (kq::FloatSelector::defaultNormal) : 0.0f;
}

bool Preset::isParameterSynced (const juce::String& name, int slot) const
{
    return isParameterSynced (findParameter (name, slot));
}

bool Preset::getParameterBoolValue (const juce::String& name, int slot) const
{
    return getParameterBoolValue (findParameter (name, slot));
}

bool Preset::isParameterSynced (const ParameterRef& ref) const
{
    const juce::ScopedLock lock (valueLock);
    return ref.parameter != nullptr && ref.parameter->getBool (kq::BoolSelector::sync);
}

bool Preset::getParameterBoolValue (const ParameterRef& ref) const
{
    const juce::ScopedLock lock (valueLock);
    return ref.parameter != nullptr && ref.parameter->getBool (kq::BoolSelector::value);
}

int Preset::getParameterNumPositions (const juce::String& name, int slot) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getInt (kq::IntSelector::numPositions) : 0;
}

// The current position is read under the lock, unlike the count of positions above it.
int Preset::getParameterCurrentPosition (const juce::String& name, int slot) const
{
    const juce::ScopedLock lock (valueLock);
    auto* p = find (name, slot);
    return p != nullptr ? p->getInt (kq::IntSelector::currentPosition) : 0;
}

juce::String Preset::getParameterPositionLabel (const juce::String& name, int slot, int position) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getTextFor (kq::TextSelector::positionLabel, position) : juce::String();
}

juce::String Preset::getParameterUnit (const juce::String& name, int slot) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getTextFor (kq::TextSelector::unit) : juce::String();
}

juce::String Preset::getParameterText (const juce::String& name, int slot, bool withUnit) const
{
    const juce::ScopedLock lock (valueLock);
    auto* p = find (name, slot);
    // The text is produced by the parameter under the lock, so it matches the value of the moment.
    return p != nullptr ? p->getTextFor (withUnit ? kq::TextSelector::valueWithUnit : kq::TextSelector::valueWithoutUnit) : juce::String();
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

// Returns -1 for an unknown name, a value outside the indices the map holds.
int Preset::getParameterAutomationIndex (const juce::String& name, int slot) const
{
    auto* p = find (name, slot);
    return p != nullptr ? p->getAutomationIndex() : -1;
}

// On false, slot and name are left as they were.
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
    return setParameterNormalValue (findParameter (name, slot), value);
}

bool Preset::setParameterUserValue (const juce::String& name, int slot, float value)
{
    return setParameterUserValue (findParameter (name, slot), value);
}

bool Preset::setParameterBoolValue (const juce::String& name, int slot, bool value)
{
    return setParameterBoolValue (findParameter (name, slot), value);
}

bool Preset::setParameterSynced (const juce::String& name, int slot, bool synced)
{
    return setParameterSynced (findParameter (name, slot), synced);
}

// The one way of a normal value: the engine converts it once and takes it
// into its mailbox, and the parameter stores both views.
bool Preset::setParameterNormalValue (const ParameterRef& ref, float value)
{
    auto* p = ref.parameter;

    if (p == nullptr || ! std::isfinite (value))
        return false;

    // Non-finite values were already refused, so only the range remains: 1.3 becomes 1.0 and -2
    // becomes 0.
    value = juce::jlimit (0.0f, 1.0f, value);

    const int section = sectionOf (ref.slot);
    const int kind = p->getType();

    // Kinds the engine does not handle are refused after the lookup, with nothing sent.
    if (kind != kq::Parameter::engineContinuous && kind != kq::Parameter::engineDiscrete
        && kind != kq::Parameter::engineBool && kind != kq::Parameter::engineSyncable)
        return false;

    // The engine call is made before the lock is taken. It returns the user value that this normal
    // value stands for.
    const float user = engine.setParameterNormalValue (section, p->getInt (kq::IntSelector::engineIndex), value, 0);

    const juce::ScopedLock lock (valueLock);
    const float old = p->getFloat (kq::FloatSelector::normal);
    p->setFloat (kq::FloatSelector::normal, value, false);

    // Switches and a synced syncable keep their stored user value. Only the normal view changes
    // for them.
    if (kind == kq::Parameter::engineContinuous || kind == kq::Parameter::engineDiscrete
        || (kind == kq::Parameter::engineSyncable && ! p->getBool (kq::BoolSelector::sync)))
        p->setFloat (kq::FloatSelector::user, user, false);

    // Only the normal view counts. Sending 1.3 when 1.0 is stored clamps to 1.0 and returns false.
    return old != value;
}

bool Preset::setParameterUserValue (const ParameterRef& ref, float value)
{
    auto* p = ref.parameter;

    if (p == nullptr || ! std::isfinite (value))
        return false;

    const int section = sectionOf (ref.slot);
    const int kind = p->getType();
    const bool synced = kind == kq::Parameter::engineSyncable && p->getBool (kq::BoolSelector::sync);

    if ((kind == kq::Parameter::engineContinuous || kind == kq::Parameter::engineSyncable) && ! synced)
    {
        const int index = p->getInt (kq::IntSelector::engineIndex);
        // The value is converted to a normal value and back, so the stored user value is the one
        // the engine plays, already held within its range.
        const float normal = engine.setParameterUserValue (section, index, value, 1);
        const float user = engine.setParameterNormalValue (section, index, normal, 0);

        const juce::ScopedLock lock (valueLock);
        const float old = p->getFloat (kq::FloatSelector::user);
        p->setFloat (kq::FloatSelector::normal, normal, false);
        p->setFloat (kq::FloatSelector::user, user, false);
        // Also true when the stored value is unchanged but the engine altered the given value, so
        // callers learn that their value was not taken as it was.
        return user != old || value != user;
    }

    if (kind == kq::Parameter::engineDiscrete || synced)
    {
        // A position among the parameter's own.
        const int numPositions = p->getInt (synced ? kq::IntSelector::numSyncedPositions : kq::IntSelector::numPositions);
        // The value is held between 0 and the last position. With 4 positions, 7 becomes 3; with
        // no positions, every value becomes 0.
        value = juce::jlimit (0.0f, (float) juce::jmax (0, numPositions - 1), value);
        engine.setParameterUserValue (section, p->getInt (kq::IntSelector::engineIndex), value, 0);

        const juce::ScopedLock lock (valueLock);
        const float old = p->getFloat (kq::FloatSelector::user);
        p->setFloat (kq::FloatSelector::user, value, false);
        return value != old;
    }

    // Switch kinds fall through to false here; they are set through setParameterBoolValue or
    // setParameterSynced.
    return false;
}

bool Preset::setParameterBoolValue (const ParameterRef& ref, bool value)
{
    return setSwitch (ref, kq::Parameter::engineBool, kq::IntSelector::engineIndex, kq::BoolSelector::value, value);
}

bool Preset::setParameterSynced (const ParameterRef& ref, bool synced)
{
    return setSwitch (ref, kq::Parameter::engineSyncable, kq::IntSelector::syncEngineIndex, kq::BoolSelector::sync, synced);
}

// The type must match exactly, so a bool edit on a syncable parameter, or a sync edit on a plain
// switch, is refused.
bool Preset::setSwitch (const ParameterRef& ref, int kind, int engineIndexSelector, int flagSelector, bool value)
{
    auto* p = ref.parameter;

    if (p == nullptr || p->getType() != kind)
        return false;

    // The engine gets 1 or 0 as a normal value whatever the flag held before, and the change is
    // reported from the flag alone.
    engine.setParameterNormalValue (sectionOf (ref.slot), p->getInt (engineIndexSelector), normalOfSwitch (value), 0);

    const juce::ScopedLock lock (valueLock);
    const bool old = p->getBool (flagSelector);
    p->setBool (flagSelector, value, false);
    return value != old;
}

void Preset::applyEffect (const kq::Effect& stored)
{
    // The slot comes from the stored section's id, not from its position in any array. An unknown
    // id gives -1, which getEffect turns into null.
    const int slot = getSlotOfEffectId (stored.getId());
    auto* live = getEffect (slot);

    if (live == nullptr)
        return;

    const int section = sectionOf (slot);
    // Unlike the setters, this holds the lock across the engine calls for the whole section.
    const juce::ScopedLock lock (valueLock);

    // A stored value within the engine's range; the default where it is no number.
    const auto loadableUserValue = [&] (float stored, float defaultValue, int engineIndex)
    {
        // A NaN or infinite stored value falls back to the default, and either one is then held to
        // the engine's range.
        return clampToEngineRange (slot, engineIndex, std::isfinite (stored) ? stored : defaultValue);
    };

    for (int i = 0; i < live->getNumParameters(); ++i)
    {
        auto& p = *live->getParameterAt (i);
        auto* s = stored.getParameter (p.getName());

        // Parameters that the stored section lacks keep their live values.
        if (s == nullptr)
            continue;

        switch (p.getType())
        {
            case kq::Parameter::engineContinuous:
            {
                const int index = p.getInt (kq::IntSelector::engineIndex);
                const float user = loadableUserValue (s->getFloat (kq::FloatSelector::user), p.getFloat (kq::FloatSelector::defaultUser), index);
                p.setFloat (kq::FloatSelector::user, user, true);
                // The normal view is taken from the engine's conversion of the clamped user value,
                // so both views agree.
                p.setFloat (kq::FloatSelector::normal, engine.setParameterUserValue (section, index, user, 0), true);
                break;
            }

            case kq::Parameter::engineDiscrete:
            {
                const float position = s->getFloat (kq::FloatSelector::user);
                // The stored position is copied and sent as it is.
                p.setFloat (kq::FloatSelector::user, position, true);
                engine.setParameterUserValue (section, p.getInt (kq::IntSelector::engineIndex), position, 0);
                break;
            }

            case kq::Parameter::engineBool:
            {
                const bool on = s->getBool (kq::BoolSelector::value);
                p.setBool (kq::BoolSelector::value, on, true);
                engine.setParameterNormalValue (section, p.getInt (kq::IntSelector::engineIndex), normalOfSwitch (on), 0);
                break;
            }

            case kq::Parameter::engineSyncable:
            {
                const bool synced = s->getBool (kq::BoolSelector::sync);
                p.setBool (kq::BoolSelector::sync, synced, true);
                // The sync switch, the unsynced value and the synced position are all loaded and
                // sent, whichever of them is active.
                engine.setParameterNormalValue (section, p.getInt (kq::IntSelector::syncEngineIndex), normalOfSwitch (synced), 0);

                const int index = p.getInt (kq::IntSelector::unsyncedEngineIndex);
                const float unsynced = loadableUserValue (s->getFloat (kq::FloatSelector::unsyncedUser), p.getFloat (kq::FloatSelector::defaultUnsyncedUser), index);
                p.setFloat (kq::FloatSelector::unsyncedUser, unsynced, true);
                p.setFloat (kq::FloatSelector::unsyncedNormal, engine.setParameterUserValue (section, index, unsynced, 0), true);

                const int position = s->getInt (kq::IntSelector::syncedPosition);
                p.setInt (kq::IntSelector::syncedPosition, position, true);
                engine.setParameterUserValue (section, p.getInt (kq::IntSelector::syncedEngineIndex), (float) position, 0);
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
    // The version written here is the only one isPresetDocument accepts.
    auto root = std::make_unique<juce::XmlElement> ("preset");
    root->setAttribute ("version", "1");
    // The active slot is read from the atomic before the lock is taken.
    root->setAttribute ("reverb", getEffectIdOfSlot (getReverbSlot()));

    const juce::ScopedLock lock (valueLock);

    // Empty slots are left out, so the document can hold fewer sections than numSlots.
    for (auto& effect : effects)
        if (effect != nullptr)
            root->addChildElement (effect->createXml().release());

    return root;
}

// Nothing live is touched here. Values that fail to read are counted through the pointer handed to
// createEffectFromXml.
Preset::ReadDocument Preset::readDocument (const juce::XmlElement& document, bool includeMaster) const
{
    ReadDocument read;

    if (! isPresetDocument (document))
        return read;

    for (auto* element : document.getChildIterator())
    {
        if (! kq::hasTagNameIgnoringCase (*element, "effect"))
            continue;

        auto stored = catalog.createEffectFromXml (*element, &read.numSkipped);

        if (stored == nullptr)
            ++read.numSkipped; // no section of ours, perhaps one of a newer version
        else if (includeMaster || stored->getId() != tagOf (solavin2::effectsections::masterSlot))
            read.sections.push_back (std::move (stored));
    }

    // A missing or unknown reverb attribute gives -1 and counts as one skip.
    read.reverbSlot = getSlotOfEffectId (kq::getStringAttribute (document, "reverb"));

    if (read.reverbSlot < 0)
        ++read.numSkipped;

    // A document with readable sections but no known algorithm still applies, and so does one with
    // only an algorithm.
    read.applicable = ! read.sections.empty() || read.reverbSlot >= 0;
    return read;
}

bool Preset::isPresetDocument (const juce::XmlElement& document)
{
    // The root tag matches ignoring case, but the version must be exactly 1.
    return kq::hasTagNameIgnoringCase (document, "preset") && kq::getIntAttribute (document, "version") == 1;
}

// What readDocument finds applicable, without reading any value: hosts ask
// this before every state they set, and reading means cloning sections.
bool Preset::wouldApply (const juce::XmlElement& document, bool includeMaster) const
{
    if (! isPresetDocument (document))
        return false;

    // A known algorithm tag alone is enough, so the sections are not scanned.
    if (getSlotOfEffectId (kq::getStringAttribute (document, "reverb")) >= 0)
        return true;

    for (auto* element : document.getChildIterator())
    {
        if (! kq::hasTagNameIgnoringCase (*element, "effect"))
            continue;

        const auto id = kq::getStringAttribute (*element, "id");

        // Only ids are checked here, so no section is cloned.
        if (catalog.hasEffect (id) && (includeMaster || id != tagOf (solavin2::effectsections::masterSlot)))
            return true;
    }

    return false;
}

Preset::LoadResult Preset::restoreFromXml (const juce::XmlElement& document, bool includeMaster)
{
    // Everything is read first, so that a refused document changes nothing.
    const auto read = readDocument (document, includeMaster);

    // A refused document answers applied false and 0 skipped, even when readDocument counted some.
    if (! read.applicable)
        return {};

    // The engine takes the whole state up at once, at the bottom of a fade,
    // so that no value of it is heard reaching the running sound.
    struct LoadScope
    {
        ReverbEngine& engine;
        // endLoad runs in the destructor, so every beginLoad is paired, even when an exception
        // leaves the block.
        explicit LoadScope (ReverbEngine& e) : engine (e) { engine.beginLoad(); }
        ~LoadScope() { engine.endLoad(); }
    } load (engine);

    // Sections apply in document order, so if a tag appears twice the later values win.
    for (auto& stored : read.sections)
        applyEffect (*stored);

    // The algorithm is selected after the values and still inside the load. The dirty flag is not
    // changed here.
    if (read.reverbSlot >= 0)
        setReverbSlot (read.reverbSlot);

    return { true, read.numSkipped };
}
