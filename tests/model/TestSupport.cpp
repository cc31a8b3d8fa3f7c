/*
 * Makes one temporary folder per test run, points the user and common data environment variables
 * into it before anything reads them, and registers a gtest environment that starts JUCE's GUI
 * support and on teardown removes lock files and the folder.
 */
#include "tests/model/TestSupport.h"

#include "model/PreferencesManagerBase.h"
#include "model/presets/PresetManager.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace testsupport
{
namespace
{
juce::File makeTemporaryRoot()
{
    char pattern[] = "/tmp/solavin2-model-tests-XXXXXX";
    // mkdtemp replaces the X's in place, hence the writable array; if it fails, a fixed path is
    // used.
    const char* made = mkdtemp (pattern);
    return juce::File (made != nullptr ? juce::String (made) : juce::String ("/tmp/solavin2-model-tests"));
}

const juce::File& root()
{
    // The static local makes the folder and the environment variables be set up once, on the first
    // call from either the startup object or the environment.
    static const juce::File folder = []
    {
        auto made = makeTemporaryRoot();
        setenv ("SOLAVIN2_USER_DATA", made.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        setenv ("SOLAVIN2_COMMON_DATA", made.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
        return made;
    }();

    return folder;
}

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        root();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        // JUCE is shut down before the files are removed.
        gui.reset();

        // JUCE leaves inter-process lock files behind; remove the ones our
        // preferences files made.
        for (auto& preferences : root().findChildFiles (juce::File::findFiles, true, "preferences.xml"))
            for (auto* folder : { "/var/tmp", "/tmp" })
                juce::File (folder).getChildFile (kq::PreferencesManagerBase::lockNameFor (preferences)).deleteFile();

        for (auto& presets : root().findChildFiles (juce::File::findFiles, true, "presets.db"))
            for (auto* folder : { "/var/tmp", "/tmp" })
                juce::File (folder).getChildFile (kq::PresetManager::repairLockNameFor (presets)).deleteFile();

        root().deleteRecursively();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// Moves the data folders before any test (or static object) can look at them.
[[maybe_unused]] const juce::File& movedFoldersAtStartup = root();

// gtest takes ownership of the environment; registering it at static initialisation makes it run
// around every test.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
} // namespace

juce::File temporaryRoot()
{
    return root();
}

juce::File freshFolder (const juce::String& name)
{
    // Any earlier content is deleted, so each caller starts with an empty folder.
    auto folder = root().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

juce::File resourcesFolder()
{
    return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("resources");
}
} // namespace testsupport
