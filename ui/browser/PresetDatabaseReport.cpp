/*
 * Turns the state of the factory and user preset databases into messages for the user and shows
 * them through two replaceable callbacks. findPresetDatabaseProblems inspects both managers;
 * collectPresetDatabaseProblems puts the shared resources' pending reports ahead of those.
 * showPresetDatabaseProblems then hands each problem to report, which reveals its file, if it has
 * one, before showing the error box. Reading and showing are separate steps, so every database is
 * read before any modal box appears. PresetDatabaseReporter::through connects the callbacks to the
 * editor platform.
 */
#include "ui/browser/PresetDatabaseReport.h"

#include <juce_gui_basics/juce_gui_basics.h>

std::vector<PresetDatabaseProblem> findPresetDatabaseProblems (const kq::PresetManager& factory,
                                                               const kq::PresetManager& user)
{
    std::vector<PresetDatabaseProblem> problems;

    // Whether the file exists decides between the "malformed" and the "missing" text. No file is
    // given to reveal, so only the message box appears for the factory database.
    if (! factory.isOpen())
    {
        problems.push_back ({ factory.getDatabaseFile().exists()
                                  ? "Installation corrupted! The database of factory presets is malformed.\n\n"
                                    "Run the installer again to fix the problem"
                                  : "Installation corrupted! The database of factory presets is missing.\n\n"
                                    "Run the installer again to fix the problem",
                              {} });
    }

    // A library that another program holds is not damaged: the browser says
    // so, and opens it once it is free.
    if (! user.isOpen() && ! user.lastCallFoundDatabaseBusy())
    {
        const auto& file = user.getDatabaseFile();
        // A user file that exists but did not open is revealed by its own path. A missing file
        // means it could not be created, so its parent folder is revealed instead, to match the
        // message about write permissions.
        if (file.exists())
            problems.push_back ({ "The database of presets is malformed.\n\n"
                                  "Please send the following file to Kestrane for investigation:\n"
                                      + file.getFullPathName(),
                                  file });
        else
            problems.push_back ({ "The database of presets cannot be created.\n\n"
                                  "Check that you have write permissions for the following folder:\n"
                                      + file.getParentDirectory().getFullPathName(),
                                  file.getParentDirectory() });
    }

    // At most one factory entry followed by at most one user entry, so the vector holds zero, one
    // or two problems in that order.
    return problems;
}

// Both lambdas capture the platform by reference, so the reporter must not be used after the
// platform is gone.
PresetDatabaseReporter PresetDatabaseReporter::through (EditorPlatform& platform)
{
    PresetDatabaseReporter reporter;
    reporter.showErrorBox = [&platform] (const juce::String& title, const juce::String& message) { platform.showErrorBox (title, message, nullptr); };
    reporter.reveal = [&platform] (const juce::File& file) { platform.revealToUser (file); };
    return reporter;
}

namespace
{
    void report (const PresetDatabaseProblem& problem, const PresetDatabaseReporter& reporter)
    {
        // A default-constructed File means there is nothing to reveal. Each callback is checked
        // before use, so a reporter with only one of them set still works.
        if (problem.fileToReveal != juce::File() && reporter.reveal)
            reporter.reveal (problem.fileToReveal);
        if (reporter.showErrorBox)
            reporter.showErrorBox ("SOLAVIN 2 error", problem.message);
    }
}

void reportPresetDatabaseProblems (const kq::PresetManager& factory, const kq::PresetManager& user,
                                   const PresetDatabaseReporter& reporter)
{
    // The whole list is built by findPresetDatabaseProblems before the first problem is reported.
    for (const auto& problem : findPresetDatabaseProblems (factory, user))
        report (problem, reporter);
}

std::vector<PresetDatabaseProblem> collectPresetDatabaseProblems (SharedRes& shared)
{
    std::vector<PresetDatabaseProblem> problems;
    for (const auto& pending : shared.takePendingReports())
        problems.push_back ({ pending.message, pending.fileToReveal });

    // Both managers are dereferenced without a check, so the shared resources must hold both when
    // this is called.
    for (auto& problem : findPresetDatabaseProblems (*shared.getFactoryPresetManager(), *shared.getUserPresetManager()))
        problems.push_back (std::move (problem));

    return problems;
}

void showPresetDatabaseProblems (const std::vector<PresetDatabaseProblem>& problems, const PresetDatabaseReporter& reporter)
{
    for (const auto& problem : problems)
        report (problem, reporter);
}

void reportPresetDatabaseProblems (SharedRes& shared, const PresetDatabaseReporter& reporter)
{
    // Collection finishes completely before showPresetDatabaseProblems opens any box.
    showPresetDatabaseProblems (collectPresetDatabaseProblems (shared), reporter);
}
