// JUCE declares its X window system only with the X headers, which stay out
// of every other file of the harness.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/ui/harness/WindowSystemProbe.h"

bool isJuceWindowSystemSetUp() noexcept
{
    return juce::XWindowSystem::getInstanceWithoutCreating() != nullptr;
}
