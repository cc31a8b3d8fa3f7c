#pragma once

#include "ui/widgets/EditorPlatform.h"
#include "model/presets/PresetManager.h"
#include "model/SharedRes.h"

#include <functional>
#include <vector>

// What each editor tells the user when a preset database could not be
// opened: the factory database first, then the user's.
struct PresetDatabaseProblem
{
    juce::String message;
    juce::File fileToReveal; // shown in the file browser before the message; may be empty
};

std::vector<PresetDatabaseProblem> findPresetDatabaseProblems (const kq::PresetManager& factory,
                                                               const kq::PresetManager& user);

// How the report reaches the user; tests replace both.
struct PresetDatabaseReporter
{
    std::function<void (const juce::String& title, const juce::String& message)> showErrorBox;
    std::function<void (const juce::File&)> reveal;

    // The platform's message box and file browser.
    static PresetDatabaseReporter through (EditorPlatform& platform);
};

void reportPresetDatabaseProblems (const kq::PresetManager& factory, const kq::PresetManager& user,
                                   const PresetDatabaseReporter& reporter);

// The editor's report: first what the shared resources kept for it while
// they were built (a data folder's place taken by a file, an incomplete user
// database set aside), each told once in the process, then the databases that
// are not open. Everything is read before the first box appears: while a box
// is up the host may close the window and delete the shared resources.
std::vector<PresetDatabaseProblem> collectPresetDatabaseProblems (SharedRes& shared);
void showPresetDatabaseProblems (const std::vector<PresetDatabaseProblem>& problems, const PresetDatabaseReporter& reporter);

// Both of the above.
void reportPresetDatabaseProblems (SharedRes& shared, const PresetDatabaseReporter& reporter);
