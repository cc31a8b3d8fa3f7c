/*
 * Gives the generic preset browser this product's look and answers its policy questions from the
 * user's preferences. The constructor adds two heading labels and styles the children that the
 * base class created, finding each of them by name. resized places every child by name in a fixed
 * layout in which the split between the bank list and the preset list moves with the height.
 * colourChanged passes the editor's colours on to the labels. Without a preferences object, the
 * hooks confirm both questions, remember no folder and leave the master section alone on load.
 */
#include "ui/browser/PresetManagerComponent.h"

#include "model/PreferencesManager.h"

namespace
{
const juce::Colour nameRed (255, 51, 51);
} // namespace

PresetManagerComponent::PresetManagerComponent (const juce::String& name, kq::PresetManager& userDatabase,
                                                kq::PresetManager* factoryDatabase, kq::ProAudioProcessor& processor,
                                                PreferencesManager* preferencesToUse)
    : kq::PresetManagerComponentBase (name, userDatabase, factoryDatabase, processor),
      preferences (preferencesToUse)
{
    // Children are looked up by name later, so these names must match those used in the loops
    // below and in resized.
    addComponent ({}, new juce::Label ("banksLabel", "BANKS"));
    addComponent ({}, new juce::Label ("presetsLabel", "PRESETS"));

    auto* loaded = getComponent<juce::Label> ("loadedPresetLabel");
    loaded->setColour (juce::Label::textColourId, nameRed);
    loaded->setJustificationType (juce::Justification::centredLeft);
    loaded->setFont (juce::Font (18.0f, juce::Font::bold));
    loaded->setBorderSize ({});
    // The dirty indicator uses the same red as the loaded preset's name.
    setColour (kq::PresetDirtyIndicator::colourId, nameRed);

    for (auto* labelName : { "banksLabel", "presetsLabel" })
    {
        auto* label = getComponent<juce::Label> (labelName);
        label->setFont (juce::Font (12.0f, juce::Font::bold));
        label->setBorderSize ({});
    }
    getComponent<juce::Label> ("libraryStatusLabel")->setFont (juce::Font (13.0f));

    struct ButtonLook
    {
        const char* name;
        const char* text;
        int edges;
    };
    using juce::Button;
    // Connected edges make the buttons look joined: "+" and "-" form one pair, and Load, Save and
    // X form one strip.
    const ButtonLook looks[] {
        { "addBankButton", "+", Button::ConnectedOnRight },
        { "removeBankButton", "-", Button::ConnectedOnLeft },
        { "loadPresetButton", "Load", Button::ConnectedOnRight },
        { "savePresetButton", "Save", Button::ConnectedOnLeft | Button::ConnectedOnRight },
        { "clearPresetButton", "X", Button::ConnectedOnLeft },
    };
    for (const auto& look : looks)
    {
        auto* button = getComponent<juce::Button> (look.name);
        button->setButtonText (look.text);
        button->setConnectedEdges (look.edges);
    }
}

void PresetManagerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // j is the vertical split between the two lists. For h = 385: (8085 - 735) / 50 = 147, plus 35
    // gives 182. The bank list then spans y 51 with height 100, the preset list starts at y 200
    // with height 150, and the buttons sit at y 354.
    const int j = (21 * h - 735) / 50 + 35;
    auto place = [this] (const char* name, int x, int y, int width, int height)
    {
        // A name with no matching child is skipped without any error.
        if (auto* child = getComponent (name))
            child->setBounds (x, y, width, height);
    };
    place ("presetDirtyIndicator", 200, 12, 10, 10);
    place ("loadedPresetLabel", 12, 4, w - 24, 24);
    place ("banksLabel", 7, 35, 208, 12);
    place ("bankListBox", 7, 51, 208, j - 82);
    // The status label covers exactly the bank list's rectangle, so it replaces that list visually
    // while the library is held.
    place ("libraryStatusLabel", 7, 51, 208, j - 82);
    place ("addBankButton", 162, j - 27, 27, 25);
    place ("removeBankButton", 188, j - 27, 27, 25);
    place ("presetsLabel", 7, j + 2, 208, 12);
    place ("presetListBox", 7, j + 18, 208, h - j - 53);
    place ("loadPresetButton", 7, h - 31, 91, 25);
    place ("savePresetButton", 97, h - 31, 93, 25);
    place ("clearPresetButton", 189, h - 31, 26, 25);
    // The lists are then shrunk to a whole number of rows, so their final heights can be smaller
    // than the heights set above.
    fitListsToWholeRows();
}

void PresetManagerComponent::colourChanged()
{
    kq::PresetManagerComponentBase::colourChanged();
    // JUCE stores a component's colours as properties named "jcclr_" followed by the hex colour
    // id. The base class copies them to the lists and the buttons; this loop adds the labels.
    for (const auto& property : getProperties())
    {
        const auto key = property.name.toString();
        if (! key.startsWith ("jcclr_"))
            continue;
        // substring (6) drops the "jcclr_" prefix, leaving only the hex id.
        const int id = key.substring (6).getHexValue32();
        for (auto* labelName : { "banksLabel", "presetsLabel", "libraryStatusLabel" })
            if (auto* label = getComponent (labelName))
                label->setColour (id, findColour (id));
    }
}

bool PresetManagerComponent::shouldConfirmLosingChanges()
{
    // Without preferences, both confirmations default to asking.
    return preferences == nullptr || preferences->getConfirmLosingChanges();
}

bool PresetManagerComponent::shouldConfirmOverwritingPreset()
{
    return preferences == nullptr || preferences->getConfirmOverwritingPreset();
}

juce::File PresetManagerComponent::getLastDialogDirectory()
{
    // A default File means no remembered folder, so the dialog opens at its default place.
    return preferences != nullptr ? preferences->getLastDialogDirectory() : juce::File();
}

void PresetManagerComponent::setLastDialogDirectory (const juce::File& folder)
{
    if (preferences != nullptr)
        preferences->setLastDialogDirectory (folder);
}

bool PresetManagerComponent::shouldLoadMasterWithPreset()
{
    // Without preferences, the master section is not loaded with a preset.
    return preferences != nullptr && preferences->getLoadMasterParametersWithPreset();
}
