/*
 * Gathers the constants, names and small helpers that the core editor's source files share: slot
 * and tab numbers, panel names, and accessors for the shared resources, fonts and images. Every
 * accessor goes through shared(), so the shared resources must already exist before any of them is
 * called.
 */
#pragma once

// What the core editor's source files share: its resources, fonts, names of
// slots and tabs. Internal to the editor.

#include "ui/widgets/EditorLayout.h"
#include "engine/EffectSections.h"
#include "model/Parameter.h"
#include "ui/lookandfeel/ProductLookAndFeels.h"
#include "model/SharedRes.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace solavin2::coreeditor
{
namespace layout = solavin2::layout;

constexpr juce::uint32 valueColour = layout::colourAccent;
constexpr int firstAlgorithmSlot = solavin2::effectsections::firstAlgorithmSlot, lastAlgorithmSlot = solavin2::effectsections::lastAlgorithmSlot;
constexpr int masterSlot = solavin2::effectsections::masterSlot, gateSlot = solavin2::effectsections::gateSlot, eqSlot = solavin2::effectsections::eqSlot;
// These slots follow the algorithm and section slots named above and are given here as fixed
// numbers.
constexpr int spacesSmallSlot = 7, spacesLargeSlot = 8, sourcePositionSlot = 9;
constexpr int eqTab = 4, gateTab = 5;
constexpr int maxGroupTabs = 4;
constexpr float cellFontHeight = 12.0f;

inline const juce::String bottomPanelName ("bottomPanel");
inline const juce::String preferencesPanelName ("preferencesPanel");

// Looks the instance up without ever creating it, and a missing instance trips the assertion in
// debug builds.
inline SharedRes& shared()
{
    // The panel's Core keeps the shared resources alive.
    auto* resources = SharedRes::getInstanceWithoutCreating();
    jassert (resources != nullptr);
    return *resources;
}

inline juce::LookAndFeel* sharedLookAndFeel (const juce::String& name) { return shared().getLookAndFeel (name); }
inline const juce::Image* image (const juce::String& name) { return shared().getImage (name); }

inline juce::Font productFontOfHeight (float height)
{
    // When the shared resources hold no typeface of this name, it falls back to the default bold
    // font at the same height.
    if (auto typeface = shared().getFont ("Myriad Web Pro Bold"))
        return juce::Font (typeface).withHeight (height);
    return juce::Font (height, juce::Font::bold);
}

inline juce::Rectangle<int> bounds (layout::Rect r) { return { r.x, r.y, r.w, r.h }; }

// The edit fields that close when they lose the focus.
inline bool isValueField (const juce::String& name)
{
    // Fields that carry more tokens are matched by the part before the first ';', so
    // "paramEditor;3" counts, while the three level editors must match the whole name.
    const auto first = name.upToFirstOccurrenceOf (";", false, false);
    return first == "paramEditor" || first == "smartEditor" || name == "inLevelEditor" || name == "dryLevelEditor"
           || name == "wetLevelEditor";
}

// True only for the continuous and syncable engine kinds, and false for every other kind.
inline bool isKnobKind (int kind) { return kind == kq::Parameter::engineContinuous || kind == kq::Parameter::engineSyncable; }
} // namespace solavin2::coreeditor
