#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kq
{
// Shows one of a fixed number of pictures (frames), each at its own position
// and opacity: the editor's hardware with the drawer closed or open, the
// preferences panel's background.
//
// Message thread only.
class SpriteComponent : public juce::Component,
                        public juce::SettableTooltipClient
{
public:
    SpriteComponent (const juce::String& componentName, int frameCount);
    ~SpriteComponent() override;

    // Shows the image in a frame at a position (the top-left corner of the
    // picture) and opacity. The sprite draws from its own drawable of the
    // image; the image itself stays the caller's. A null image empties the
    // frame. An index outside the frames is ignored.
    void setFrame (int index, const juce::Image* image, juce::Point<float> position, float opacity);

    void setCurrentFrame (int index);
    int getCurrentFrame() const noexcept { return currentFrame; }
    int getNumFrames() const noexcept { return (int) frames.size(); }

    void paint (juce::Graphics&) override;

private:
    struct Frame
    {
        std::unique_ptr<juce::Drawable> drawable;
        juce::Point<float> position;
        float opacity = 1.0f;
    };

    std::vector<Frame> frames;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteComponent)
};
} // namespace kq
