/*
 * Turns the manager's presets and banks into XML elements that carry a format version, the product
 * name and base64 content, and takes such elements back in. Incoming text is parsed only within a
 * byte limit and a nesting limit. Each element then passes an optional legacy conversion, the
 * version and product check, the attribute checks and content decoding before the manager is asked
 * to store anything. Bank import first collects every child preset that passes into slots, then
 * hands them to the manager in one call, and reports separately whether any child was skipped.
 */
#include "model/PresetExchange.h"

#include "model/Base64.h"
#include "platform/BoundedXml.h"
#include "platform/RegularFile.h"
#include "model/XmlAttributes.h"
#include "model/XmlBlock.h"

namespace kq
{
namespace
{
    namespace attr
    {
        // These names are shared by the writer and by the checks, so a document written with one
        // name set is only read back with the same names.
        constexpr const char* version = "manager_format_version";
        constexpr const char* name = "name";
        constexpr const char* flag = "flag";
        constexpr const char* product = "product_name";
        constexpr const char* content = "content";
        constexpr const char* index = "index";
    } // namespace attr

    // Keeps the first maxNameLength characters; a shorter name comes back whole, so a
    // 300-character name keeps 255 and a 10-character one keeps all 10.
    juce::String boundedName (const juce::String& name)
    {
        return name.substring (0, PresetExchange::maxNameLength);
    }

