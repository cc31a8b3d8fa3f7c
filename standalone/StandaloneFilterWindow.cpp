/*
 * Builds the main window in a fixed order: the processor from its factory, a device manager
 * playing it, the saved device setup and effect state, then the editor as content, the device
 * notice and the window's place. A null processor or anything thrown during that build becomes the
 * startup error, and what was made is torn down. The window's size is the editor's plus a border
 * that grows by the notice's height while no device plays, and resized puts back any other size.
 * Every move, resize and paint is passed on to the native size hints.
 */
#include "standalone/StandaloneFilterWindow.h"

#include "model/Palette.h"
#include "standalone/StandaloneSettings.h"

// Used as the factory whenever the caller passes an empty one.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Stereo in and out; the rate and block size are what the processor is configured with before any
// device has started.
constexpr int numChannels = 2;
constexpr double defaultSampleRate = 44100.0;
constexpr int defaultBlockSize = 512;

// The Options button's place at the left of the title bar, in the window's own coordinates.
constexpr int optionsButtonX = 8, optionsButtonY = 6, optionsButtonWidth = 60;
constexpr int optionsButtonMargin = 8; // the title bar's height less the button's

// While the notice shows, the content border grows by this height, so the window grows and the
// editor keeps its size.
constexpr int deviceMessageHeight = 56;

// A title bar that shows less than this on a screen cannot be grabbed.
constexpr int minimumVisibleTitleBarWidth = 60;
} // namespace

StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title, juce::PropertySet* settingsToUse,
                                                FilterFactory makeFilter)
    : juce::DocumentWindow (title, juce::Colour (backgroundColour),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      settings (settingsToUse)
{
    // Puts the minimise and close buttons at the right, away from the Options button at the left.
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    optionsButton = std::make_unique<juce::TextButton> ("Options", juce::String());
    optionsButton->setName ("optionsButton");
    // The options button and the no-device notice sit beside the content, not
    // in it; Debug builds of the window hide the plain form to catch content
    // added directly.
    juce::Component::addAndMakeVisible (*optionsButton);
    optionsButton->addListener (this);
    // The dialog opens on press rather than on release.
    optionsButton->setTriggeredOnMouseDown (true);

    deviceMessage.setName ("deviceMessage");
    deviceMessage.setJustificationType (juce::Justification::centred);
    deviceMessage.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    deviceMessage.setColour (juce::Label::textColourId, juce::Colours::white);
    deviceMessage.setColour (juce::Label::outlineColourId, juce::Colour (kq::paletteRed));
    // Added hidden; updateDeviceMessage shows it only while no device plays.
    juce::Component::addChildComponent (deviceMessage);

    // Whatever build throws is caught here and kept as startupError, so the application reports it
    // instead of terminating.
    try
    {
        build (makeFilter ? std::move (makeFilter) : FilterFactory (createPluginFilter));
    }
    catch (const std::exception& e)
    {
        startupError = juce::String::fromUTF8 (e.what());
    }
    catch (...)
    {
        startupError = "An unknown error occurred.";
    }

    if (startupError.isNotEmpty())
    {
        // Nothing half-built is left behind: no device plays, no editor shows.
        deviceManager.reset();
        // With the device manager already gone, deleteFilter only removes the editor and deletes
        // the processor.
        deleteFilter();
    }
}

void StandaloneFilterWindow::build (FilterFactory makeFilter)
{
    // The window owns the processor; a factory that returns null ends the build here, before any
    // device is opened.
    filter.reset (makeFilter());
    if (filter == nullptr)
    {
        startupError = "The effect could not be created.";
        return;
    }

    filter->setPlayConfigDetails (numChannels, numChannels, defaultSampleRate, defaultBlockSize);

    deviceManager = std::make_unique<AudioFilterStreamingDeviceManager>();
    // The player has the processor before the device opens, so the first audio callback already
    // finds it.
    deviceManager->setFilter (filter.get());

    std::unique_ptr<juce::XmlElement> savedSetup;
    if (settings != nullptr)
        savedSetup = settings->getXmlValue (solavin2::standalone::audioSetupKey);

    // A saved setup that fails falls back to the default device; a failure comes back as a
    // message, not an exception, and is kept for the notice while the window goes on without a
    // device.
    deviceError = deviceManager->initialise (numChannels, numChannels, savedSetup.get(), true, {}, nullptr);
    // Every later device change, including one made in the settings dialog, reaches
    // changeListenerCallback and refreshes the notice.
    deviceManager->addChangeListener (this);

    if (settings != nullptr)
    {
        juce::MemoryBlock state;
        // Text that does not decode, or decodes to nothing, leaves the processor at its defaults.
        if (state.fromBase64Encoding (settings->getValue (solavin2::standalone::filterStateKey)) && state.getSize() > 0)
            filter->setStateInformation (state.getData(), (int) state.getSize());
    }

    setContentOwned (filter->createEditorIfNeeded(), true);
    // The notice first, so that a centred window is centred with it.
    updateDeviceMessage();
    // Placed last, because centring uses the width and height the editor and notice have just set.
    placeWindow();
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    // A window whose build failed stores nothing, so a failed start leaves the saved position and
    // state as they were.
    const bool started = startupError.isEmpty();

    if (settings != nullptr && started)
    {
        settings->setValue (solavin2::standalone::windowXKey, getX());
        settings->setValue (solavin2::standalone::windowYKey, getY());
    }

    optionsButton.reset();

    if (deviceManager != nullptr)
    {
        deviceManager->removeChangeListener (this);
        // The device stops calling the processor before its state is taken.
        deviceManager->setFilter (nullptr);
        // Read from the manager, so it must come before the manager is reset.
        if (settings != nullptr)
            storeAudioSetup();
        deviceManager.reset();
    }

    // Taken after the device manager is gone, so getStateInformation never runs while the audio
    // thread is calling the processor.
    if (settings != nullptr && filter != nullptr && started)
    {
        juce::MemoryBlock state;
        filter->getStateInformation (state);
        settings->setValue (solavin2::standalone::filterStateKey, state.toBase64Encoding());
    }

    deleteFilter();
}

void StandaloneFilterWindow::storeAudioSetup()
{
    // When the manager gives no setup, the stored one is left unchanged.
    if (const auto xml = deviceManager->createStateXml())
        settings->setValue (solavin2::standalone::audioSetupKey, xml.get());
}

// Order matters: the player lets go first, then the editor is told and removed, then the processor
// is deleted, so neither the audio thread nor the editor is left holding a deleted processor.
void StandaloneFilterWindow::deleteFilter()
{
    if (deviceManager != nullptr)
        deviceManager->setFilter (nullptr);

    if (filter != nullptr && getContentComponent() != nullptr)
    {
        // Lets the processor drop its record of the editor before clearContentComponent deletes
        // it.
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
            filter->editorBeingDeleted (editor);
        clearContentComponent();
    }

    filter.reset();
}

void StandaloneFilterWindow::placeWindow()
{
    // A missing key reads as centredPosition, so a first run, or a window without settings, is
    // centred.
    const int x = settings != nullptr ? settings->getIntValue (solavin2::standalone::windowXKey, solavin2::standalone::centredPosition)
                                      : solavin2::standalone::centredPosition;
    const int y = settings != nullptr ? settings->getIntValue (solavin2::standalone::windowYKey, solavin2::standalone::centredPosition)
                                      : solavin2::standalone::centredPosition;

    // Either coordinate alone is enough: a stored x of 200 with a y of -100 still centres.
    if (x == solavin2::standalone::centredPosition || y == solavin2::standalone::centredPosition)
    {
        centreWithSize (getWidth(), getHeight());
        return;
    }

    setBoundsConstrained ({ x, y, getWidth(), getHeight() });

    // A position on a monitor that has since gone would leave the window
    // out of reach.
    if (! isTitleBarOnAScreen())
        centreWithSize (getWidth(), getHeight());
}

bool StandaloneFilterWindow::isTitleBarOnAScreen() const
{
    // The title bar strip at the window's top, at least one pixel high so there is always an area
    // to test.
    const juce::Rectangle<int> titleBar (getX(), getY(), getWidth(), juce::jmax (1, getTitleBarHeight()));

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        const auto visible = display.userArea.getIntersection (titleBar);
        // A display counts when it shows at least 60 pixels of the bar's width (or the whole bar
        // if it is narrower) and half its height; for example, a bar 30 high needs 15 rows
        // showing.
        if (visible.getWidth() >= juce::jmin (minimumVisibleTitleBarWidth, titleBar.getWidth())
            && visible.getHeight() >= titleBar.getHeight() / 2)
            return true;
    }
    return false;
}

void StandaloneFilterWindow::updateDeviceMessage()
{
    // Playing means an open device, not merely an existing device manager.
    const bool playing = deviceManager != nullptr && deviceManager->getCurrentAudioDevice() != nullptr;

    if (playing)
    {
        // Once a device plays the old error is dropped, so a later loss of the device shows the
        // generic reason rather than a stale one.
        deviceError.clear();
    }
    else
    {
        const auto reason = deviceError.isNotEmpty() ? deviceError : juce::String ("No audio device is available.");
        deviceMessage.setText ("No audio device is playing: " + reason
                                   + "\nClick \"Options\" in the title bar to choose an audio device.",
                               juce::dontSendNotification);
    }

    // The visibility change alters getContentComponentBorder, so fitToEditor grows or shrinks the
    // window by the notice's height.
    deviceMessage.setVisible (! playing);
    fitToEditor();
}

