#include "tests/ui/editor/EditorFixture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using testsupport::deliverPendingMessages;
using testsupport::pumpUntil;

// The editor's "er": the first editor of the process asks the update
// service (here one of the test's own that has nothing newer), and no later
// editor asks again.
namespace
{
// Two editors, one after the other; ends the process with the number of
// requests the service received (or 100 when the first never came).
[[noreturn]] void openTwoEditorsAndCountRequests()
{
    setenv ("no_proxy", "127.0.0.1,localhost", 1);
    testsupport::LoopbackHttpServer server ([] (const testsupport::LoopbackHttpServer::Request&)
    {
        return testsupport::LoopbackHttpServer::Response { 200, R"(<r c="0"/>)" };
    });
    if (! server.isListening())
        std::_Exit (100);
    setenv ("SOLAVIN2_UPDATE_URL", server.address ("/kq_rpc.php").toRawUTF8(), 1);

    size_t requests = 0;
    {
        // Fresh preferences hold the time they were made: the check is due.
        EditorFixture fixture ("editor-update-check");
        auto* endpoint = fixture.shared().getUpdateEndpoint();
        fixture.openEditor();
        if (endpoint == nullptr || ! pumpUntil ([&] { return ! server.getRequests().empty(); }, 5000))
            std::_Exit (100);
        pumpUntil ([&] { return ! endpoint->isQueryRunning(); }, 10000);

        // The second editor's "er" is handled once the messages posted so
        // far have arrived; a query it started would be running or done.
        fixture.editor.reset();
        fixture.openEditor();
        deliverPendingMessages();
        pumpUntil ([&] { return ! endpoint->isQueryRunning(); }, 10000);
        requests = server.getRequests().size();
        fixture.editor.reset();
    }

    std::fprintf (stderr, "the service was asked %d time(s)\n", (int) requests);
    std::fflush (stderr);
    std::_Exit ((int) requests);
}

// The check runs once per process, and other tests' editors may have run it
// already: the two editors open in a process of their own (this program run
// again for this test alone).
TEST (EditorUpdateCheck, OnlyTheFirstEditorOfTheProcessAsksTheService)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (openTwoEditorsAndCountRequests(), ::testing::ExitedWithCode (1), "asked 1 time");
}
} // namespace
