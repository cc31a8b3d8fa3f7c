#pragma once

#include "model/Parameter.h"

namespace kq
{
// One continuous engine parameter. It stores both views but never converts:
// the owner computes the matching view through the engine's descriptor table.
class EngineContinuousParameter : public Parameter
{
public:
    EngineContinuousParameter (const juce::XmlElement& element, bool autoGroups);

    std::unique_ptr<Parameter> clone() const override;
    int getType() const override { return engineContinuous; }
    juce::String getTypeName() const override { return "engine_continuous"; }
    std::unique_ptr<juce::XmlElement> createXml() const override;
    bool restoreFromXml (const juce::XmlElement& element, int* errorCode = nullptr) override;

    bool setFloat (int selector, float value, bool force) override;
    float getFloat (int selector) const override;
    int getInt (int selector) const override;
    void getText (int selector, juce::String& out, int positionIndex = 0) const override;

private:
    EngineContinuousParameter (const EngineContinuousParameter&) = default;

    int engineIndex = 0;
    juce::String unit;
    float defaultUserValue = 0.0f;
    float defaultNormalValue = -1.0f;
    float userValue = 0.0f;
    float normalValue = -1.0f;
};
} // namespace kq
