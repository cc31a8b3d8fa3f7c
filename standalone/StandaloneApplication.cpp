// The standalone program: the application object and its entry point.

#include "standalone/StandaloneFilterWindow.h"
#include "standalone/StandaloneSettings.h"

#include <iostream>

// The application owns its settings (JUCE 7 has no settings singleton) and
// destroys them after the window, whose destructor stores into them; their
// destruction writes the file.
class CustomStandaloneFilterApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return solavin2::standalone::applicationName; }
    const juce::String getApplicationVersion() override { return "2.1.8"; }

    // One running program per user: our lock lives in the user's data
    // folder (JUCE's own is one per machine and outside it).
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Without a display JUCE has no screen to place a window on (and
        // would crash doing so): say so and end with an error.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
            std::cerr << "SOLAVIN 2 cannot start: no display is available ("
                      << (display.isEmpty() ? juce::String ("DISPLAY is not set")
                                            : "the display \"" + display + "\" cannot be reached")
                      << ")." << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        instanceLock = std::make_unique<solavin2::standalone::SingleInstanceLock>();
        if (instanceLock->isAnotherInstanceRunning())
        {
            std::cerr << "SOLAVIN 2 is already running." << std::endl;
            quit();
            return;
        }

        properties = std::make_unique<solavin2::standalone::SettingsFile>();
        if (const auto& problem = properties->getLoadProblem(); problem.isNotEmpty())
            std::cerr << problem << std::endl;

        mainWindow = std::make_unique<CustomStandaloneFilterWindow> (getApplicationName(), properties.get());

        if (const auto error = mainWindow->getStartupError(); error.isNotEmpty())
        {
            mainWindow.reset();
            std::cerr << "SOLAVIN 2 could not start: " << error << std::endl;
            setApplicationReturnValue (1);
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "SOLAVIN 2 could not start",
                                                    error, {}, nullptr,
                                                    juce::ModalCallbackFunction::create ([] (int) { quit(); }));
            return;
        }

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow.reset();
        if (properties != nullptr)
            properties->saveIfNeeded();
        properties.reset();
        instanceLock.reset();
    }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    std::unique_ptr<solavin2::standalone::SingleInstanceLock> instanceLock;
    std::unique_ptr<solavin2::standalone::SettingsFile> properties;
    std::unique_ptr<CustomStandaloneFilterWindow> mainWindow;
};

START_JUCE_APPLICATION (CustomStandaloneFilterApplication)
