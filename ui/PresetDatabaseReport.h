#pragma once

#include "PresetManager.h"
#include "SharedRes.h"

#include <functional>
#include <vector>

// What the editor tells the user, once per editor, when a preset database
// could not be opened: the factory database first, then the user's.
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

    // A native message box and the system's file browser.
    static PresetDatabaseReporter native();
};

void reportPresetDatabaseProblems (const kq::PresetManager& factory, const kq::PresetManager& user,
                                   const PresetDatabaseReporter& reporter);

// The editor's report: first what the shared resources kept for it while
// they were built (a data folder's place taken by a file, an incomplete user
// database set aside), each told once in the process, then the databases that
// are not open.
void reportPresetDatabaseProblems (SharedRes& shared, const PresetDatabaseReporter& reporter);
