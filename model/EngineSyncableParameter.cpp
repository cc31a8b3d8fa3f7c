/*
 * Implements a parameter backed by three engine indices: a free continuous value, a synced
 * position among labels, and the sync switch. The sync flag decides which half the generic normal
 * and user selectors, the engine index and the value text address, while the unsynced selectors
 * always reach the free half. Synced positions are clamped to the label range. Unsynced values are
 * stored as given, with the normal view starting at -1 until someone sets it. XML keeps all three
 * values, and restore applies them in order.
 */
#include "model/EngineSyncableParameter.h"

#include "model/NumberText.h"
#include "model/ValueText.h"
#include "model/XmlAttributes.h"

namespace kq
{
EngineSyncableParameter::EngineSyncableParameter (const juce::XmlElement& element, bool autoGroups)
    : Parameter (element, autoGroups),
      unsyncedEngineIndex (getIntAttribute (element, "engine_unsynced")),
      unit (getStringAttribute (element, "unit")),
      defaultUnsyncedUserValue (getFloatAttribute (element, "default_unsynced")),
      unsyncedUserValue (defaultUnsyncedUserValue),
      syncedEngineIndex (getIntAttribute (element, "engine_synced")),
      labels (std::make_shared<const juce::StringArray> (readPositionLabels (element))),
      syncEngineIndex (getIntAttribute (element, "engine_sync")),
      defaultSync (getBoolAttribute (element, "default_sync")),
      sync (defaultSync)
{
    // A default of 9 with 4 labels becomes 3; with no labels every position is 0.
    defaultSyncedPosition = clampPosition (getIntAttribute (element, "default_synced"));
    syncedPosition = defaultSyncedPosition;
}

std::unique_ptr<Parameter> EngineSyncableParameter::clone() const
{
    return std::unique_ptr<Parameter> (new EngineSyncableParameter (*this));
}

std::unique_ptr<juce::XmlElement> EngineSyncableParameter::createXml() const
{
    auto element = createElement();
    element->setAttribute ("unsynced_user_value", formatXmlNumber (unsyncedUserValue));
    element->setAttribute ("synced_user_value", formatInteger (syncedPosition));
    element->setAttribute ("sync_user_value", sync ? "1" : "0");
    return element;
}

bool EngineSyncableParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    // Wrong tag reports 405, wrong name 401, matching checkElement's argument order.
    if (! checkElement (element, 405, 401, errorCode))
        return false;

    // Each value is applied before the next one is looked at.
    float unsynced = 0.0f;

    // The "nan" fallback turns a missing attribute into error 402 rather than a silent 0.
    if (! parseFiniteFloat (getStringAttribute (element, "unsynced_user_value", "nan"), unsynced))
        return fail (402, errorCode);

    setFloat (FloatSelector::unsyncedUser, unsynced, false);

    auto* synced = findAttribute (element, "synced_user_value");

    if (synced == nullptr)
        return fail (403, errorCode);

    // Because the earlier values are already applied, a failure here (403) or at 404 leaves the
    // free value, and the position, restored.
    setInt (IntSelector::syncedPosition, synced->getIntValue(), false);

    auto* syncFlag = findAttribute (element, "sync_user_value");

    if (syncFlag == nullptr)
        return fail (404, errorCode);

    setBool (BoolSelector::sync, parseBoolText (*syncFlag), false);
    return true;
}

bool EngineSyncableParameter::setBool (int selector, bool value, bool force)
{
    if (isLocked (force) || selector != BoolSelector::sync)
        return false;

    sync = value;
    return true;
}

