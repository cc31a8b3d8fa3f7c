#pragma once

#include "model/Parameter.h"

namespace kq
{
// One engine parameter that takes a position index among labelled positions.
// Positions that come from outside (host state, preset files, the clipboard)
// are clamped into range before they can index anything.
class EngineDiscreteParameter : public Parameter
{
public:
    EngineDiscreteParameter (const juce::XmlElement& element, bool autoGroups);

    std::unique_ptr<Parameter> clone() const override;
    int getType() const override { return engineDiscrete; }
    juce::String getTypeName() const override { return "engine_discrete"; }
    std::unique_ptr<juce::XmlElement> createXml() const override;
    bool restoreFromXml (const juce::XmlElement& element, int* errorCode = nullptr) override;

    bool setFloat (int selector, float value, bool force) override;
    bool setInt (int selector, int value, bool force) override;
    float getFloat (int selector) const override;
    int getInt (int selector) const override;
    void getText (int selector, juce::String& out, int positionIndex = 0) const override;

    int getNumPositions() const noexcept { return labels->size(); }

protected:
    EngineDiscreteParameter (const EngineDiscreteParameter&) = default;

    int clampPosition (int p) const noexcept { return juce::jlimit (0, juce::jmax (0, getNumPositions() - 1), p); }

    int position = 0;
    int defaultPosition = 0;

private:
    int engineIndex = 0;
    // Read-only once built: clones share them.
    std::shared_ptr<const juce::StringArray> labels;
};

// A discrete parameter whose positions stand for user values; a user value
// selects the nearest position.
class EngineListParameter : public EngineDiscreteParameter
{
public:
    EngineListParameter (const juce::XmlElement& element, bool autoGroups);

    std::unique_ptr<Parameter> clone() const override;
    int getType() const override { return engineList; }
    juce::String getTypeName() const override { return "engine_list"; }
    std::unique_ptr<juce::XmlElement> createXml() const override;
    bool restoreFromXml (const juce::XmlElement& element, int* errorCode = nullptr) override;

    bool setFloat (int selector, float value, bool force) override;
    float getFloat (int selector) const override;

    // Position 0 wins every tie it takes part in; among the others the highest wins.
    int findNearestPosition (float userValue) const noexcept;

private:
    EngineListParameter (const EngineListParameter&) = default;

    float userValueAt (int p) const noexcept;

    std::shared_ptr<const juce::Array<float>> userValues;
};
} // namespace kq
