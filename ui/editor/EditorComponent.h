#pragma once

#include "model/Core.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class CoreEditor;
class PresetManagerComponent;

namespace kq
{
class PresetManagerComponentBase;
}

// The plug-in's editor window content, the one object that the processor's
// createEditor returns and that hosts, the standalone program and the
// bridge show: the preset browser's column on the left (223 pixels, shown
// or not), the core editor (667 pixels wide), the about box over both when
// shown, and the wooden frame around them. Its size follows two switches
// that new editors take over from the preferences: the browser shown (890
// wide, else 667) and the drawer open (742 high, else 509).
//
// When it is built it makes "/interface" the process's default
// look-and-feel, gives an empty user database every factory bank, and once
// its window is up tells the user which preset database could not be opened
// (and, once, what went wrong with the data folders as the shared resources
// were built).
//
// Message thread only.
class EditorComponent : public juce::AudioProcessorEditor,
                        private juce::Button::Listener,
                        private juce::AsyncUpdater
{
public:
    EditorComponent (juce::AudioProcessor& processor, Core& core);
    ~EditorComponent() override;

    bool isDrawerOpen() const noexcept { return drawerOpen; }
    bool arePresetsVisible() const noexcept { return presetsVisible; }
    bool isAboutVisible() const;

    // Each stores the switch in the preferences for the next editor and
    // resizes the window.
    void setDrawerOpen (bool open);
    void setPresetsVisible (bool visible);
    void setAboutVisible (bool visible);

    CoreEditor& getCoreEditor() const noexcept { return *coreEditor; }
    // Null without a user database.
    PresetManagerComponent* getPresetBrowser() const noexcept { return browser.get(); }

    // The version line of the about box, "\nVersion: 2.1.8 (64-bit)": the
    // build's word size picks the text.
    static juce::String versionLine();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class AboutBox;

    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;
    static void setBrowserLook (kq::PresetManagerComponentBase& presetBrowser);
    void updateSize();
    int frameLeft() const noexcept;

    Core& core;
    bool drawerOpen = true, presetsVisible = true;

    // Deleted in reverse: the tab button, the about box (its children
    // first), the core editor, then the browser it points at.
    std::unique_ptr<PresetManagerComponent> browser;
    std::unique_ptr<CoreEditor> coreEditor;
    std::unique_ptr<AboutBox> aboutBox;
    juce::TextButton presetsTabButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorComponent)
};
