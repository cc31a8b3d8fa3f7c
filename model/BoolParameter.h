/*
 * Declares the two boolean parameter kinds over Parameter: the plain one reports type boolean, and
 * the engine one reports engineBool with an engine index read from its element. Their copy
 * constructors are protected or private, so code outside the classes copies them through clone.
 */
#pragma once

#include "model/Parameter.h"

namespace kq
{
// An on/off value with a text for each state. The plain kind has no engine
// counterpart; the engine kind drives one engine switch.
class BoolParameter : public Parameter
{
public:
    BoolParameter (const juce::XmlElement& element, bool autoGroups);

    std::unique_ptr<Parameter> clone() const override;
    int getType() const override { return boolean; }
    juce::String getTypeName() const override { return "bool"; }
    std::unique_ptr<juce::XmlElement> createXml() const override;
    bool restoreFromXml (const juce::XmlElement& element, int* errorCode = nullptr) override;

    bool setBool (int selector, bool value, bool force) override;
    bool setFloat (int selector, float value, bool force) override;
    bool getBool (int selector) const override;
    float getFloat (int selector) const override;
    int getInt (int selector) const override;
    void getText (int selector, juce::String& out, int positionIndex = 0) const override;

protected:
    // Protected so that EngineBoolParameter's defaulted copy constructor can copy its base.
    BoolParameter (const BoolParameter&) = default;

private:
    juce::String offText, onText;
    bool defaultValue = false;
    // Set from defaultValue in the constructor; restores and setters change only this field.
    bool value = false;
};

class EngineBoolParameter : public BoolParameter
{
public:
    EngineBoolParameter (const juce::XmlElement& element, bool autoGroups);

    std::unique_ptr<Parameter> clone() const override;
    int getType() const override { return engineBool; }
    juce::String getTypeName() const override { return "engine_bool"; }
    int getInt (int selector) const override;

private:
    EngineBoolParameter (const EngineBoolParameter&) = default;

    int engineIndex = 0;
};
} // namespace kq
