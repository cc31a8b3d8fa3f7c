#pragma once

#include "model/RpcEndpoint.h"

#include <functional>

namespace juce
{
class Component;
}

// The check for a newer version: once per process, when the first editor is
// ready and the next check time has come, the update service is asked off the
// message thread; when it offers a newer version, the user is asked on the
// message thread whether to download it, to be reminded later or to ignore
// this version, and the answer sets the next check time. A service that is
// slow, silent or broken changes nothing and shows nothing.
namespace kq
{
// The answers of the offer, as its window returns them; a window closed by
// other means than its buttons gives no answer.
enum UpdateAnswer : int
{
    noAnswer = -1,
    ignoreThisVersion = 0,
    downloadNewVersion = 1,
    remindLater = 2,
    viewChangeLog = 3
};

// One day: how long "Not now" puts the next check off.
constexpr juce::int64 remindLaterDelayMs = 86'400'000;

// What the check shows and starts. The editor's are the real windows and the
// browser (ui/editor/UpdateDialogs.h); tests answer for the user.
struct UpdateDialogs
{
    // Offers the download and returns the answer; viewChangeLog only when
    // the change log is offered.
    std::function<int (juce::Component* parent, bool offerChangeLog)> askAboutNewVersion;
    std::function<void (juce::Component* parent, const juce::String& changeLog)> showChangeLog;
    std::function<bool (const juce::URL& downloadAddress)> openDownloadPage;
};

// True for the first caller of the process only: that caller runs the check.
// Never reset while the process lives.
bool claimUpdateCheck() noexcept;

// Whether a check is due: never with -1 (or any negative time), and not
// before the stored time.
bool isUpdateCheckDue (juce::int64 nextCheckTime, juce::int64 now) noexcept;

// The next check time after an answer given to a check that started at
// `now`: a day later for "Not now", never (-1) for "Ignore for this version",
// unchanged otherwise (so without an answer the next process asks again).
juce::int64 nextCheckTimeAfter (int answer, juce::int64 now, juce::int64 nextCheckTime) noexcept;

// The whole check. When it is due, asks the endpoint off the message thread
// and returns true; the rest happens on the message thread when the answer
// comes: for a newer version, the offer (associated with the parent, or not
// shown at all if the given parent is gone by then), the change log as often
// as asked for, the download page for "Yes", and then `answered` with the
// next check time. Without an offer nothing is shown and `answered` is not
// called.
bool checkForUpdates (RpcEndpoint& endpoint, juce::Component* parent, const juce::String& version,
                      juce::int64 nextCheckTime, UpdateDialogs dialogs, std::function<void (juce::int64)> answered);
} // namespace kq
