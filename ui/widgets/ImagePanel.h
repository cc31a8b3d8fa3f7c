#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kq
{
// Draws one drawable scaled into its bounds (centred, keeping proportions,
// unless told otherwise).
//
// setDrawable may be called from any thread: it holds the message thread off
// while it swaps the drawable. Everything else runs on the message thread.
class ImagePanel : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    explicit ImagePanel (const juce::String& componentName = {});
    ~ImagePanel() override;

    void setDrawable (std::unique_ptr<juce::Drawable> drawable,
                      juce::RectanglePlacement placement = juce::RectanglePlacement::centred);

    const juce::Drawable* getDrawable() const noexcept { return drawable.get(); }

    void setOpacity (float newOpacity);

    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Drawable> drawable;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };
    float opacity = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImagePanel)
};
} // namespace kq
