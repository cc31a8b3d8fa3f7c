#pragma once

#include "model/presets/PresetManager.h"
#include "model/XmlBlock.h"

#include <functional>
#include <memory>

// Presets and banks as exchange XML: the "preset" and "bank" elements that
// "*.ksp" and "*.ksb" files and the clipboard carry, their writer, their
// checks and the database edits that take them in.
//
// Everything read here comes from outside (a file anyone may have written,
// whatever another program left on the clipboard): the text is bounded in
// size, may hold no DTD (so no entity can expand or pull in a file), is never
// parsed from a file path, nests no deeper than a bank, and a preset's
// content must decode to a preset block before anything is stored. Names are
// bounded in length; nothing in a document ever names a path.
//
// Message thread (it edits the database through the manager).
namespace kq
{
class PresetExchange
{
public:
    static constexpr int formatVersion = 1;
    // bank > preset.
    static constexpr int maxDepth = 2;
    static constexpr juce::int64 maxDocumentBytes = 16 * 1024 * 1024;
    // The databases' name columns are VARCHAR(255).
    static constexpr int maxNameLength = 255;
    // A preset's content is one preset block, and no block larger than the
    // reader takes (XmlBlock.h: a real one is about 7.5 KB) is stored.
    static constexpr size_t maxPresetContentBytes = maxXmlBlockBytes;

    // Turns an element that has no "manager_format_version" (an earlier
    // generation's preset) into a "preset" element; null when it cannot.
    using LegacyPresetImporter = std::function<std::unique_ptr<juce::XmlElement> (const juce::XmlElement&,
                                                                                  const juce::String& legacyName)>;

    // An importer that takes nothing (for a database without an earlier
    // generation's converter).
    static LegacyPresetImporter unavailableImporter();

    // The manager must outlive this; without an importer, elements lacking a
    // version are judged by their other attributes.
    explicit PresetExchange (PresetManager& manager, LegacyPresetImporter importer = {});

    // The document's root element, or null: text of a document larger than
    // maxDocumentBytes, with a DTD, nested deeper than a bank, or unparsable.
    static std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text);
    // The same for a file, read as UTF-8 text, which may start with a byte
    // order mark (never handed to the parser as a file; only a regular file,
    // see platform/RegularFile.h); null for a missing, unreadable or
    // oversized file, or one that is no regular file, and then problem (when
    // given) says so for the user.
    static std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file, juce::String* problem = nullptr);

    // The document as files and the clipboard carry it (XML declaration with
    // UTF-8, not on one line).
    static juce::String toDocumentText (const juce::XmlElement& element);
    // False when the file could not be written completely.
    static bool writeDocument (const juce::XmlElement& element, const juce::File& file);

    // Writing: null for an empty slot, a missing preset or bank, or a closed
    // manager.
    std::unique_ptr<juce::XmlElement> createPresetXml (juce::int64 presetId) const;
    std::unique_ptr<juce::XmlElement> createPresetXml (int bankIndex, int presetIndex) const;
    std::unique_ptr<juce::XmlElement> createBankXmlById (juce::int64 bankId) const;
    std::unique_ptr<juce::XmlElement> createBankXml (int bankIndex) const;

    // First stage of the checks: the legacy conversion (which may replace the
    // element's contents), the format version and the product name.
    bool preparePresetXml (juce::XmlElement& element, const juce::String& legacyName) const;
    bool prepareBankXml (juce::XmlElement& element, const juce::String& legacyName) const;

    // The outputs may be null. A preset passes only when its content decodes
    // to a preset block of at most maxPresetContentBytes; problem tells the
    // user about content beyond that (and is left as it was otherwise).
    bool isValidPresetXml (juce::XmlElement& element, const juce::String& legacyName, juce::String* name = nullptr,
                           int* flag = nullptr, juce::MemoryBlock* content = nullptr,
                           juce::String* problem = nullptr) const;
    bool isValidBankXml (juce::XmlElement& element, const juce::String& legacyName, juce::String* name = nullptr) const;

    // Stores a valid preset element into the slot, replacing what it held;
    // problem as for isValidPresetXml.
    bool importPresetXml (int bankIndex, int presetIndex, juce::XmlElement& element, const juce::String& legacyName,
                          juce::String* problem = nullptr);

    // Inserts a valid bank element at the index (-1: after the last) with the
    // presets that pass; false when the bank is invalid or some of its
    // presets were skipped. inserted (optional) tells whether a bank went in.
    bool insertBankFromXml (int bankIndex, juce::XmlElement& element, const juce::String& legacyName,
                            bool* inserted = nullptr);

    // Replaces bank b with a valid bank element in one transaction: when
    // anything fails, bank b is still there as it was.
    bool replaceBankFromXml (int bankIndex, juce::XmlElement& element);

    // True when the block is a preset block that a processor can read.
    static bool isPresetBlock (const juce::MemoryBlock& content);

    PresetManager& getManager() const noexcept { return manager; }

private:
    bool checkVersionAndProduct (const juce::XmlElement& element) const;
    bool collectBank (juce::XmlElement& element, const juce::String& legacyName, juce::String& name,
                      std::vector<PresetManager::SlotContent>& slots, bool& everyPresetValid) const;

    PresetManager& manager;
    LegacyPresetImporter legacyImporter;
};
} // namespace kq
