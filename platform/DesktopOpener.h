#pragma once

#include <juce_core/juce_core.h>

// Hands a document, a folder or a web address to the desktop's opener
// (xdg-open), which starts the program the user's desktop associates with
// it. The opener gets the target as its one argument and never as shell
// text (JUCE's own launch runs `sh -c` on the path with only its spaces
// escaped, and runs the file itself when it is executable); its output goes
// nowhere and none of our open files are passed on. It runs in the
// background, owned by the system: nothing is left for the calling process
// (a host) to reap.
//
// Any thread; each call returns within milliseconds.
namespace solavin2::platform
{
// False, with nothing started, when the target is empty or no opener could
// be started.
bool startDesktopOpener (const juce::String& target);

// An existing file or folder by its full path; false for anything else.
bool openWithDesktop (const juce::File& fileOrFolder);
} // namespace solavin2::platform
