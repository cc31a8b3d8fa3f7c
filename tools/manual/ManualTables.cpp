/*
 * Writes the manual's groff tbl tables from the catalog. writeTables goes through
 * effectsections::table in order, checks that the catalog has each tag, and writes one
 * sectionTable per slot, then the smart-fader table. sectionTable builds two Presets from the
 * catalog. The fresh one supplies labels, defaults and tooltips. The scratch one is what rangeOf
 * moves to each parameter's ends. Every cell passes through toTroff, and the cells that may wrap
 * also pass through block. Each table lowers the text size and sets ragged text before it starts,
 * and restores both after it ends.
 */
#include "tools/manual/ManualTables.h"

#include "model/PreferencesManager.h"
#include "model/Preset.h"

namespace solavin2::manualtables
{
namespace
{
// tbl's column separator in the written tables; no text of ours holds it.
constexpr const char* columnSeparator = "@";

// Tables are set a point smaller than the text around them, and ragged:
// their narrow columns would spread justified words far apart.
constexpr const char* tableTextSize = ".ps -1\n.vs -2p\n.na\n";
// Undoes tableTextSize by the same amounts: point size back up by one, vertical spacing back up by
// 2p, and adjustment back to both margins.
constexpr const char* bodyTextSize = ".ps +1\n.vs +2p\n.ad b\n";

// The values that only the band display shows carry no tooltip in the
// catalog; the manual describes them here.
const std::pair<const char*, const char*> bandDisplayDescriptions[] = {
    { "lo_decay", "Decay of the lowest band, as a multiple of Time." },
    { "lo_xover", "Crossover between the lowest and the low middle band." },
    { "lo_mid_decay", "Decay of the low middle band, as a multiple of Time." },
    { "mid_xover", "Crossover between the two middle bands." },
    { "hi_mid_decay", "Decay of the high middle band, as a multiple of Time." },
    { "hi_xover", "Crossover between the high middle and the highest band." },
    { "hi_decay", "Decay of the highest band, as a multiple of Time." },
};

// A tooltip reads "*Title* What it does."; the manual takes what it does.
juce::String describe (const Preset& preset, const juce::String& name, int slot)
{
    // For example, "*Time* How long it rings." drops everything through the second asterisk and
    // gives "How long it rings.". A tooltip without a leading '*' is used whole. An empty one
    // falls back to the band-display list, and then to an empty cell.
    const auto tooltip = preset.getParameterTooltip (name, slot).trim();
    if (tooltip.startsWithChar ('*'))
        return tooltip.fromFirstOccurrenceOf ("*", false, false).fromFirstOccurrenceOf ("*", false, false).trim();
    if (tooltip.isNotEmpty())
        return tooltip;

    for (const auto& [parameter, text] : bandDisplayDescriptions)
        if (name == parameter)
            return text;
    return {};
}

// Null when the slot holds no effect or its effect has no parameter of that name.
kq::Parameter* parameterOf (const Preset& preset, const juce::String& name, int slot)
{
    auto* effect = preset.getEffect (slot);
    return effect != nullptr ? effect->getParameter (name) : nullptr;
}

// The labels of positions 0 to count-1, joined by ", ". A count of 0 gives an empty cell.
juce::String listOfPositions (const kq::Parameter& parameter, int count, int selector)
{
    juce::StringArray labels;
    for (int i = 0; i < count; ++i)
        labels.add (parameter.getTextFor (selector, i));
    return labels.joinIntoString (", ");
}

// The whole range as the editor shows it; `scratch` is moved to both ends.
juce::String rangeOf (Preset& scratch, const juce::String& name, int slot)
{
    auto* parameter = parameterOf (scratch, name, slot);
    if (parameter == nullptr)
        return {};

    // Reads the text at normalised 0 and then at 1, so scratch is left at its maximum. The Default
    // column reads fresh, so it does not see this.
    const auto ends = [&] {
        scratch.setParameterNormalValue (name, slot, 0.0f);
        const auto low = scratch.getParameterText (name, slot, true);
        scratch.setParameterNormalValue (name, slot, 1.0f);
        return low + " to " + scratch.getParameterText (name, slot, true);
    };

    switch (parameter->getType())
    {
        case kq::Parameter::engineSyncable:
        {
            // Sync is turned off first so that the ends show the free values; scratch then stays
            // unsynced. The synced choices are listed from the parameter's own position labels.
            scratch.setParameterSynced (name, slot, false);
            const auto free = ends();
            const int notes = parameter->getInt (kq::IntSelector::numSyncedPositions);
            return free + "; synced to the tempo: " + listOfPositions (*parameter, notes, kq::TextSelector::syncedPositionLabel);
        }
        case kq::Parameter::engineBool:
        case kq::Parameter::boolean:
            // Two-state types list their off and on texts instead of numeric ends.
            return parameter->getTextFor (kq::TextSelector::offText) + " or " + parameter->getTextFor (kq::TextSelector::onText);
        case kq::Parameter::engineDiscrete:
        case kq::Parameter::engineList:
            return listOfPositions (*parameter, parameter->getInt (kq::IntSelector::numPositions), kq::TextSelector::positionLabel);
        default:
            return ends();
    }
}

// A text block of tbl, for cells that may wrap.
juce::String block (const juce::String& text)
{
    // tbl's T{ and T} text block lets a long cell wrap inside its column width instead of widening
    // the table.
    return "T{\n" + toTroff (text) + "\nT}";
}

juce::String sectionTable (const kq::Catalog& catalog, int slot)
{
    const Preset fresh (catalog);
    Preset scratch (catalog);

    // Every run of rows begins with its own formats (.T&): tbl applies a
    // table's first formats to its first rows only.
    const juce::String rowFormat = "l lw(1.75i) l lw(2.35i).";
    juce::String out;
    // ".TS H" together with ".TH" marks the bold header row as the table's heading, which the ms
    // macros repeat after a page break.
    out << tableTextSize << ".TS H\n"
        << "box tab(" << columnSeparator << ");\n"
        << "lb lb lb lb.\n"
        << "Control" << columnSeparator << "Range" << columnSeparator << "Default" << columnSeparator
        << "What it does\n_\n.TH\n";

    const bool tabbed = Preset::isAlgorithmSlot (slot);
    for (int group = 0; group < fresh.getNumParamGroups (slot); ++group)
    {
        juce::StringArray names;
        // Parameters that are constant in a fresh preset are left out. A group with none left
        // writes nothing, not even its label row.
        for (const auto& name : fresh.getParamGroupParameterNames (slot, group))
            if (! fresh.isParameterConstant (name, slot))
                names.add (name);
        if (names.isEmpty())
            continue;

        const auto groupLabel = fresh.getParamGroupLabel (slot, group);
        // Only algorithm slots get a bold label row; "lb s s s" spans the label over all four
        // columns.
        if (tabbed && groupLabel.isNotEmpty())
            out << ".T&\nlb s s s\n" << rowFormat << "\n" << toTroff (groupLabel) << " tab\n";
        else
            out << ".T&\n" << rowFormat << "\n";

        // Row cells in order: label, range read from scratch, default text from fresh, then the
        // description.
        for (const auto& name : names)
            out << toTroff (fresh.getParameterLabel (name, slot)) << columnSeparator
                << block (rangeOf (scratch, name, slot)) << columnSeparator
                << toTroff (fresh.getParameterText (name, slot, true)) << columnSeparator
                << block (describe (fresh, name, slot)) << "\n";
    }
    return out << ".TE\n" << bodyTextSize;
}

juce::String smartFaderTable (const kq::Catalog& catalog)
{
    const Preset fresh (catalog);
    const PreferencesManager preferences;

    juce::String out;
    // One column for the algorithm plus one per fader. With six faders, for example, the format
    // lines are seven "lb" entries and then seven "l" entries.
    out << tableTextSize << ".TS\nbox tab(" << columnSeparator << ");\nlb";
    for (int fader = 0; fader < PreferencesManager::numSmartFaders; ++fader)
        out << " lb";
    out << "\nl";
    for (int fader = 0; fader < PreferencesManager::numSmartFaders; ++fader)
        out << " l";
    out << ".\nAlgorithm";
    for (int fader = 0; fader < PreferencesManager::numSmartFaders; ++fader)
        out << columnSeparator << "Fader " << fader + 1;
    out << "\n_\n";

    // One row for each algorithm slot, both ends included.
    for (int algorithm = Preset::firstAlgorithmSlot; algorithm <= Preset::lastAlgorithmSlot; ++algorithm)
    {
        out << toTroff (solavin2::effectsections::ofSlot (algorithm)->menuName);
        for (int fader = 0; fader < PreferencesManager::numSmartFaders; ++fader)
        {
            int slot = -1;
            juce::String name;
            preferences.getSmartFaderAssignment (algorithm, fader, slot, name);
            // An unassigned fader (negative slot or empty name) shows an em dash.
            out << columnSeparator << (slot < 0 || name.isEmpty() ? juce::String ("\\(em") : toTroff (fresh.getParameterLabel (name, slot)));
        }
        out << "\n";
    }
    return out << ".TE\n" << bodyTextSize;
}

juce::Result write (const juce::File& file, const juce::String& text)
{
    // Written with '\n' line endings and no byte-order mark, replacing any existing file.
    return file.replaceWithText (text, false, false, "\n") ? juce::Result::ok()
                                                            : juce::Result::fail ("cannot write " + file.getFullPathName());
}
} // namespace

juce::String sectionFileName (const juce::String& tag)
{
    // "TA_SPACES_SMALL" becomes "SPACES_SMALL", then "spaces_small", then
    // "controls-spaces-small.ms". A tag without "TA_" yields "controls-.ms", because
    // fromFirstOccurrenceOf returns an empty string when the marker is absent.
    return "controls-" + tag.fromFirstOccurrenceOf ("TA_", false, false).toLowerCase().replaceCharacter ('_', '-') + ".ms";
}

juce::String toTroff (const juce::String& text)
{
    juce::String out;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\\')
            out << "\\e";
        else if (c == '-' && juce::String (p).startsWith ("-oo"))
        {
            out << "\\-\\(if";
            p += 2;
        }
        else if (c == '-' && juce::CharacterFunctions::isDigit (*(p + 1)))
            out << "\\-";
        else
            out << juce::String::charToString (c);
    }
    // A leading dot or quote would read as a request.
    return out.startsWithChar ('.') || out.startsWithChar ('\'') ? "\\&" + out : out;
}

juce::Result writeTables (const kq::Catalog& catalog, const juce::File& folder)
{
    if (! folder.createDirectory())
        return juce::Result::fail ("cannot make " + folder.getFullPathName());

    // Stops at the first missing tag or failed write. Files written before that point stay in the
    // folder, and the smart-fader table is written only after every section.
    for (const auto& section : solavin2::effectsections::table)
    {
        if (! catalog.hasEffect (section.tag))
            return juce::Result::fail (juce::String ("the catalog lacks ") + section.tag);
        const auto written = write (folder.getChildFile (sectionFileName (section.tag)), sectionTable (catalog, section.slot));
        if (written.failed())
            return written;
    }
    return write (folder.getChildFile (smartFaderFileName), smartFaderTable (catalog));
}
} // namespace solavin2::manualtables
