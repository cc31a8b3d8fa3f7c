#include "hosts/aax_standin/AAX_Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace solavin2::aax
{
namespace
{
std::atomic<void*> moduleHandleForWindows { nullptr };
}

void setModuleHandle (void* moduleHandle) noexcept
{
    moduleHandleForWindows.store (moduleHandle);
}

void* getModuleHandle() noexcept
{
    return moduleHandleForWindows.load();
}

bool embedInHostWindow (juce::Component& component, void* parentWindow)
{
    if (parentWindow == nullptr)
        return false;

    // JUCE creates the component's X11 window as a child of the parent: no
    // frame, no title bar, no window-manager decoration.
    component.addToDesktop (0, parentWindow);
    component.setVisible (true);
    return component.isOnDesktop();
}
} // namespace solavin2::aax
