/*
 * Turns text bank files into a preset database. parseBank reads the "bank:", "preset:", "reverb:"
 * and "SECTION.parameter = number" lines of one file into a BankSource. renderPreset applies one
 * preset's settings to a fresh Preset model, rejects unknown, fixed or out-of-range values and
 * names that contradict the chosen pattern or space, and writes the model out. buildDatabase runs
 * both for every file into a ".partial" database and moves it onto the destination only once every
 * bank is stored. Any error stops the build, and most errors carry the file name and line.
 */
#include "tools/factorypresets/FactoryPresetBuilder.h"

#include "model/NumberText.h"
#include "model/Preset.h"
#include "model/presets/PresetManager.h"
#include "model/XmlBlock.h"

namespace solavin2::factorypresets
{
    namespace
    {
        juce::Result errorAt (const juce::File& file, int line, const juce::String& message)
        {
            // The message reads "file:line: message" and uses the file name without its folder.
            return juce::Result::fail (file.getFileName() + ":" + juce::String (line) + ": " + message);
        }

        bool readValue (const juce::String& text, float& value)
        {
            const auto trimmed = text.trim();
            // The character filter turns away text such as "nan", "inf" or a trailing unit before
            // it is parsed, and empty text fails.
            return trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789+-.eE")
                && kq::parseFiniteFloat (trimmed, value);
        }

        // The choices a preset's name may name: the early pattern and the space.
        const char* const namedChoices[] = { "ely_type", "rev_space" };

        // Whether the words of label appear, in order and whole, in name.
        bool namesWords (const juce::String& name, const juce::String& label)
        {
            // The words are split on spaces only and lowercased, and empty tokens go, so double
            // spaces don't matter but attached punctuation such as "Nave," still blocks a match.
            juce::StringArray nameWords, labelWords;
            nameWords.addTokens (name.toLowerCase(), " ", "");
            labelWords.addTokens (label.toLowerCase(), " ", "");
            nameWords.removeEmptyStrings();
            labelWords.removeEmptyStrings();

            // The label slides along the name: in "church nave long" the label "nave long" matches
            // at start 1. An empty label never matches.
            for (int start = 0; labelWords.size() > 0 && start + labelWords.size() <= nameWords.size(); ++start)
            {
                int matched = 0;
                while (matched < labelWords.size() && nameWords[start + matched] == labelWords[matched])
                    ++matched;
                if (matched == labelWords.size())
                    return true;
            }
            return false;
        }

        // A preset whose name names an early pattern or a space ("Slap Close",
        // "Church Nave") must use it: the longest label its name contains wins.
        juce::Result checkNamedChoices (const Preset& model, int reverbSlot, const BankSource& bank, const PresetSource& preset)
        {
            for (const char* parameter : namedChoices)
            {
                // A type of 0 is skipped, the same value renderPreset treats as no such parameter.
                if (model.getParameterType (parameter, reverbSlot) == 0)
                    continue;

                int named = -1;
                for (int position = 0; position < model.getParameterNumPositions (parameter, reverbSlot); ++position)
                {
                    const auto label = model.getParameterPositionLabel (parameter, reverbSlot, position);
                    // The longest match wins: for "Large Hall Warm", both "Hall" and "Large Hall"
                    // match and "Large Hall" is kept. On a tie the earlier position stays, because
                    // the test is strictly longer.
                    if (namesWords (preset.name, label)
                        && (named < 0 || label.length() > model.getParameterPositionLabel (parameter, reverbSlot, named).length()))
                        named = position;
                }

                const int used = model.getParameterCurrentPosition (parameter, reverbSlot);
                // When the name contains no label, any position is allowed.
                if (named >= 0 && used != named)
                    return errorAt (bank.file, preset.line, "\"" + preset.name + "\" names the "
                                                                + model.getParameterLabel (parameter, reverbSlot) + " \""
                                                                + model.getParameterPositionLabel (parameter, reverbSlot, named) + "\" ("
                                                                + juce::String (named) + ") but uses \""
                                                                + model.getParameterPositionLabel (parameter, reverbSlot, used) + "\" ("
                                                                + juce::String (used) + ")");
            }
            return juce::Result::ok();
        }
    }

