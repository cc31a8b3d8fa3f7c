#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kq
{
// Position index of a normal value among n positions, and back. Normal values
// outside 0..1 (and nan) are taken as the nearest end.
int positionFromNormal (int numPositions, float normalValue) noexcept;
float normalFromPosition (int numPositions, int position) noexcept;

// A user value given for a position: (x + 0.5) truncated toward zero, with
// values far outside any position range (and nan) kept out of int overflow.
int positionFromUserValue (float userValue) noexcept;

// The selectors of the accessors below by what they address; the numbers are
// part of the interface (see the kinds for which ones each handles).
namespace FloatSelector
{
    enum : int
    {
        normal = 0, user = 1, defaultNormal = 2, defaultUser = 3,
        // the syncable kind's free time, whatever its sync flag
        unsyncedNormal = 4, unsyncedUser = 5, defaultUnsyncedNormal = 6, defaultUnsyncedUser = 7
    };
}

namespace IntSelector
{
    enum : int
    {
        engineIndex = 0,
        // the syncable kind
        syncEngineIndex = 1, syncedEngineIndex = 2, unsyncedEngineIndex = 3, numSyncedPositions = 4, syncedPosition = 5,
        // the bool, discrete and list kinds
        numPositions = 6, currentPosition = 7, defaultPosition = 8
    };
}

namespace BoolSelector
{
    enum : int { sync = 0, value = 1, defaultValue = 2 };
}

namespace TextSelector
{
    enum : int
    {
        valueWithUnit = 0, valueWithoutUnit = 1, positionLabel = 2, syncedPositionLabel = 3, unit = 4,
        offText = 5, onText = 6, dataText = 7, value = 8
    };
}

namespace DataSelector
{
    enum : int { data = 0 };
}

// One value that a section offers to the user, the host and stored presets.
// The catalog builds a template of each from its XML; effects hold clones.
// The accessors take the selectors above; unhandled selectors change nothing
// and read as false, 0 or 0.0, and getText leaves its output untouched.
class Parameter
{
public:
    enum Kind
    {
        engineContinuous = 1,
        boolean = 2,
        engineBool = 5,
        engineDiscrete = 6,
        engineList = 7,
        engineSyncable = 8,
        engineRaw = 9,
        string = 10
    };

    virtual ~Parameter() = default;

    virtual std::unique_ptr<Parameter> clone() const = 0;
    virtual int getType() const = 0;
    virtual juce::String getTypeName() const = 0;

    // A new `parameter` element of preset XML holding the current value.
    virtual std::unique_ptr<juce::XmlElement> createXml() const = 0;

    // Reads the value back from a `parameter` element (unforced, so constant
    // parameters keep their value); on failure gives the kind's error code.
    virtual bool restoreFromXml (const juce::XmlElement& element, int* errorCode = nullptr) = 0;

    // Setters return true when they stored the value.
    virtual bool setData (int selector, const juce::MemoryBlock& data, bool force);
    virtual bool setString (int selector, const juce::String& value, bool force);
    virtual bool setBool (int selector, bool value, bool force);
    virtual bool setFloat (int selector, float value, bool force);
    virtual bool setInt (int selector, int value, bool force);

    virtual bool getData (int selector, juce::MemoryBlock& out) const;
    virtual void getText (int selector, juce::String& out, int positionIndex = 0) const;
    virtual bool getBool (int selector) const;
    virtual float getFloat (int selector) const;
    virtual int getInt (int selector) const;

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getGroup() const noexcept { return group; }
    const juce::String& getTooltip() const noexcept { return tooltip; }
    int getAutomationIndex() const noexcept { return automationIndex; }
    bool isAutomatable() const noexcept { return automationIndex >= 0; }
    bool isConstant() const noexcept { return constant; }
    bool isVolatile() const noexcept { return isVolatileFlag; }
    const juce::PropertySet& getProperties() const noexcept { return properties; }

    // Convenience for text selector reads.
    juce::String getTextFor (int selector, int positionIndex = 0) const
    {
        juce::String text;
        getText (selector, text, positionIndex);
        return text;
    }

protected:
    Parameter (const juce::XmlElement& element, bool autoGroups);
    Parameter (const Parameter&);

    // Setters of a constant parameter ignore every call that is not forced.
    bool isLocked (bool force) const noexcept { return constant && ! force; }

    // The "label" of every `position` child, in document order.
    static juce::StringArray readPositionLabels (const juce::XmlElement& element);

    // The element every kind writes, carrying "name".
    std::unique_ptr<juce::XmlElement> createElement() const;

    // The common checks of restoreFromXml: tag, then name. Sets the code.
    bool checkElement (const juce::XmlElement& element, int wrongTagCode, int wrongNameCode, int* errorCode) const;

    static bool fail (int code, int* errorCode)
    {
        if (errorCode != nullptr)
            *errorCode = code;

        return false;
    }

private:
    juce::String name, label, group;
    int automationIndex = -1;
    bool constant = false, isVolatileFlag = false;
    juce::String tooltip;
    juce::PropertySet properties;

    Parameter& operator= (const Parameter&) = delete;
};
} // namespace kq
