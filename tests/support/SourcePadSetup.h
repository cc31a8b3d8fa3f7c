#pragma once

#include "ui/widgets/SourcePositionComponent.h"

// The source pad configured as the editor configures it, at the bounds given.
namespace testsupport
{
inline void setUpSourcePadAsTheEditor (SourcePositionComponent& pad, juce::Rectangle<int> bounds)
{
    pad.setBounds (bounds);
    pad.setMargins (5.0f, 5.0f, 10.0f);
    pad.setMinDistance (0.5f);
    pad.setMaxDistance (1.0f);
    pad.setPointRadius (7.0f);
    pad.setPointName (0, "L");
    pad.setPointName (1, "R");
}
} // namespace testsupport
