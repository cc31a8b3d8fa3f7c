/*
 * Runs the once-per-process update check. A check is due unless the stored time is negative or
 * still ahead. When due, the endpoint is queried, and its callback drives the dialogs: the offer,
 * the change log and the download page. The callback then reports the next check time derived from
 * the user's answer.
 */
#include "model/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace kq
{
namespace
{
std::atomic<bool> updateCheckClaimed { false };
}

bool claimUpdateCheck() noexcept
{
    // exchange returns the previous value, so only the first caller, even among concurrent ones,
    // sees false and gets true.
    return ! updateCheckClaimed.exchange (true);
}

bool isUpdateCheckDue (juce::int64 nextCheckTime, juce::int64 now) noexcept
{
    return nextCheckTime >= 0 && now >= nextCheckTime;
}

juce::int64 nextCheckTimeAfter (int answer, juce::int64 now, juce::int64 nextCheckTime) noexcept
{
    switch (answer)
    {
        // "Remind later" pushes the check one day past the check's start, "Ignore" makes it never
        // due (-1), and any other answer, noAnswer included, keeps the stored time.
        case remindLater: return now + remindLaterDelayMs;
        case ignoreThisVersion: return -1;
        default: return nextCheckTime;
    }
}

bool checkForUpdates (RpcEndpoint& endpoint, juce::Component* parent, const juce::String& version,
                      juce::int64 nextCheckTime, UpdateDialogs dialogs, std::function<void (juce::int64)> answered)
{
    const auto now = juce::Time::currentTimeMillis();

    if (! isUpdateCheckDue (nextCheckTime, now))
        return false;

    // The editor may close while the service is asked.
    const bool hadParent = parent != nullptr;
    juce::Component::SafePointer<juce::Component> safeParent (parent);

    // The callback captures by value, so the dialogs, the callback and the safe pointer outlive
    // this call.
    return endpoint.startQuery (version, {}, [=] (const RpcEndpoint::Answer& answer)
    {
        // hadParent tells a parent that was never given, where the offer is still shown without
        // one, from one destroyed meanwhile, where nothing is shown.
        if (! answer.newVersion || (hadParent && safeParent == nullptr))
            return;

        const bool offerChangeLog = answer.changeLog.isNotEmpty();
        int result = dialogs.askAboutNewVersion (safeParent.getComponent(), offerChangeLog);

        // Each change-log view is followed by the offer again. viewChangeLog without an offered
        // change log ends the loop and counts as an unknown answer.
        while (result == viewChangeLog && offerChangeLog)
        {
            dialogs.showChangeLog (safeParent.getComponent(), answer.changeLog);
            result = dialogs.askAboutNewVersion (safeParent.getComponent(), offerChangeLog);
        }

        if (result == downloadNewVersion)
            dialogs.openDownloadPage (answer.downloadAddress);

        if (answered != nullptr)
            answered (nextCheckTimeAfter (result, now, nextCheckTime));
    });
}
} // namespace kq
