/*
 * Declares the byte-block engine parameter. Bytes go through the data selector, the engine index
 * through the int selector, and the optional MD5 text through the text selector.
 */
#pragma once

#include "model/Parameter.h"

namespace kq
{
// One engine parameter that takes a block of bytes; optionally keeps the
// block's MD5 checksum as its text.
class EngineRawParameter : public Parameter
{
public:
    EngineRawParameter (const juce::XmlElement& element, bool autoGroups);

    std::unique_ptr<Parameter> clone() const override;
    int getType() const override { return engineRaw; }
    juce::String getTypeName() const override { return "engine_raw"; }
    std::unique_ptr<juce::XmlElement> createXml() const override;
    bool restoreFromXml (const juce::XmlElement& element, int* errorCode = nullptr) override;

    bool setData (int selector, const juce::MemoryBlock& data, bool force) override;
    bool getData (int selector, juce::MemoryBlock& out) const override;
    int getInt (int selector) const override;
    void getText (int selector, juce::String& out, int positionIndex = 0) const override;

private:
    EngineRawParameter (const EngineRawParameter&) = default;

    int engineIndex = 0;
    bool md5Mode = false;
    // defaultData keeps the block decoded at construction; data is the current block that setData
    // replaces.
    juce::MemoryBlock defaultData, data;
    juce::String dataText;
};
} // namespace kq
