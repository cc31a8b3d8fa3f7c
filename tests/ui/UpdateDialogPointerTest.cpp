#include "tests/support/LoopbackHttpServer.h"
#include "ui/editor/UpdateDialogs.h"
#include "tests/support/XInput.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The update check's windows on the X server: what they hold, the answer of
// each button, and the check worked with real pointer and key events as a
// person would: read the change log, go back, put the update off.
namespace
{
using testsupport::XInput;

std::vector<juce::TextButton*> buttonsOf (juce::Component& window)
{
    std::vector<juce::TextButton*> buttons;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);
    return buttons;
}

juce::TextEditor* textBlockOf (juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            return editor;
    return nullptr;
}

const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);

struct UpdateDialogPointerTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    XInput input; // also lets the program carry on past a bare server's missing atoms

    void SetUp() override
    {
        if (! input.isAvailable())
            GTEST_SKIP() << "needs an X display with the XTest extension (run under xvfb-run)";
    }
};

TEST_F (UpdateDialogPointerTest, TheOfferShowsItsButtonsInOrderWithTheirKeys)
{
    for (const bool withChangeLog : { false, true })
    {
        SCOPED_TRACE (withChangeLog ? "with a change log" : "without");
        auto window = kq::createNewVersionWindow (nullptr, withChangeLog);
        EXPECT_EQ (window->getName(), "New version available");
        EXPECT_EQ (window->getAlertType(), juce::MessageBoxIconType::NoIcon);

        const auto buttons = buttonsOf (*window);
        juce::StringArray texts;
        for (auto* b : buttons)
            texts.add (b->getButtonText());

        juce::StringArray expected ({ "Yes", "Not now", "Ignore for this version" });
        if (withChangeLog)
            expected.add ("View changelog");
        EXPECT_EQ (texts, expected);

        EXPECT_TRUE (buttons[0]->isRegisteredForShortcut (returnKey));
        EXPECT_TRUE (buttons[1]->isRegisteredForShortcut (escapeKey));
        for (size_t i = 2; i < buttons.size(); ++i)
            EXPECT_FALSE (buttons[i]->isRegisteredForShortcut (returnKey) || buttons[i]->isRegisteredForShortcut (escapeKey));
    }
}

TEST_F (UpdateDialogPointerTest, TheChangeLogIsReadOnlyInTheLabelColourOnTranslucentBlack)
{
    const juce::String log ("2.2.0\n- quieter tails\n- a new hall");
    auto window = kq::createChangeLogWindow (nullptr, log);

    EXPECT_EQ (window->getName(), "Changelog");
    const auto buttons = buttonsOf (*window);
    ASSERT_EQ (buttons.size(), 1u);
    EXPECT_EQ (buttons[0]->getButtonText(), "Done");
    EXPECT_TRUE (buttons[0]->isRegisteredForShortcut (returnKey));

    auto* block = textBlockOf (*window);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->getText(), log);
    EXPECT_TRUE (block->isReadOnly());

    const auto labelText = window->findColour (juce::Label::textColourId);
    EXPECT_EQ (block->findColour (juce::TextEditor::textColourId), labelText);
    EXPECT_EQ (block->findColour (juce::TextEditor::backgroundColourId), juce::Colours::black.withAlpha (0.4f));
    EXPECT_EQ (window->findColour (juce::TextEditor::textColourId), labelText);
    EXPECT_EQ (window->findColour (juce::TextEditor::backgroundColourId), juce::Colours::black.withAlpha (0.4f));
}

// Runs the offer modally and, from inside its loop, does to the window what
// the test says; the answer it gives.
int answerOffer (std::function<void (juce::AlertWindow&)> action)
{
    bool done = false;
    juce::Timer::callAfterDelay (50, [&]
    {
        if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            action (*window);
        done = true;
    });

    const int answer = kq::askAboutNewVersion (nullptr, true);
    EXPECT_TRUE (done);
    return answer;
}

TEST_F (UpdateDialogPointerTest, EachButtonGivesItsAnswerAndAWindowClosedOtherwiseGivesNone)
{
    EXPECT_EQ (answerOffer ([] (juce::AlertWindow& w) { w.triggerButtonClick ("Yes"); }), kq::downloadNewVersion);
    EXPECT_EQ (answerOffer ([] (juce::AlertWindow& w) { w.triggerButtonClick ("Not now"); }), kq::remindLater);
    EXPECT_EQ (answerOffer ([] (juce::AlertWindow& w) { w.triggerButtonClick ("Ignore for this version"); }), kq::ignoreThisVersion);
    EXPECT_EQ (answerOffer ([] (juce::AlertWindow& w) { w.triggerButtonClick ("View changelog"); }), kq::viewChangeLog);

    // A host that ends every modal loop (its editor closing) has not said
    // "Ignore for this version".
    EXPECT_EQ (answerOffer ([] (juce::AlertWindow& w) { w.exitModalState (0); }), kq::noAnswer);
    EXPECT_EQ (answerOffer ([] (juce::AlertWindow&) { juce::ModalComponentManager::getInstance()->cancelAllModalComponents(); }), kq::noAnswer);
}