bool EngineSyncableParameter::setFloat (int selector, float value, bool force)
{
    if (isLocked (force))
        return false;

    switch (selector)
    {
        case FloatSelector::normal:
            // Synced with 9 labels, normal 0.5 gives 8 * 0.5 + 0.5 = 4.5, truncated to 4;
            // unsynced, the value is stored without clamping or conversion.
            if (sync)
                syncedPosition = clampPosition (positionFromNormal (getNumPositions(), value));
            else
                unsyncedNormalValue = value;
            return true;

        case FloatSelector::user:
            // Synced, user 3.6 becomes position 4 before clamping; unsynced, the seconds value is
            // kept as is.
            if (sync)
                syncedPosition = clampPosition (positionFromUserValue (value));
            else
                unsyncedUserValue = value;
            return true;

        // The explicit unsynced selectors ignore the sync flag, so the free value can be updated
        // while synced.
        case FloatSelector::unsyncedNormal: unsyncedNormalValue = value; return true;
        case FloatSelector::unsyncedUser: unsyncedUserValue = value; return true;
        case FloatSelector::defaultUnsyncedNormal: defaultUnsyncedNormalValue = value; return true;
        // The catalog's default, corrected only by the model (forced) when
        // the engine cannot take it.
        case FloatSelector::defaultUnsyncedUser: if (! force) return false; defaultUnsyncedUserValue = value; return true;
        default: return false;
    }
}

bool EngineSyncableParameter::setInt (int selector, int value, bool force)
{
    if (isLocked (force) || selector != IntSelector::syncedPosition)
        return false;

    syncedPosition = clampPosition (value);
    return true;
}

bool EngineSyncableParameter::getBool (int selector) const
{
    return selector == BoolSelector::sync && sync;
}

float EngineSyncableParameter::getFloat (int selector) const
{
    switch (selector)
    {
        // Unsynced, this returns the stored normal value, -1 until one is set.
        case FloatSelector::normal: return sync ? normalFromPosition (getNumPositions(), syncedPosition) : unsyncedNormalValue;
        // Synced, the user view is the position index as a float, not a time.
        case FloatSelector::user: return sync ? (float) syncedPosition : unsyncedUserValue;
        case FloatSelector::defaultNormal: return sync ? normalFromPosition (getNumPositions(), defaultSyncedPosition) : defaultUnsyncedNormalValue;
        case FloatSelector::defaultUser: return sync ? (float) defaultSyncedPosition : defaultUnsyncedUserValue;
        case FloatSelector::unsyncedNormal: return unsyncedNormalValue;
        case FloatSelector::unsyncedUser: return unsyncedUserValue;
        case FloatSelector::defaultUnsyncedNormal: return defaultUnsyncedNormalValue;
        case FloatSelector::defaultUnsyncedUser: return defaultUnsyncedUserValue;
        default: return 0.0f;
    }
}

int EngineSyncableParameter::getInt (int selector) const
{
    switch (selector)
    {
        // Follows the sync flag, so a caller asking for the engine index gets the index of
        // whichever half is active.
        case IntSelector::engineIndex: return sync ? syncedEngineIndex : unsyncedEngineIndex;
        case IntSelector::syncEngineIndex: return syncEngineIndex;
        case IntSelector::syncedEngineIndex: return syncedEngineIndex;
        case IntSelector::unsyncedEngineIndex: return unsyncedEngineIndex;
        case IntSelector::numSyncedPositions: return getNumPositions();
        case IntSelector::syncedPosition: return syncedPosition;
        default: return 0;
    }
}

void EngineSyncableParameter::getText (int selector, juce::String& out, int positionIndex) const
{
    switch (selector)
    {
        // Synced, the label of the current position; unsynced, the free value formatted with its
        // unit. positionIndex in the next case is not clamped, so out of range it gives an empty
        // string.
        case TextSelector::valueWithUnit: out = sync ? (*labels)[syncedPosition] : formatParameterValue (unsyncedNormalValue, unsyncedUserValue, unit, true); break;
        case TextSelector::syncedPositionLabel: out = (*labels)[positionIndex]; break;
        case TextSelector::unit: out = unit; break;
        default: break;
    }
}
} // namespace kq
