#pragma once

// Whether JUCE has set up its X window system in this process (its display
// connection, and the desktop's dark-mode query), without setting it up.
bool isJuceWindowSystemSetUp() noexcept;