// The window that is modal now, when it has this title and has been showing
// long enough to have the keyboard.
juce::AlertWindow* modalWindowTitled (const juce::String& title)
{
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    return window != nullptr && window->getName() == title && window->isShowing() && window->getPeer() != nullptr
                && window->getPeer()->isFocused() ? window : nullptr;
}

// Steps that a person takes, one after the other, each when what it needs
// has appeared and a moment after the step before (so that the program takes
// in each event before the next); run by a timer, so also inside the windows'
// modal loops. A person who gets stuck closes every modal window after a
// while, so that a lost event fails the test instead of hanging it.
struct Person : juce::Timer
{
    std::vector<std::function<bool()>> steps;
    size_t next = 0;
    double readyAt = 0;
    const double giveUpAt = juce::Time::getMillisecondCounterHiRes() + 10'000;

    void timerCallback() override
    {
        if (next >= steps.size())
            return;

        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (now > giveUpAt)
        {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            return;
        }

        if (readyAt == 0)
            readyAt = now + 150;

        if (now >= readyAt && steps[next]())
        {
            ++next;
            readyAt = 0;
        }
    }

    bool isDone() const { return next >= steps.size(); }
};

struct Editor : juce::Component
{
    Editor() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

TEST_F (UpdateDialogPointerTest, APersonReadsTheChangeLogThenPutsTheUpdateOff)
{
    setenv ("no_proxy", "127.0.0.1,localhost", 1);
    testsupport::LoopbackHttpServer server ([&] (const testsupport::LoopbackHttpServer::Request& request)
    {
        if (request.path == "/changes.txt")
            return testsupport::LoopbackHttpServer::Response { 200, "2.2.0\n- quieter tails" };
        return testsupport::LoopbackHttpServer::Response {
            200, R"~(<r c="1" u="https://example.com/dl" log=")~" + server.address ("/changes.txt") + "\"/>" };
    });
    kq::RpcEndpoint endpoint (juce::URL (server.address ("/kq_rpc.php")));

    Editor editor;
    editor.setBounds (100, 100, 600, 400);
    editor.addToDesktop (0);
    editor.setVisible (true);

    struct Run
    {
        const char* what;
        XInput::Key key; // pressed on the offer after the change log
        juce::int64 expectedDelay; // -2: unchanged
        size_t pagesOpened;
    };

    for (const auto& run : { Run { "Escape: not now", XInput::escapeKey, kq::remindLaterDelayMs, 0 },
                             Run { "Return: yes", XInput::returnKey, -2, 1 } })
    {
        SCOPED_TRACE (run.what);
        juce::String logShown;
        std::vector<juce::URL> pages;

        const auto whileShowing = [] (const char* title, std::function<void (juce::AlertWindow&)> action)
        {
            return [title, action]
            {
                auto* window = modalWindowTitled (title);
                if (window != nullptr)
                    action (*window);
                return window != nullptr;
            };
        };

        Person person;
        person.steps = {
            whileShowing ("New version available", [&] (juce::AlertWindow& offer)
            {
                const auto target = buttonsOf (offer).back()->getScreenBounds().getCentre(); // "View changelog"
                input.moveTo (target.x, target.y);
            }),
            whileShowing ("New version available", [&] (juce::AlertWindow&) { input.press (XInput::left); }),
            whileShowing ("New version available", [&] (juce::AlertWindow&) { input.release (XInput::left); }),
            whileShowing ("Changelog", [&] (juce::AlertWindow& changeLog)
            {
                if (auto* block = textBlockOf (changeLog))
                    logShown = block->getText();
                input.keyDown (XInput::returnKey); // "Done"
            }),
            [&] { input.keyUp (XInput::returnKey); return true; },
            whileShowing ("New version available", [&] (juce::AlertWindow&) { input.keyDown (run.key); }),
            [&] { input.keyUp (run.key); return true; },
        };
        person.startTimer (20);

        auto dialogs = kq::createUpdateDialogs();
        dialogs.openDownloadPage = [&] (const juce::URL& address) { pages.push_back (address); return true; };

        constexpr juce::int64 stored = 1000;
        juce::int64 next = 0;
        bool answered = false;
        const auto before = juce::Time::currentTimeMillis();
        ASSERT_TRUE (kq::checkForUpdates (endpoint, &editor, "2.1.8", stored, dialogs, [&] (juce::int64 value) { next = value; answered = true; }));

        const auto end = juce::Time::getMillisecondCounter() + 15000;
        while (! (answered && person.isDone()) && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        person.stopTimer();

        ASSERT_TRUE (answered) << "steps taken: " << person.next;
        EXPECT_TRUE (person.isDone());
        EXPECT_EQ (logShown, "2.2.0\n- quieter tails");

        if (run.expectedDelay < 0)
        {
            EXPECT_EQ (next, stored);
        }
        else
        {
            EXPECT_GE (next, before + run.expectedDelay);
            EXPECT_LE (next, juce::Time::currentTimeMillis() + run.expectedDelay);
        }

        ASSERT_EQ (pages.size(), run.pagesOpened);
        if (! pages.empty())
        {
            EXPECT_EQ (pages[0].toString (true), "https://example.com/dl");
        }
    }
}
} // namespace
