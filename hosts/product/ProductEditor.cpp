/*
 * An editor of the layout's preset-window width and open-drawer height that paints its whole area
 * in the palette's dark grey.
 */
#include "ProductEditor.h"

#include "EditorLayout.h"
#include "ProAudioProcessorImpl.h"

ProductEditor::ProductEditor (ProAudioProcessorImpl& processor)
    : juce::AudioProcessorEditor (processor)
{
    // Opaque is true only because paint fills every pixel.
    setOpaque (true);
    setSize (solavin2::layout::windowWidthWithPresets, solavin2::layout::windowHeightDrawerOpen);
}

ProductEditor::~ProductEditor() = default;

void ProductEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (kq::paletteDarkGrey));
}
