/*
 * Declares a parameter whose value is plain text, copied through clone and saved and restored as
 * XML.
 */
#pragma once

#include "model/Parameter.h"

namespace kq
{
// A text value with no engine counterpart.
class StringParameter : public Parameter
{
public:
    StringParameter (const juce::XmlElement& element, bool autoGroups);

    std::unique_ptr<Parameter> clone() const override;
    int getType() const override { return string; }
    juce::String getTypeName() const override { return "string"; }
    std::unique_ptr<juce::XmlElement> createXml() const override;
    bool restoreFromXml (const juce::XmlElement& element, int* errorCode = nullptr) override;

    bool setString (int selector, const juce::String& value, bool force) override;
    void getText (int selector, juce::String& out, int positionIndex = 0) const override;

private:
    // The copy constructor is private so that copies are made only through clone, which hands them
    // out as a Parameter.
    StringParameter (const StringParameter&) = default;

    // The constructor initialises value from defaultValue, which relies on defaultValue being
    // declared first here.
    juce::String defaultValue, value;
};
} // namespace kq
