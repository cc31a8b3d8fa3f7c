#pragma once

#include "model/Catalog.h"

#include <juce_core/juce_core.h>

// The user manual's tables, written as groff (tbl) sources at build time from
// the program's own tables: every control's label, range, default and
// description from the catalog and the engine's parameter tables (through
// Preset, so values read as the editor shows them), and the smart faders'
// factory assignments from the preferences. The manual therefore cannot
// drift from the program.
namespace solavin2::manualtables
{
// The file of one section's table: "controls-" and the catalog tag without
// its "TA_", in lower case with '-' for '_' ("controls-spaces-small.ms").
juce::String sectionFileName (const juce::String& tag);

inline constexpr const char* smartFaderFileName = "smart-faders.ms";

// Writes one table per section and the smart-fader table into the folder
// (made when missing).
juce::Result writeTables (const kq::Catalog& catalog, const juce::File& folder);

// Text for troff: backslashes escaped, minus signs before digits and
// minus infinity ("-oo") as their glyphs.
juce::String toTroff (const juce::String& text);
} // namespace solavin2::manualtables
