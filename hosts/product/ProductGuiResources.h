#pragma once

#include "model/SharedRes.h"
#include "platform/WindowEventPump.h"

#include <memory>

// The product's GUI half of the shared resources: the arrows of the
// parameter cells' step buttons, the look-and-feels, and the tooltip window.
// SharedRes makes one per instance through the maker that install() hands it.
// Message thread only.
class ProductGuiResources : public SharedGuiResources
{
public:
    // Installs the maker with SharedRes for every instance built from now
    // on. Every processor calls it before its Core is built, so the first
    // instance of any host already has the GUI half. Returns true.
    static bool install() noexcept;

    void addDrawables (kq::StuffRepository& repository) override;
    void addLookAndFeels (kq::StuffRepository& repository) override;
    void setTooltipsEnabled (bool enabled) override;
    bool areTooltipsEnabled() const override { return tooltipsEnabled; }
    void editorShown() override;

private:
    void updateTooltipWindow();

    bool tooltipsEnabled = false;
    bool anEditorWasShown = false;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    // The tooltip window's pointer polling strands window events in Xlib's
    // queue; the pump hands them on while it lives.
    std::unique_ptr<WindowEventPump> eventPump;
};