    juce::Result parseBank (const juce::File& file, BankSource& bank)
    {
        // The reset keeps a reused BankSource from carrying presets over from an earlier file.
        bank = {};
        bank.file = file;

        juce::StringArray lines;
        file.readLines (lines);
        // A missing file fails here rather than later as "no bank in the file".
        if (! file.existsAsFile())
            return juce::Result::fail ("cannot read " + file.getFullPathName());

        for (int i = 0; i < lines.size(); ++i)
        {
            const int lineNumber = i + 1;
            // Everything from "#" on is a comment, so no name or value can contain "#".
            const auto line = lines[i].upToFirstOccurrenceOf ("#", false, false).trim();
            if (line.isEmpty())
                continue;

            if (line.startsWith ("bank:"))
            {
                // A second "bank:" line is an error. A "bank:" with an empty name leaves the name
                // empty, so the next line fails the check below.
                if (bank.name.isNotEmpty())
                    return errorAt (file, lineNumber, "a file holds one bank");
                bank.name = line.fromFirstOccurrenceOf (":", false, false).trim();
                continue;
            }

            if (bank.name.isEmpty())
                return errorAt (file, lineNumber, "the file must start with \"bank: <name>\"");

            if (line.startsWith ("preset:"))
            {
                PresetSource preset;
                preset.name = line.fromFirstOccurrenceOf (":", false, false).trim();
                preset.line = lineNumber;
                if (preset.name.isEmpty())
                    return errorAt (file, lineNumber, "a preset needs a name");
                // Duplicate preset names are not rejected here.
                bank.presets.push_back (preset);
                continue;
            }

            if (bank.presets.empty())
                return errorAt (file, lineNumber, "values must follow \"preset: <name>\"");

            auto& preset = bank.presets.back();
            // "reverb:" may appear anywhere in a preset's block, and the last one wins.
            if (line.startsWith ("reverb:"))
            {
                preset.reverb = line.fromFirstOccurrenceOf (":", false, false).trim();
                continue;
            }

            const auto key = line.upToFirstOccurrenceOf ("=", false, false).trim();
            // The key splits at its first dot: "REV.size" gives section "REV" and parameter
            // "size", while "REV.a.b" gives parameter "a.b". The line is kept for error messages.
            Setting setting { key.upToFirstOccurrenceOf (".", false, false), key.fromFirstOccurrenceOf (".", false, false),
                              0.0f, lineNumber };
            if (! line.contains ("=") || setting.section.isEmpty() || setting.parameter.isEmpty()
                || ! readValue (line.fromFirstOccurrenceOf ("=", false, false), setting.value))
                return errorAt (file, lineNumber, "expected \"<SECTION>.<parameter> = <number>\"");

            preset.settings.push_back (setting);
        }

        if (bank.name.isEmpty())
            return errorAt (file, 1, "no bank in the file");
        if (bank.presets.empty() || bank.presets.size() > 128)
            return errorAt (file, 1, "a bank holds 1 to 128 presets");
        return juce::Result::ok();
    }

