#pragma once

#include "model/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The windows of the update check and the editor's way into it.
// Message thread only.
namespace kq
{
// The offer: title "New version available", the question, no icon; the
// buttons "Yes" (Return), "Not now" (Escape), "Ignore for this version" and,
// when there is a change log, "View changelog". Placed over the parent when
// there is one.
std::unique_ptr<juce::AlertWindow> createNewVersionWindow (juce::Component* parent, bool offerChangeLog);

// Runs the offer modally: the UpdateAnswer of the button pressed, or
// noAnswer when the window was closed by other means.
int askAboutNewVersion (juce::Component* parent, bool offerChangeLog);

// The change log: title "Changelog", the text read-only in the window's
// label colour on black at 40 % and one button "Done" (Return).
std::unique_ptr<juce::AlertWindow> createChangeLogWindow (juce::Component* parent, const juce::String& changeLog);
void showChangeLog (juce::Component* parent, const juce::String& changeLog);

// The two windows above, and the user's browser for the download page.
UpdateDialogs createUpdateDialogs();

// What the editor calls when it has been built ("er"). The first call of the
// process runs the update check: the next check time comes from the
// preferences, the dialogs are associated with the editor window, and an
// answer is stored back. Every later call, and a call without shared
// resources, does nothing. The dialogs can be replaced (tests).
void runFirstUpdateCheck (juce::Component& editorWindow);
void runFirstUpdateCheck (juce::Component& editorWindow, UpdateDialogs dialogs);
} // namespace kq
