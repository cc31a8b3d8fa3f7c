#include "EditorFixture.h"
#include "LoopbackHttpServer.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::pumpUntil;

// The editor's "er": the first editor of the process asks the update
// service (here one of the test's own that has nothing newer), and no later
// editor asks again.
namespace
{
TEST (EditorUpdateCheck, OnlyTheFirstEditorOfTheProcessAsksTheService)
{
    setenv ("no_proxy", "127.0.0.1,localhost", 1);
    testsupport::LoopbackHttpServer server ([] (const testsupport::LoopbackHttpServer::Request&)
    {
        return testsupport::LoopbackHttpServer::Response { 200, R"(<r c="0"/>)" };
    });
    ASSERT_TRUE (server.isListening());

    const auto savedAddress = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_UPDATE_URL", {});
    setenv ("SOLAVIN2_UPDATE_URL", server.address ("/kq_rpc.php").toRawUTF8(), 1);

    {
        // Fresh preferences hold the time they were made: the check is due.
        EditorFixture fixture ("editor-update-check");
        fixture.openEditor();
        EXPECT_TRUE (pumpUntil ([&] { return ! server.getRequests().empty(); }, 5000));

        fixture.editor.reset();
        fixture.openEditor();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        fixture.editor.reset();
    }

    EXPECT_EQ (server.getRequests().size(), 1u);

    if (savedAddress.isEmpty())
        unsetenv ("SOLAVIN2_UPDATE_URL");
    else
        setenv ("SOLAVIN2_UPDATE_URL", savedAddress.toRawUTF8(), 1);
}
} // namespace
