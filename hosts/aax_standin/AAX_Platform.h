#pragma once

namespace juce { class Component; }

// The two calls of the host format's platform that have no JUCE 7 equivalent
// on Linux, kept behind small functions of ours.
namespace solavin2::aax
{
// Hands the library's module handle to the windowing code (a Windows-only
// call of JUCE's); here it is only kept, for whoever asks.
void setModuleHandle (void* moduleHandle) noexcept;
void* getModuleHandle() noexcept;

// Shows the component as a child window of the host's native window (on
// Linux an X11 window id): the component's window is created inside the
// parent, without frame or style of its own. False without a parent.
bool embedInHostWindow (juce::Component& component, void* parentWindow);
} // namespace solavin2::aax
