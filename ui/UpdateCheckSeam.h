#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where the editor starts the check for a newer version: with the editor
// window as the parent of its dialogs, this build's version text and the
// time of the next check (milliseconds since 1970, -1 for never), which the
// check may move on. Does nothing until the update check is part of the
// build.
//
// Message thread only.
namespace editorseams
{
void checkForUpdates (juce::Component* dialogParent, const juce::String& version, juce::int64& nextCheckTime);
} // namespace editorseams