void StandaloneFilterWindow::fitToEditor()
{
    auto* editor = getContentComponent();
    if (editor == nullptr)
        return;

    const auto border = getContentComponentBorder();
    const juce::Rectangle<int> size (editor->getWidth() + border.getLeftAndRight(), editor->getHeight() + border.getTopAndBottom());
    // Raised while the size is set, so resized takes the new size as the editor's own; for
    // example, a 600 x 400 editor gets 56 more rows while the notice shows.
    const juce::ScopedValueSetter<bool> fitting (fittingToEditor, true);
    // When the size already matches, setSize would not lay anything out, so resized is called
    // directly to place the notice and the content under the changed border.
    if (getLocalBounds() != size)
        setSize (size.getWidth(), size.getHeight());
    else
        resized();
}

void StandaloneFilterWindow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateDeviceMessage();
}

void StandaloneFilterWindow::closeButtonPressed()
{
    // Quitting goes through the application's shutdown, which destroys this window and saves the
    // settings.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

juce::BorderSize<int> StandaloneFilterWindow::getContentComponentBorder()
{
    auto border = juce::DocumentWindow::getContentComponentBorder();
    // DocumentWindow lays out the content inside this border, so the notice's height sits above
    // the editor while it shows.
    if (deviceMessage.isVisible())
        border.setTop (border.getTop() + deviceMessageHeight);
    return border;
}

void StandaloneFilterWindow::resized()
{
    // Only the editor sets the window's size (its drawer and browser, through
    // childBoundsChanged, and the notice, through fitToEditor): a size that
    // comes from outside, from a window manager that ignores the hints or
    // another program, is put back before anything is laid out for it.
    if (auto* editor = getContentComponent(); editor != nullptr && ! fittingToEditor)
    {
        const auto border = getContentComponentBorder();
        if (getWidth() != editor->getWidth() + border.getLeftAndRight()
            || getHeight() != editor->getHeight() + border.getTopAndBottom())
        {
            // The editor's size wins: the window goes back to it, and layout for the outside size
            // is skipped; fitToEditor comes back here with fittingToEditor set.
            fitToEditor();
            return;
        }
    }

    juce::DocumentWindow::resized();

    if (optionsButton != nullptr)
        optionsButton->setBounds (optionsButtonX, optionsButtonY, optionsButtonWidth,
                                  juce::jmax (0, getTitleBarHeight() - optionsButtonMargin));

    // The plain frame, without the notice's height, so the notice sits just below the title bar
    // and above the editor.
    const auto frame = juce::DocumentWindow::getContentComponentBorder();
    deviceMessage.setBounds (frame.getLeft(), frame.getTop(), getWidth() - frame.getLeftAndRight(), deviceMessageHeight);

    // JUCE rewrites the hints after a resize, so the fixed size is written again here.
    nativeSize.windowPlaced();
}

void StandaloneFilterWindow::moved()
{
    juce::DocumentWindow::moved();
    // The same holds for a move.
    nativeSize.windowPlaced();
}

void StandaloneFilterWindow::paintOverChildren (juce::Graphics&)
{
    // JUCE may rewrite the hints when it remakes the backing image at a paint; NativeWindowSize
    // decides when to act.
    nativeSize.windowPainted();
}

void StandaloneFilterWindow::showAudioSettingsDialog (juce::Colour background, int width, int height)
{
    // A window whose build failed has no device to set up.
    if (deviceManager == nullptr)
        return;

    // Inputs 1..2, exactly 2 outputs, channels singly, MIDI inputs, no MIDI
    // output, the advanced options shown.
    // The selector sets its own height to fit its rows; the dialog keeps
    // the size asked for.
    struct SettingsPanel : juce::Component
    {
        explicit SettingsPanel (juce::AudioDeviceManager& devices)
            : selector (devices, 1, numChannels, numChannels, numChannels, true, false, false, false)
        {
            addAndMakeVisible (selector);
        }
        void resized() override { selector.setBounds (getLocalBounds()); }
        juce::AudioDeviceSelectorComponent selector;
    };
    auto panel = std::make_unique<SettingsPanel> (*deviceManager);
    panel->setSize (width, height);

    juce::DialogWindow::LaunchOptions options;
    // Ownership passes to the dialog, which deletes the panel when it closes.
    options.content.setOwned (panel.release());
    options.dialogTitle = "Audio Settings";
    options.dialogBackgroundColour = background;
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    // Blocks in a nested message loop until the dialog is closed.
    options.runModal();

    // A change made in the dialog is kept even if the program never closes
    // normally.
    if (settings != nullptr && deviceManager != nullptr)
        storeAudioSetup();
}

void CustomStandaloneFilterWindow::buttonClicked (juce::Button* button)
{
    // Only the Options button opens the dialog; other buttons this window listens to are ignored.
    if (button == getOptionsButton())
        showAudioSettingsDialog (juce::Colour (backgroundColour), settingsDialogWidth, settingsDialogHeight);
}
