#pragma once

#include "standalone/AudioFilterStreamingDeviceManager.h"
#include "standalone/NativeWindowSize.h"

#include <functional>
#include <memory>

// The standalone program's main window: it makes the processor, plays it
// through an audio device, shows its editor, and keeps the device setup, its
// own position and the effect's state in the settings between runs.
//
// A device that cannot be opened (or none at all) is said in a notice
// between the title bar and the editor, with the way to the audio settings;
// the window grows by the notice, so the whole editor stays in view and in
// reach, and the program keeps running. The window's size follows the
// editor's and nothing else: the window manager is told it cannot resize
// it, and a resize from outside is undone. An error while the window is
// built leaves no device manager and is kept for the application to show
// (getStartupError).
//
// Threads: message thread only; the device manager's player calls the
// processor on the device's thread, and the destructor stops that before it
// asks the processor for its state or deletes it.
class StandaloneFilterWindow : public juce::DocumentWindow,
                               public juce::Button::Listener,
                               private juce::ChangeListener
{
public:
    using FilterFactory = std::function<juce::AudioProcessor*()>;

    static constexpr juce::uint32 backgroundColour = 0xff1f1f1f;

    // settings: the program's settings (outlive the window; may be null).
    // makeFilter: the processor's factory, by default the product's.
    StandaloneFilterWindow (const juce::String& title, juce::PropertySet* settings, FilterFactory makeFilter = {});
    ~StandaloneFilterWindow() override;

    // The audio settings, modal: returns when the dialog is closed.
    virtual void showAudioSettingsDialog (juce::Colour background, int width, int height);
    virtual juce::PropertySet* getGlobalSettings() { return settings; }

    void closeButtonPressed() override;
    void resized() override;
    void moved() override;
    void paintOverChildren (juce::Graphics&) override;
    juce::BorderSize<int> getContentComponentBorder() override;
    void buttonClicked (juce::Button*) override {}

    juce::AudioProcessor* getFilter() const noexcept { return filter.get(); }
    AudioFilterStreamingDeviceManager* getDeviceManager() const noexcept { return deviceManager.get(); }
    juce::TextButton* getOptionsButton() const noexcept { return optionsButton.get(); }

    // Empty unless building the window failed; then there is no device
    // manager and the application quits.
    const juce::String& getStartupError() const noexcept { return startupError; }

    // What the window says about the audio device (empty while one plays).
    juce::String getDeviceMessage() const { return deviceMessage.isVisible() ? deviceMessage.getText() : juce::String(); }

private:
    void build (FilterFactory makeFilter);
    void placeWindow();
    bool isTitleBarOnAScreen() const;
    void storeAudioSetup();
    void deleteFilter();
    void updateDeviceMessage();
    void fitToEditor();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::PropertySet* settings;
    std::unique_ptr<juce::AudioProcessor> filter;
    std::unique_ptr<AudioFilterStreamingDeviceManager> deviceManager;
    std::unique_ptr<juce::TextButton> optionsButton;
    juce::Label deviceMessage;
    juce::String deviceError, startupError;
    bool fittingToEditor = false;
    NativeWindowSize nativeSize { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};

// The product's window: its Options button goes straight to the audio
// settings (500 x 350).
class CustomStandaloneFilterWindow : public StandaloneFilterWindow
{
public:
    static constexpr int settingsDialogWidth = 500;
    static constexpr int settingsDialogHeight = 350;

    using StandaloneFilterWindow::StandaloneFilterWindow;
    ~CustomStandaloneFilterWindow() override = default;

    void buttonClicked (juce::Button*) override;
};
