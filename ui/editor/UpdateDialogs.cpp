/*
 * Builds the update check's two alert windows and runs them modally. It also wires them, together
 * with opening the download page in the user's browser, into an UpdateDialogs set that
 * checkForUpdates uses. runFirstUpdateCheck claims the process's single check, takes the
 * preferences and the update endpoint from the shared resources, and hands everything to
 * checkForUpdates, whose callback stores the next check time back. The window's result numbers
 * stay private to this file; answerOf turns them into the answer values the check understands.
 */
#include "ui/editor/UpdateDialogs.h"

#include "model/SharedRes.h"
#include "platform/WebAccess.h"

namespace kq
{
namespace
{
// The window's own results. None is 0, which is what a modal loop ended by
// anything but a button returns: such a window gave no answer.
enum WindowResult
{
    yesResult = 1,
    notNowResult = 2,
    viewChangeLogResult = 3,
    ignoreResult = 4
};

// Translating here keeps the window's button codes separate from the answer values, which need not
// match them.
int answerOf (int windowResult)
{
    switch (windowResult)
    {
        case yesResult: return downloadNewVersion;
        case notNowResult: return remindLater;
        case viewChangeLogResult: return viewChangeLog;
        case ignoreResult: return ignoreThisVersion;
        default: return noAnswer;
    }
}
} // namespace

std::unique_ptr<juce::AlertWindow> createNewVersionWindow (juce::Component* parent, bool offerChangeLog)
{
    auto window = std::make_unique<juce::AlertWindow> ("New version available",
                                                       "A new version is available, do you want to download it?",
                                                       juce::MessageBoxIconType::NoIcon, parent);
    // Return answers Yes and Escape answers Not now. The ignore and changelog buttons have no key.
    window->addButton ("Yes", yesResult, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Not now", notNowResult, juce::KeyPress (juce::KeyPress::escapeKey));
    window->addButton ("Ignore for this version", ignoreResult);

    if (offerChangeLog)
        window->addButton ("View changelog", viewChangeLogResult);

    return window;
}

int askAboutNewVersion (juce::Component* parent, bool offerChangeLog)
{
    // The window lives only for this expression: it is destroyed once runModalLoop has returned
    // and its result has been translated.
    return answerOf (createNewVersionWindow (parent, offerChangeLog)->runModalLoop());
}

std::unique_ptr<juce::AlertWindow> createChangeLogWindow (juce::Component* parent, const juce::String& changeLog)
{
    auto window = std::make_unique<juce::AlertWindow> ("Changelog", juce::String(), juce::MessageBoxIconType::NoIcon, parent);

    // The text uses the window's own label colour, so the change log matches the alert text of the
    // current look-and-feel.
    const auto text = window->findColour (juce::Label::textColourId);
    const auto background = juce::Colours::black.withAlpha (0.4f);
    window->setColour (juce::TextEditor::textColourId, text);
    window->setColour (juce::TextEditor::backgroundColourId, background);
    window->addTextBlock (changeLog);

    // JUCE's text block sets colours of its own, which the window's would not
    // reach; it is the last child added.
    if (auto* block = dynamic_cast<juce::TextEditor*> (window->getChildComponent (window->getNumChildComponents() - 1)))
    {
        block->setColour (juce::TextEditor::textColourId, text);
        block->setColour (juce::TextEditor::backgroundColourId, background);
        block->applyColourToAllText (text);
    }

    // Done returns 0, the same as closing the window by other means, since showChangeLog ignores
    // the result anyway.
    window->addButton ("Done", 0, juce::KeyPress (juce::KeyPress::returnKey));
    return window;
}

void showChangeLog (juce::Component* parent, const juce::String& changeLog)
{
    createChangeLogWindow (parent, changeLog)->runModalLoop();
}

UpdateDialogs createUpdateDialogs()
{
    UpdateDialogs dialogs;
    dialogs.askAboutNewVersion = [] (juce::Component* parent, bool offerChangeLog) { return askAboutNewVersion (parent, offerChangeLog); };
    dialogs.showChangeLog = [] (juce::Component* parent, const juce::String& changeLog) { showChangeLog (parent, changeLog); };
    // toString (true) keeps the URL's parameters in the string handed to the platform's browser
    // call.
    dialogs.openDownloadPage = [] (const juce::URL& address) { return solavin2::platform::openInWebBrowser (address.toString (true)); };
    return dialogs;
}

void runFirstUpdateCheck (juce::Component& editorWindow)
{
    runFirstUpdateCheck (editorWindow, createUpdateDialogs());
}

void runFirstUpdateCheck (juce::Component& editorWindow, UpdateDialogs dialogs)
{
    // The claim comes first, so the check is used up even when the resources below are missing,
    // and a later call will not retry.
    if (! claimUpdateCheck())
        return;

    auto* shared = SharedRes::getInstanceWithoutCreating();
    auto* preferences = shared != nullptr ? shared->getPreferencesManager() : nullptr;
    auto* endpoint = shared != nullptr ? shared->getUpdateEndpoint() : nullptr;

    if (preferences == nullptr || endpoint == nullptr)
        return;

    checkForUpdates (*endpoint, &editorWindow, SharedRes::getProductVersion(), preferences->getNextVersionCheckTime(),
                     std::move (dialogs), [] (juce::int64 next)
                     {
                         // The answer may come after the shared resources were rebuilt.
                         if (auto* current = SharedRes::findPreferencesManager())
                             current->setNextVersionCheckTime (next);
                     });
}
} // namespace kq
