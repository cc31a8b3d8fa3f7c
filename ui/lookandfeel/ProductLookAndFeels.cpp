/*
 * Builds every product look-and-feel from pictures and fonts found in the repository by name, and
 * hands each to the repository under its name. Colours come from static tables applied with
 * setColours in table order. Button pictures come from name stems joined to "-normal", "-over",
 * "-down", "-off" or "-on". One font from productFont is shared by the interface and tab
 * look-and-feels. productLookAndFeelNames lists the same names in the same order as
 * addProductLookAndFeels registers them, with one smart slider for each fader below
 * smartFaderCount.
 */
#include "ui/lookandfeel/ProductLookAndFeels.h"

#include "ui/lookandfeel/CustomInterfaceLookAndFeel.h"
#include "ui/widgets/EditorLayout.h"
#include "ui/lookandfeel/FilmStripLookAndFeel.h"
#include "ui/lookandfeel/ParameterKnobLookAndFeel.h"
#include "ui/lookandfeel/TabButtonLookAndFeel.h"
#include "ui/widgets/TextComponent.h"
#include "ui/lookandfeel/ThumbSliderLookAndFeel.h"

namespace
{
using solavin2::layout::colourAccent;
using solavin2::layout::colourDark;
using solavin2::layout::colourGrey;
constexpr juce::uint32 black = 0xFF000000u, transparent = 0x00000000u, halfGrey = 0x7F999999u, tooltipGrey = 0xFFD6D6D6u;

// One colour to set: a JUCE colour id and an ARGB value.
struct ColourSetting
{
    int id;
    juce::uint32 argb;
};

// "/interface", by JUCE's colour ids, in the order they are set.
const ColourSetting interfaceColours[] {
    { juce::AlertWindow::backgroundColourId, colourDark },
    { juce::AlertWindow::textColourId, colourGrey },
    { juce::AlertWindow::outlineColourId, transparent },
    { juce::ComboBox::textColourId, colourAccent },
    { juce::ComboBox::arrowColourId, colourAccent },
    { juce::PopupMenu::textColourId, colourAccent },
    { juce::PopupMenu::highlightedTextColourId, colourDark },
    { juce::PopupMenu::highlightedBackgroundColourId, colourAccent },
    { juce::PopupMenu::backgroundColourId, colourDark },
    { juce::TextButton::textColourOffId, colourGrey },
    { juce::TextButton::textColourOnId, colourAccent },
    { juce::Label::textColourId, colourGrey },
    { juce::ScrollBar::backgroundColourId, transparent },
    { juce::ScrollBar::trackColourId, transparent },
    { juce::ScrollBar::thumbColourId, halfGrey },
    { kq::TextComponent::textColourId, colourGrey },
    { juce::ProgressBar::backgroundColourId, black },
    { juce::ProgressBar::foregroundColourId, colourAccent },
    { juce::TooltipWindow::backgroundColourId, tooltipGrey },
    { juce::TooltipWindow::outlineColourId, colourDark },
    { juce::TooltipWindow::textColourId, colourDark },
    { juce::TextEditor::backgroundColourId, black },
    { juce::TextEditor::textColourId, colourGrey },
    { juce::CaretComponent::caretColourId, colourGrey },
    { juce::TextEditor::highlightColourId, colourAccent },
    { juce::TextEditor::highlightedTextColourId, black },
    { juce::TextEditor::outlineColourId, halfGrey },
    { juce::TextEditor::focusedOutlineColourId, colourAccent },
    { juce::ListBox::backgroundColourId, black },
    { juce::ListBox::outlineColourId, halfGrey },
    { juce::ListBox::textColourId, colourGrey },
};

// Tab colours: accent text on a transparent fill when off, dark text on an accent fill when on.
const ColourSetting tabButtonColours[] {
    { juce::TextButton::textColourOffId, colourAccent },
    { juce::TextButton::textColourOnId, colourDark },
    { juce::TextButton::buttonOnColourId, colourAccent },
    { juce::TextButton::buttonColourId, transparent },
};

// "/tab-enable-button" and "/parameter-knob".
const ColourSetting lampColours[] {
    { juce::TextButton::buttonOnColourId, colourAccent },
    { juce::TextButton::buttonColourId, colourDark },
};

// The array is taken by reference so its length n is known; a later entry for the same id
// overrides an earlier one.
template <size_t n>
void setColours (juce::LookAndFeel& lookAndFeel, const ColourSetting (&colours)[n])
{
    for (const auto& setting : colours)
        lookAndFeel.setColour (setting.id, juce::Colour (setting.argb));
}

// Opacity of a thumb picture while its slider is disabled.
constexpr float thumbOpacityWhenDisabled = 0.2f;
using solavin2::layout::smartFaderCount;

// Frames 0 to 2 and 4 to 6 of a two-state button with mouse-over and pressed pictures.
std::unique_ptr<kq::FilmStripButtonLookAndFeel> makeToggleButton (const kq::StuffRepository& repository,
                                                                  const juce::String& offStem, const juce::String& onStem)
{
    using Base = kq::FilmStripBaseLookAndFeel;
    auto lookAndFeel = std::make_unique<kq::FilmStripButtonLookAndFeel>();
    // Each state's frame index is paired with the suffix of its picture name.
    const std::pair<int, const char*> frames[] { { Base::normalFrame, "normal" }, { Base::overFrame, "over" }, { Base::downFrame, "down" } };
    for (const auto& [index, suffix] : frames)
    {
        // Off pictures go in the plain frames and on pictures toggledFrames further on:
        // "drawer-open-over" becomes frame overFrame and "drawer-close-over" frame toggledFrames +
        // overFrame.
        lookAndFeel->setFrame (index, {}, repository.getImage (offStem + "-" + suffix));
        lookAndFeel->setFrame (Base::toggledFrames + index, {}, repository.getImage (onStem + "-" + suffix));
    }
    return lookAndFeel;
}

// Frames 0 and 4 only: the picture follows the toggle state alone.
std::unique_ptr<kq::FilmStripButtonLookAndFeel> makeSyncButton (const kq::StuffRepository& repository, const juce::String& stem)
{
    auto lookAndFeel = std::make_unique<kq::FilmStripButtonLookAndFeel>();
    // Only two frames are set, from "<stem>-off" and "<stem>-on".
    lookAndFeel->setFrame (kq::FilmStripBaseLookAndFeel::normalFrame, {}, repository.getImage (stem + "-off"));
    lookAndFeel->setFrame (kq::FilmStripBaseLookAndFeel::toggledFrames, {}, repository.getImage (stem + "-on"));
    return lookAndFeel;
}

std::unique_ptr<juce::LookAndFeel> makeThumbSlider (const kq::StuffRepository& repository, const juce::String& image)
{
    // Radius -1 asks ThumbSliderLookAndFeel to work the radius out from the picture.
    return std::make_unique<kq::ThumbSliderLookAndFeel> (repository.getImage (image), -1, thumbOpacityWhenDisabled);
}
} // namespace