    juce::Result renderPreset (const kq::Catalog& catalog, const BankSource& bank, const PresetSource& preset,
                               juce::MemoryBlock& content)
    {
        // Each preset gets a fresh model, so no setting leaks into the next one, and parameters a
        // preset leaves out keep the model's starting values.
        Preset model (catalog);

        const int reverbSlot = Preset::getSlotOfEffectId (preset.reverb);
        // A missing "reverb:" line, or one that names no algorithm slot, fails here.
        if (! Preset::isAlgorithmSlot (reverbSlot))
            return errorAt (bank.file, preset.line, "\"" + preset.name + "\" needs \"reverb: <algorithm tag>\"");
        model.setReverbSlot (reverbSlot);

        for (const auto& setting : preset.settings)
        {
            const int slot = Preset::getSlotOfEffectId (setting.section);
            if (slot < 0 || model.getParameterType (setting.parameter, slot) == 0)
                return errorAt (bank.file, setting.line, "no parameter " + setting.section + "." + setting.parameter);
            if (model.isParameterConstant (setting.parameter, slot))
                return errorAt (bank.file, setting.line, setting.section + "." + setting.parameter + " is fixed");

            // Switches are written 0 or 1.
            const int type = model.getParameterType (setting.parameter, slot);
            // Types 2 and 5 go through the bool setter with 0.5 as the cut, so 0.3 is off and 0.7
            // is on.
            const bool isSwitch = type == 2 || type == 5;
            if (isSwitch)
                model.setParameterBoolValue (setting.parameter, slot, setting.value >= 0.5f);
            else
                model.setParameterUserValue (setting.parameter, slot, setting.value);

            // A value outside the parameter's range would be stored clamped:
            // say so rather than ship something other than what was written.
            const float stored = isSwitch ? (model.getParameterBoolValue (setting.parameter, slot) ? 1.0f : 0.0f)
                                          : model.getParameterUserValue (setting.parameter, slot);
            // The tolerance is relative: 1e-4 * max(1, |value|) allows 0.5 at 5000 but 0.0001 at
            // 0.2. A switch written 0.7 is stored as 1 and fails, so switches must be written
            // exactly 0 or 1.
            if (std::abs (stored - setting.value) > 1.0e-4f * std::max (1.0f, std::abs (setting.value)))
                return errorAt (bank.file, setting.line, setting.section + "." + setting.parameter + " = "
                                                             + kq::formatXmlNumber (setting.value) + " is outside its range (stored "
                                                             + kq::formatXmlNumber (stored) + ")");
        }

        // This runs after all the settings because it reads the positions they left.
        if (auto named = checkNamedChoices (model, reverbSlot, bank, preset); named.failed())
            return named;

        auto document = model.createXml();
        if (document == nullptr)
            return errorAt (bank.file, preset.line, "could not write \"" + preset.name + "\"");

        kq::writeXmlBlock (*document, content);
        return juce::Result::ok();
    }

    juce::Result buildDatabase (const kq::Catalog& catalog, const juce::Array<juce::File>& bankFiles,
                                const juce::File& destination)
    {
        // Building in a sibling ".partial" file leaves the destination untouched on any failure,
        // and the delete makes createDatabase start empty.
        const auto partial = destination.getSiblingFile (destination.getFileName() + ".partial");
        partial.deleteFile();
        if (! kq::PresetManager::createDatabase (partial))
            return juce::Result::fail ("cannot create " + partial.getFullPathName());

        {
            // The inner scope destroys the manager before the partial file is moved.
            kq::PresetManager database ("SOLAVIN 2", partial);
            if (! database.openDatabase (true))
                return juce::Result::fail ("cannot open " + partial.getFullPathName());

            for (const auto& file : bankFiles)
            {
                // A failing bank ends the build and leaves the partial file behind.
                BankSource bank;
                if (auto parsed = parseBank (file, bank); parsed.failed())
                    return parsed;

                std::vector<kq::PresetManager::SlotContent> slots;
                for (size_t i = 0; i < bank.presets.size(); ++i)
                {
                    // A preset's slot index is its 0-based position in the file.
                    kq::PresetManager::SlotContent slot { (int) i, bank.presets[i].name, 0, {} };
                    if (auto rendered = renderPreset (catalog, bank, bank.presets[i], slot.content); rendered.failed())
                        return rendered;
                    slots.push_back (std::move (slot));
                }

                if (! database.insertBank (-1, bank.name, slots))
                    return juce::Result::fail ("cannot store bank " + bank.name);
            }
        }

        // The finished file replaces the destination only after every bank has been inserted.
        if (! partial.moveFileTo (destination))
            return juce::Result::fail ("cannot write " + destination.getFullPathName());
        return juce::Result::ok();
    }
}
