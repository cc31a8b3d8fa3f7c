#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kq
{
// The product's slider: a default value that a modifier-click restores, snap
// ranges that pull a value lying in a band onto one target (pan sliders
// centre themselves), a modifier that suspends snapping while it is held
// during a drag, a per-slider drag sensitivity, an unbounded hidden cursor
// while dragging, and a right-button drag that starts a drag-and-drop of the
// slider's name (a knob dropped on a smart fader assigns it).
//
// Modifier masks are JUCE's flags: shift 1, ctrl 2, alt 4; left, right and
// middle button 16, 32, 64.
//
// Message thread only.
class ProSlider : public juce::Slider
{
public:
    explicit ProSlider (const juce::String& componentName = {});
    ~ProSlider() override;

    void setDefaultValue (double value);
    bool hasDefaultValue() const noexcept { return defaultValuePresent; }
    double getDefaultValue() const noexcept { return defaultValue; }

    // Held during a left click without movement: the value returns to the
    // default (listeners hear of it asynchronously).
    void setResetModifiers (int modifierMask) noexcept { resetModifiers = modifierMask; }

    // Held during a drag event: snapping is off for that event.
    void setSnapBypassModifiers (int modifierMask) noexcept { snapBypassModifiers = modifierMask; }

    // Pixels of drag for the whole range (250, as the slider starts).
    void setBaseDragSensitivity (int pixels) noexcept { baseDragSensitivity = pixels; }
    int getBaseDragSensitivity() const noexcept { return baseDragSensitivity; }

    // Values in [low, high] snap to the target; ranges are tried in the
    // order they were added.
    void addSnapRange (double target, double low, double high);

    // Hides the cursor during a drag and lets the drag run past the screen's
    // edges.
    void enableUnboundedDrag() noexcept { unboundedDrag = true; }

    // The description of a drag is the slider's name now; later renames do
    // not change it. The image belongs to the caller and must outlive the
    // slider; null lets the drag show a picture of the slider.
    void setDragAndDrop (bool enabled, const juce::Image* image);
    const juce::String& getDragDescription() const noexcept { return dragDescription; }

    double snapValue (double attemptedValue, DragMode dragMode) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void startedDragging() override;
    void stoppedDragging() override;

private:
    struct SnapRange
    {
        double target;
        bool lowInclusive;
        double low;
        bool highInclusive;
        double high;

        bool contains (float value) const noexcept;
    };

    // A right-button gesture inside a drag-and-drop container: it carries the
    // slider's name and never moves the slider.
    bool isDragAndDropGesture (const juce::MouseEvent&) const;
    void prepareDragEvent (const juce::MouseEvent&);

    double defaultValue = 0.0;
    bool defaultValuePresent = false;
    bool snappingSuspended = false;
    int resetModifiers = 0;
    int snapBypassModifiers = 0;
    int baseDragSensitivity = 250;
    std::vector<SnapRange> snapRanges;
    bool dragAndDropEnabled = false;
    juce::String dragDescription;
    const juce::Image* dragImage = nullptr;
    bool unboundedDrag = false;

    // The current press was taken as a drag-and-drop gesture.
    bool pressIsDragAndDrop = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProSlider)
};
} // namespace kq