juce::String solavin2::lookAndFeelNames::sliderSmart (int fader)
{
    // Fader 3 gives "/slider-smart3".
    return "/slider-smart" + juce::String (fader);
}

juce::StringArray productLookAndFeelNames()
{
    using namespace solavin2::lookAndFeelNames;
    juce::StringArray names { sliderBig, sliderBalance };
    // Built in the same order as the registrations in addProductLookAndFeels.
    for (int i = 0; i < smartFaderCount; ++i)
        names.add (sliderSmart (i));
    names.addArray ({ drawerButton, presetTabButton, interface, tabButton, tabEnableButton, parameterKnob,
                      parameterKnobSyncButton, smartSyncButton, transparentKnob });
    return names;
}

juce::Font productFont (const kq::StuffRepository& repository)
{
    constexpr float height = 14.0f;
    // A typeface from the repository is used when present; otherwise JUCE's default bold face at
    // the same height.
    if (auto typeface = repository.getFont ("Myriad Web Pro Bold"))
        return juce::Font (typeface).withHeight (height);
    return juce::Font (height, juce::Font::bold);
}

void addProductLookAndFeels (kq::StuffRepository& repository)
{
    using namespace solavin2::lookAndFeelNames;
    // One font, built once and passed by address to the interface and tab look-and-feels.
    const auto font = productFont (repository);

    repository.addLookAndFeel (sliderBig, makeThumbSlider (repository, "slider-big-knob"));
    repository.addLookAndFeel (sliderBalance, makeThumbSlider (repository, "slider-balance-knob"));
    // Fader i uses the picture "slider-smart<i>-knob" and the name sliderSmart (i).
    for (int i = 0; i < smartFaderCount; ++i)
        repository.addLookAndFeel (sliderSmart (i), makeThumbSlider (repository, "slider-smart" + juce::String (i) + "-knob"));

    // Untoggled frames use the "drawer-open" pictures and toggled frames the "drawer-close" ones.
    repository.addLookAndFeel (drawerButton, makeToggleButton (repository, "drawer-open", "drawer-close"));
    repository.addLookAndFeel (presetTabButton, makeToggleButton (repository, "preset-open", "preset-close"));

    auto custom = std::make_unique<CustomInterfaceLookAndFeel>();
    custom->setMenuFont (&font);
    custom->setTextButtonFont (&font);
    custom->setToggleButtonFont (&font);
    // Colours are set while the look-and-feel is still reachable through custom, before ownership
    // moves to the repository.
    setColours (*custom, interfaceColours);
    repository.addLookAndFeel (interface, std::move (custom));

    auto tab = std::make_unique<TabButtonLookAndFeel>();
    tab->setFont (&font);
    setColours (*tab, tabButtonColours);
    repository.addLookAndFeel (tabButton, std::move (tab));

    auto tabEnable = std::make_unique<TabEnableButtonLookAndFeel>();
    setColours (*tabEnable, lampColours);
    repository.addLookAndFeel (tabEnableButton, std::move (tabEnable));

    // The dot stays null when its picture is missing, and the knob then draws its base alone.
    std::unique_ptr<juce::Drawable> dot;
    if (auto* dotImage = repository.getImage ("parameter-knob-dot"))
    {
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (*dotImage);
        dot = std::move (drawable);
    }
    // The dot moves into the knob, which owns it from then on; the base picture is passed by
    // pointer and stays with the repository.
    auto knob = std::make_unique<ParameterKnobLookAndFeel> (std::move (dot), repository.getImage ("parameter-knob-base"));
    // Same lamp colours as the tab enable button.
    setColours (*knob, lampColours);
    repository.addLookAndFeel (parameterKnob, std::move (knob));

    repository.addLookAndFeel (parameterKnobSyncButton, makeSyncButton (repository, "parameter-knob-sync"));
    repository.addLookAndFeel (smartSyncButton, makeSyncButton (repository, "smart-sync"));
    // Draws no knob at all, yet the slider using it still takes the mouse.
    repository.addLookAndFeel (transparentKnob, std::make_unique<TransparentKnobLookAndFeel>());
}
