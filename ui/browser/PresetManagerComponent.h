#pragma once

#include "ui/browser/PresetManagerComponentBase.h"

class PreferencesManager;

// The product's preset browser: its labels and layout, and the questions,
// the dialogs' folder and the master section on load as the preferences
// (when there are any) say.
//
// Message thread only.
class PresetManagerComponent : public kq::PresetManagerComponentBase
{
public:
    PresetManagerComponent (const juce::String& name, kq::PresetManager& userDatabase, kq::PresetManager* factoryDatabase,
                            kq::ProAudioProcessor& processor, PreferencesManager* preferences);

    void resized() override;
    void colourChanged() override;

protected:
    bool shouldConfirmLosingChanges() override;
    bool shouldConfirmOverwritingPreset() override;
    juce::File getLastDialogDirectory() override;
    void setLastDialogDirectory (const juce::File& folder) override;
    bool shouldLoadMasterWithPreset() override;

private:
    PreferencesManager* const preferences;
};
