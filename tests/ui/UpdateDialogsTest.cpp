#include "model/Core.h"
#include "tests/support/LoopbackHttpServer.h"
#include "model/SharedRes.h"
#include "ui/editor/UpdateDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The editor's way into the update check: once per process, with the time
// of the next check taken from and stored in the preferences, and the
// service's address a preference too. (The check's windows are worked in
// UpdateDialogPointerTest.)
namespace
{
// Moves the data folders into a fresh folder for one test and back.
struct MovedDataFolders
{
    MovedDataFolders()
    {
        root.deleteRecursively();
        for (auto* name : { "SOLAVIN2_USER_DATA", "SOLAVIN2_COMMON_DATA", "SOLAVIN2_UPDATE_URL" })
            saved.set (name, juce::SystemStats::getEnvironmentVariable (name, {}));
        setenv ("SOLAVIN2_USER_DATA", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        setenv ("SOLAVIN2_COMMON_DATA", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
        unsetenv ("SOLAVIN2_UPDATE_URL");
    }

    ~MovedDataFolders()
    {
        for (auto& name : saved.getAllKeys())
        {
            if (saved[name].isEmpty())
                unsetenv (name.toRawUTF8());
            else
                setenv (name.toRawUTF8(), saved[name].toRawUTF8(), 1);
        }

        root.deleteRecursively();
    }

    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("solavin2-update-check-test");
    juce::StringPairArray saved;
};

TEST (UpdateDialogs, TheFirstEditorOfAProcessChecksWithTheServiceItsPreferencesName)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MovedDataFolders folders;
    setenv ("no_proxy", "127.0.0.1,localhost", 1);

    testsupport::LoopbackHttpServer server ([] (const testsupport::LoopbackHttpServer::Request&)
    {
        return testsupport::LoopbackHttpServer::Response { 200, R"~(<r c="1" u="https://example.com/dl"/>)~" };
    });

    // A preferences file that names the service and a check long due.
    const auto preferencesFile = SharedRes::findUserDataFolder().getChildFile ("preferences.xml");
    preferencesFile.getParentDirectory().createDirectory();
    preferencesFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                     "  <VALUE name=\"updateServiceAddress\" val=\"" + server.address ("/kq_rpc.php") + "\"/>\n"
                                     "  <VALUE name=\"nextVersionCheckTime2.1.8\" val=\"1000\"/>\n</PROPERTIES>\n");

    auto core = std::make_unique<Core>();
    auto* preferences = SharedRes::findPreferencesManager();
    ASSERT_NE (preferences, nullptr);
    ASSERT_EQ (preferences->getNextVersionCheckTime(), 1000);

    int offers = 0;
    kq::UpdateDialogs dialogs;
    dialogs.askAboutNewVersion = [&] (juce::Component* parent, bool) { ++offers; EXPECT_NE (parent, nullptr); return (int) kq::remindLater; };
    dialogs.showChangeLog = [] (juce::Component*, const juce::String&) { FAIL(); };
    dialogs.openDownloadPage = [] (const juce::URL&) { ADD_FAILURE(); return false; };

    juce::Component editorWindow;
    const auto before = juce::Time::currentTimeMillis();
    kq::runFirstUpdateCheck (editorWindow, dialogs);

    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (offers == 0 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ASSERT_EQ (offers, 1);
    EXPECT_EQ (server.getRequests().size(), 1u);
    EXPECT_GE (preferences->getNextVersionCheckTime(), before + kq::remindLaterDelayMs);
    EXPECT_LE (preferences->getNextVersionCheckTime(), juce::Time::currentTimeMillis() + kq::remindLaterDelayMs);

    // The answer is stored in the file.
    auto stored = juce::parseXML (preferencesFile);
    ASSERT_NE (stored, nullptr);
    for (auto* value : stored->getChildIterator())
    {
        if (value->getStringAttribute ("name") == "nextVersionCheckTime2.1.8")
        {
            EXPECT_EQ (value->getStringAttribute ("val").getLargeIntValue(), preferences->getNextVersionCheckTime());
        }
    }

    // A second editor, even with the check due again, asks nothing.
    preferences->setNextVersionCheckTime (0);
    juce::Component secondEditor;
    kq::runFirstUpdateCheck (secondEditor, dialogs);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (server.getRequests().size(), 1u);
    EXPECT_EQ (offers, 1);

    core.reset();
}
} // namespace
