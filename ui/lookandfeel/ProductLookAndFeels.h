#pragma once

#include "model/StuffRepository.h"

// The product's look-and-feels, built from the pictures and fonts of a
// resource repository and stored in it under the names the editor looks them
// up by. The shared resources call addProductLookAndFeels once after loading
// the resource archive; a picture or font missing from the repository leaves
// that part undrawn, never a crash.
//
// The repository owns them from then on. JUCE insists that no component still
// uses a look-and-feel when it is deleted: every editor is gone before the
// repository, and the owner makes JUCE's default look-and-feel its own again
// (juce::LookAndFeel::setDefaultLookAndFeel (nullptr)) before it deletes them.
namespace solavin2::lookAndFeelNames
{
constexpr const char* interface = "/interface";
constexpr const char* tabButton = "/tab-button";
constexpr const char* tabEnableButton = "/tab-enable-button";
constexpr const char* parameterKnob = "/parameter-knob";
constexpr const char* transparentKnob = "/transparent-knob";
constexpr const char* sliderBig = "/slider-big";
constexpr const char* sliderBalance = "/slider-balance";
constexpr const char* drawerButton = "/drawer-button";
constexpr const char* presetTabButton = "/preset-tab-button";
constexpr const char* parameterKnobSyncButton = "/parameter-knob-sync-button";
constexpr const char* smartSyncButton = "/smart-sync-button";

// "/slider-smart0" to "/slider-smart5".
juce::String sliderSmart (int fader);
} // namespace solavin2::lookAndFeelNames

// Every name above, in the order they are built.
juce::StringArray productLookAndFeelNames();

void addProductLookAndFeels (kq::StuffRepository& repository);

// "Myriad Web Pro Bold" at height 14 from the repository, the face of the
// product's buttons, menus and tabs; JUCE's default face when it is missing.
juce::Font productFont (const kq::StuffRepository& repository);
