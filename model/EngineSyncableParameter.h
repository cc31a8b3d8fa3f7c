#pragma once

#include "model/Parameter.h"

namespace kq
{
// A time that is either free (seconds, a continuous engine parameter) or
// synced to the host tempo (a note-value position); a third engine switch
// selects which. Switching keeps both values, so switching back restores them.
class EngineSyncableParameter : public Parameter
{
public:
    EngineSyncableParameter (const juce::XmlElement& element, bool autoGroups);

    std::unique_ptr<Parameter> clone() const override;
    int getType() const override { return engineSyncable; }
    juce::String getTypeName() const override { return "engine_syncable"; }
    std::unique_ptr<juce::XmlElement> createXml() const override;
    bool restoreFromXml (const juce::XmlElement& element, int* errorCode = nullptr) override;

    bool setBool (int selector, bool value, bool force) override;
    bool setFloat (int selector, float value, bool force) override;
    bool setInt (int selector, int value, bool force) override;
    bool getBool (int selector) const override;
    float getFloat (int selector) const override;
    int getInt (int selector) const override;
    void getText (int selector, juce::String& out, int positionIndex = 0) const override;

    int getNumPositions() const noexcept { return labels->size(); }

private:
    EngineSyncableParameter (const EngineSyncableParameter&) = default;

    int clampPosition (int p) const noexcept { return juce::jlimit (0, juce::jmax (0, getNumPositions() - 1), p); }

    int unsyncedEngineIndex = 0;
    juce::String unit;
    float defaultUnsyncedUserValue = 0.0f;
    float unsyncedUserValue = 0.0f;
    float defaultUnsyncedNormalValue = -1.0f;
    float unsyncedNormalValue = -1.0f;
    int syncedEngineIndex = 0;
    // Read-only once built: clones share them.
    std::shared_ptr<const juce::StringArray> labels;
    int defaultSyncedPosition = 0;
    int syncedPosition = 0;
    int syncEngineIndex = 0;
    bool defaultSync = false;
    bool sync = false;
};
} // namespace kq
