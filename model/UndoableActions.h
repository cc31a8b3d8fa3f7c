#pragma once

#include "model/Core.h"

// The undoable edits of a Core. Each keeps the value from before it (read
// when the action is made) and the new one, and goes through the Core's
// direct setter both ways, so the engine, the modified flag and the messages
// follow as for any edit. perform and undo always succeed, even when the
// setter finds nothing to change.

// An edit of one parameter's value. Consecutive edits of the same parameter
// of the same kind within a transaction merge into one action (the first old
// value, the last new value), so that a transaction fed by endless host
// automation stays one action long and one undo still restores the value
// from before it.
template <typename Value,
          Value (Preset::*read) (const Preset::ParameterRef&) const,
          bool (Core::*write) (const Preset::ParameterRef&, Value)>
class ParameterEditAction : public juce::UndoableAction
{
public:
    ParameterEditAction (Core& coreToUse, const Preset::ParameterRef& parameterToUse, Value newValueToUse)
        : ParameterEditAction (coreToUse, parameterToUse, newValueToUse, (coreToUse.getPreset().*read) (parameterToUse))
    {
    }

    bool perform() override
    {
        (core.*write) (parameter, newValue);
        return true;
    }

    bool undo() override
    {
        (core.*write) (parameter, oldValue);
        return true;
    }

    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        auto* later = dynamic_cast<ParameterEditAction*> (next);

        if (later == nullptr || &later->core != &core || ! later->parameter.isSameAs (parameter))
            return nullptr;

        return new ParameterEditAction (core, parameter, later->newValue, oldValue);
    }

private:
    ParameterEditAction (Core& coreToUse, const Preset::ParameterRef& parameterToUse, Value newValueToUse, Value oldValueToUse)
        : core (coreToUse), parameter (parameterToUse), newValue (newValueToUse), oldValue (oldValueToUse)
    {
    }

    Core& core;
    const Preset::ParameterRef parameter;
    const Value newValue, oldValue;
};

using SetParameterUserValueAction = ParameterEditAction<float, &Preset::getParameterUserValue, &Core::setParameterUserValue>;
using SetParameterNormalValueAction = ParameterEditAction<float, &Preset::getParameterNormalValue, &Core::setParameterNormalValue>;
using SetParameterBoolValueAction = ParameterEditAction<bool, &Preset::getParameterBoolValue, &Core::setParameterBoolValue>;
using SetParameterSyncedAction = ParameterEditAction<bool, &Preset::isParameterSynced, &Core::setParameterSynced>;

// A change of one of the Core's own int settings (the active algorithm, the tab).
template <int (Core::*read) () const noexcept, bool (Core::*write) (int)>
class CoreSettingAction : public juce::UndoableAction
{
public:
    CoreSettingAction (Core& coreToUse, int newValueToUse)
        : core (coreToUse), oldValue ((coreToUse.*read)()), newValue (newValueToUse)
    {
    }

    bool perform() override
    {
        (core.*write) (newValue);
        return true;
    }

    bool undo() override
    {
        (core.*write) (oldValue);
        return true;
    }

private:
    Core& core;
    const int oldValue, newValue;
};

using SetReverbSlotAction = CoreSettingAction<&Core::getReverbSlot, &Core::setReverbSlot>;
using SetCurrentTabAction = CoreSettingAction<&Core::getCurrentTab, &Core::setCurrentTab>;
