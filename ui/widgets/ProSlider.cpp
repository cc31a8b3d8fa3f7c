#include "ui/widgets/ProSlider.h"

namespace kq
{
ProSlider::ProSlider (const juce::String& componentName)
    : juce::Slider (componentName)
{
    setVelocityModeParameters (1.0, 1, 0.0, false);
}

ProSlider::~ProSlider() = default;

void ProSlider::setDefaultValue (double value)
{
    defaultValue = value;
    defaultValuePresent = true;
}

void ProSlider::addSnapRange (double target, double low, double high)
{
    snapRanges.push_back ({ target, true, low, true, high });
}

void ProSlider::setDragAndDrop (bool enabled, const juce::Image* image)
{
    dragAndDropEnabled = enabled;
    dragDescription = getName();
    dragImage = image;
}

bool ProSlider::SnapRange::contains (float value) const noexcept
{
    const double v = value;
    return (v > low && v < high) || (lowInclusive && v == low) || (highInclusive && v == high);
}

double ProSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    if (snapRanges.empty())
        return attemptedValue;

    if (dragMode != notDragging && snappingSuspended)
        return attemptedValue;

    // Compared in single precision, as the pan ranges are given: 0.42 lies
    // on the lower bound 0.42f, not below it.
    const auto value = (float) attemptedValue;
    for (const auto& range : snapRanges)
        if (range.contains (value))
            return range.target;

    return attemptedValue;
}

bool ProSlider::isDragAndDropGesture (const juce::MouseEvent& e) const
{
    return dragAndDropEnabled && e.mods.isRightButtonDown()
           && juce::DragAndDropContainer::findParentDragContainerFor (const_cast<ProSlider*> (this)) != nullptr;
}

void ProSlider::prepareDragEvent (const juce::MouseEvent& e)
{
    snappingSuspended = e.mods.testFlags (snapBypassModifiers);

    if (baseDragSensitivity > 0 && baseDragSensitivity != getMouseDragSensitivity())
        setMouseDragSensitivity (baseDragSensitivity);
}

void ProSlider::mouseDown (const juce::MouseEvent& e)
{
    // The slider handles the press as the first drag event without asking
    // mouseDrag, so the per-event settings are made here too; a drag-and-drop
    // press never reaches it, so the value stays and no gesture begins.
    pressIsDragAndDrop = isDragAndDropGesture (e);
    if (pressIsDragAndDrop)
        return;

    prepareDragEvent (e);
    juce::Slider::mouseDown (e);
}

void ProSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (isDragAndDropGesture (e))
    {
        auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
        if (! container->isDragAndDropActive())
            container->startDragging (dragDescription, this,
                                      dragImage != nullptr ? juce::ScaledImage (*dragImage) : juce::ScaledImage(),
                                      false);
        return;
    }

    prepareDragEvent (e);
    juce::Slider::mouseDrag (e);
}

void ProSlider::mouseUp (const juce::MouseEvent& e)
{
    if (defaultValuePresent && e.mouseWasClicked() && e.mods.isLeftButtonDown() && e.mods.testFlags (resetModifiers))
        setValue (defaultValue, juce::sendNotificationAsync);

    if (pressIsDragAndDrop)
    {
        pressIsDragAndDrop = false;
        return;
    }

    juce::Slider::mouseUp (e);
}

void ProSlider::startedDragging()
{
    if (unboundedDrag)
        if (auto* source = juce::Desktop::getInstance().getDraggingMouseSource (0))
            source->enableUnboundedMouseMovement (true, false);
}

void ProSlider::stoppedDragging()
{
    // The button is already up when the drag ends, so no source counts as
    // dragging any more: release every source that is still unbounded.
    if (unboundedDrag)
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.isUnboundedMouseMovementEnabled())
                source.enableUnboundedMouseMovement (false);
}
} // namespace kq
