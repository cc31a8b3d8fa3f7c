#include "hosts/product/ProductGuiResources.h"

#include "model/Palette.h"
#include "ui/lookandfeel/ProductLookAndFeels.h"

bool ProductGuiResources::install() noexcept
{
    SharedRes::setGuiMaker ([]() -> std::unique_ptr<SharedGuiResources> { return std::make_unique<ProductGuiResources>(); });
    return true;
}

void ProductGuiResources::addDrawables (kq::StuffRepository& repository)
{
    // The step buttons' arrows: closed triangles in the accent colour with an
    // invisible outline.
    auto makeArrow = [] (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
    {
        juce::Path triangle;
        triangle.addTriangle (a, b, c);

        auto arrow = std::make_unique<juce::DrawablePath>();
        arrow->setPath (triangle);
        arrow->setFill (juce::Colour (kq::paletteRed));
        arrow->setStrokeFill (juce::Colours::transparentBlack);
        return arrow;
    };

    repository.addDrawable ("/param-dec-arrow", makeArrow ({ 5.0f, 0.0f }, { 5.0f, 9.0f }, { 0.0f, 4.5f }));
    repository.addDrawable ("/param-inc-arrow", makeArrow ({ 0.0f, 0.0f }, { 0.0f, 9.0f }, { 5.0f, 4.5f }));
}

void ProductGuiResources::addLookAndFeels (kq::StuffRepository& repository)
{
    // Building them touches no window: JUCE's desktop is made only when an
    // editor makes "/interface" the default.
    addProductLookAndFeels (repository);
}

void ProductGuiResources::setTooltipsEnabled (bool enabled)
{
    tooltipsEnabled = enabled;
    updateTooltipWindow();
}

void ProductGuiResources::editorShown()
{
    anEditorWasShown = true;
    updateTooltipWindow();
}

void ProductGuiResources::updateTooltipWindow()
{
    // The window sets up JUCE's desktop and with it the window system (the
    // first instance of a process paid most of its time for it): only once
    // there is an editor whose tips it shows.
    const bool wanted = tooltipsEnabled && anEditorWasShown;
    if (wanted == (tooltipWindow != nullptr))
        return;

    if (wanted)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 0);
        eventPump = std::make_unique<WindowEventPump>();
    }
    else
    {
        tooltipWindow.reset();
        eventPump.reset();
    }
}