    // Replaces the element's tag, attributes and children with the other's.
    void replaceContents (juce::XmlElement& element, const juce::XmlElement& replacement)
    {
        // The converted element's tag, attributes and children are copied into the caller's
        // object, so later checks and outputs read the converted form through the same reference.
        element = replacement;
    }
} // namespace

// Unlike an empty importer, which skips conversion, this one returns null for every element, so
// preparePresetXml refuses any element that has no version attribute.
PresetExchange::LegacyPresetImporter PresetExchange::unavailableImporter()
{
    return [] (const juce::XmlElement&, const juce::String&) { return std::unique_ptr<juce::XmlElement>(); };
}

PresetExchange::PresetExchange (PresetManager& managerToUse, LegacyPresetImporter importer)
    : manager (managerToUse), legacyImporter (std::move (importer))
{
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetExchange::parseDocument (const juce::String& text)
{
    // The size is measured in UTF-8 bytes and checked before parsing, so oversized text never
    // reaches the parser.
    if ((juce::int64) text.getNumBytesAsUTF8() > maxDocumentBytes)
        return nullptr;
    return solavin2::platform::parseXmlWithinDepth (text, maxDepth);
}

std::unique_ptr<juce::XmlElement> PresetExchange::readDocument (const juce::File& file, juce::String* problem)
{
    // The read itself is bounded by maxDocumentBytes, so an oversized file fails here with a
    // described problem instead of being parsed.
    const auto read = solavin2::platform::readRegularFile (file, maxDocumentBytes);
    if (! read.wasRead())
    {
        if (problem != nullptr)
            *problem = "\"" + file.getFullPathName() + "\"\n" + read.describeProblem() + ".";
        return nullptr;
    }
    // The parser is given the bytes already read, never the file, with the same depth limit as
    // parseDocument.
    return solavin2::platform::parseXmlWithinDepth (read.bytes.getData(), read.bytes.getSize(), maxDepth);
}

juce::String PresetExchange::toDocumentText (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat());
}

bool PresetExchange::writeDocument (const juce::XmlElement& element, const juce::File& file)
{
    // Written beside the file and moved over it, so a failed write leaves
    // what was there; a folder that does not exist is a failed write.
    if (! file.getParentDirectory().isDirectory())
        return false;

    // The temporary file sits beside the target, and the target is only touched by the final move.
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;
        // Rewinding and truncating make the temporary hold only this document, even if the stream
        // opened onto existing bytes.
        out.setPosition (0);
        out.truncate();
        // Written as UTF-8 with no UTF-16 byte order mark, and with "\n" as the line break.
        out.writeText (toDocumentText (element), false, false, "\n");
        out.flush();
        // The status is checked after flush, inside the scope that closes the stream before the
        // move.
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetExchange::createPresetXml (juce::int64 presetId) const
{
    int bank = -1, preset = -1;
    // An unknown id returns null here; a known one resolves to a bank and slot pair for the index
    // overload.
    if (! manager.findPreset (presetId, bank, preset))
        return nullptr;
    return createPresetXml (bank, preset);
}

std::unique_ptr<juce::XmlElement> PresetExchange::createPresetXml (int bankIndex, int presetIndex) const
{
    // Empty slots give null, which is also how createBankXml leaves them out of a bank.
    if (! manager.isOpen() || manager.isPresetEmpty (bankIndex, presetIndex))
        return nullptr;

    juce::MemoryBlock content;
    manager.getPresetContent (bankIndex, presetIndex, content);

    auto element = std::make_unique<juce::XmlElement> ("preset");
    element->setAttribute (attr::version, formatVersion);
    element->setAttribute (attr::name, manager.getPresetName (bankIndex, presetIndex));
    element->setAttribute (attr::flag, manager.getPresetFlag (bankIndex, presetIndex));
    element->setAttribute (attr::product, manager.getProductName());
    element->setAttribute (attr::content, base64Encode (content));
    return element;
}

std::unique_ptr<juce::XmlElement> PresetExchange::createBankXmlById (juce::int64 bankId) const
{
    // Linear search: the first bank whose id matches is written.
    for (int b = 0; b < manager.getNumBanks(); ++b)
        if (manager.getBankId (b) == bankId)
            return createBankXml (b);
    return nullptr;
}

std::unique_ptr<juce::XmlElement> PresetExchange::createBankXml (int bankIndex) const
{
    if (! manager.isOpen() || bankIndex < 0 || bankIndex >= manager.getNumBanks())
        return nullptr;

    auto element = std::make_unique<juce::XmlElement> ("bank");
    element->setAttribute (attr::version, formatVersion);
    element->setAttribute (attr::name, manager.getBankName (bankIndex));
    element->setAttribute (attr::product, manager.getProductName());

    for (int p = 0; p < manager.getNumPresets (bankIndex); ++p)
    {
        // Only filled slots become children, and each child records its slot, so presets in slots
        // 0 and 3 give two children with index 0 and index 3.
        if (auto preset = createPresetXml (bankIndex, p))
        {
            preset->setAttribute (attr::index, p);
            element->addChildElement (preset.release());
        }
    }
    return element;
}

//==============================================================================
bool PresetExchange::checkVersionAndProduct (const juce::XmlElement& element) const
{
    // A missing version reads as 0 and passes, as does any version up to formatVersion; the
    // product name must match the manager's exactly, case included.
    return getIntAttribute (element, attr::version, 0) <= formatVersion
        && getStringAttribute (element, attr::product) == manager.getProductName();
}

bool PresetExchange::preparePresetXml (juce::XmlElement& element, const juce::String& legacyName) const
{
    // Conversion runs only when an importer is set and the element has no version; the version
    // check below then judges the converted element.
    if (legacyImporter && ! hasAttribute (element, attr::version))
    {
        const auto converted = legacyImporter (element, legacyName);
        if (converted == nullptr)
            return false;
        replaceContents (element, *converted);
    }
    return checkVersionAndProduct (element);
}

bool PresetExchange::prepareBankXml (juce::XmlElement& element, const juce::String&) const
{
    // No importer of earlier generations takes banks.
    return checkVersionAndProduct (element);
}

bool PresetExchange::isValidPresetXml (juce::XmlElement& element, const juce::String& legacyName, juce::String* name,
                                       int* flag, juce::MemoryBlock* content, juce::String* problem) const
{
    // Preparation comes first because conversion may change the tag and attributes that are
    // checked next.
    if (! preparePresetXml (element, legacyName) || ! hasTagNameIgnoringCase (element, "preset"))
        return false;

    for (auto* required : { attr::name, attr::flag, attr::product, attr::content })
        if (! hasAttribute (element, required))
            return false;

    // Content that does not decode to a preset block would be stored and
    // then fail to load; it is refused here instead.
    juce::MemoryBlock decoded;
    // The size limit applies to the decoded bytes, and it is the only refusal that fills in
    // problem.
    base64Decode (decoded, getStringAttribute (element, attr::content));
    if (decoded.getSize() > maxPresetContentBytes)
    {
        if (problem != nullptr)
            *problem = "The preset \"" + boundedName (getStringAttribute (element, attr::name))
                     + "\" is larger than any preset of this product can be, and was not imported.";
        return false;
    }
    if (! isPresetBlock (decoded))
        return false;

    // The outputs are written only after every check has passed, so a refused element leaves them
    // unchanged.
    if (name != nullptr)
        *name = boundedName (getStringAttribute (element, attr::name));
    if (flag != nullptr)
        *flag = getIntAttribute (element, attr::flag, 0);
    if (content != nullptr)
        *content = std::move (decoded);
    return true;
}

bool PresetExchange::isValidBankXml (juce::XmlElement& element, const juce::String& legacyName, juce::String* name) const
{
    // Only the bank's own attributes are checked here; its children are judged one by one in
    // collectBank.
    if (! prepareBankXml (element, legacyName) || ! hasTagNameIgnoringCase (element, "bank"))
        return false;

    if (! hasAttribute (element, attr::name) || ! hasAttribute (element, attr::product))
        return false;

    if (name != nullptr)
        *name = boundedName (getStringAttribute (element, attr::name));
    return true;
}

bool PresetExchange::isPresetBlock (const juce::MemoryBlock& content)
{
    const auto document = readXmlBlock (content.getData(), content.getSize());
    return document != nullptr && hasTagNameIgnoringCase (*document, "preset");
}

//==============================================================================
bool PresetExchange::importPresetXml (int bankIndex, int presetIndex, juce::XmlElement& element,
                                      const juce::String& legacyName, juce::String* problem)
{
    juce::String name;
    int flag = 0;
    juce::MemoryBlock content;
    // Every check runs before the manager is asked to store, so an invalid element changes no
    // slot.
    if (! isValidPresetXml (element, legacyName, &name, &flag, &content, problem))
        return false;
    return manager.storePreset (bankIndex, presetIndex, name, flag, content);
}

bool PresetExchange::collectBank (juce::XmlElement& element, const juce::String& legacyName, juce::String& name,
                                  std::vector<PresetManager::SlotContent>& slots, bool& everyPresetValid) const
{
    if (! isValidBankXml (element, legacyName, &name))
        return false;

    everyPresetValid = true;
    for (auto* child : element.getChildIterator())
    {
        // A child without an index attribute gets -1; its name, flag and content are filled in by
        // the check that follows.
        PresetManager::SlotContent slot { getIntAttribute (*child, attr::index, -1), {}, 0, {} };
        // Children are checked with no legacy name and no problem string, so the reason a child
        // was refused is not reported.
        if (! isValidPresetXml (*child, {}, &slot.name, &slot.flag, &slot.content))
        {
            // A refused child is skipped, not fatal: the bank still goes in with the rest, and the
            // flag records the loss.
            everyPresetValid = false;
            continue;
        }
        slots.push_back (std::move (slot));
    }
    return true;
}

bool PresetExchange::insertBankFromXml (int bankIndex, juce::XmlElement& element, const juce::String& legacyName,
                                        bool* inserted)
{
    if (inserted != nullptr)
        *inserted = false;

    juce::String name;
    std::vector<PresetManager::SlotContent> slots;
    bool everyPresetValid = true;
    if (! collectBank (element, legacyName, name, slots, everyPresetValid))
        return false;

    const int banksBefore = manager.getNumBanks();
    const bool complete = manager.insertBank (bankIndex, name, slots);
    if (inserted != nullptr)
        *inserted = manager.getNumBanks() > banksBefore;
    // True only when the manager reports success and no child preset was skipped.
    return complete && everyPresetValid;
}

bool PresetExchange::replaceBankFromXml (int bankIndex, juce::XmlElement& element)
{
    juce::String name;
    std::vector<PresetManager::SlotContent> slots;
    bool everyPresetValid = true;
    // No legacy name is passed, so no legacy name reaches the bank or its presets.
    if (! collectBank (element, {}, name, slots, everyPresetValid))
        return false;
    return manager.replaceBank (bankIndex, name, slots) && everyPresetValid;
}
} // namespace kq
