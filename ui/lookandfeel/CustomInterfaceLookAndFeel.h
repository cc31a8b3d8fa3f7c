#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The product's look for the editor as a whole: dark, flat text buttons with
// rounded corners, tick boxes with a round dot, combo boxes, scroll bars,
// popup menus, tooltips with a bold title, alert boxes, window frames and
// title-bar buttons, level meters. Everything it does not draw is JUCE's.
//
// Colours come from the colour ids of the control being drawn (set on this
// look-and-feel by its owner); disabled controls are drawn at 30 % alpha.
class CustomInterfaceLookAndFeel : public juce::LookAndFeel_V2
{
public:
    CustomInterfaceLookAndFeel();
    ~CustomInterfaceLookAndFeel() override;

    // Null goes back to JUCE's font for that kind of control.
    void setTextButtonFont (const juce::Font* font);
    void setToggleButtonFont (const juce::Font* font);
    void setMenuFont (const juce::Font* font);

    // The tooltip text as drawn: a title between two leading asterisks in
    // bold on a line of its own, then the rest (trimmed) in plain text; a text
    // without such a title is plain throughout.
    static juce::AttributedString makeTooltipText (const juce::String& tip, juce::Colour colour);
    static juce::TextLayout layoutTooltip (const juce::String& tip, juce::Colour colour);
    static constexpr float tooltipFontHeight = 13.0f;
    static constexpr float tooltipMaxWidth = 300.0f;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                              bool isScrollbarVertical, bool shouldDrawButtonAsHighlighted,
                              bool shouldDrawButtonAsDown) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                        juce::ResizableWindow&) override;
    void drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                    juce::ResizableWindow&) override {}
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    // The one-pixel frame of popup menus, window backgrounds and alert boxes:
    // black on the right and bottom, dark grey on the left and top.
    static void drawFrameLines (juce::Graphics&, int width, int height);

private:
    std::optional<juce::Font> textButtonFont, toggleButtonFont, menuFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomInterfaceLookAndFeel)
};
