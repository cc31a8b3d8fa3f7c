#pragma once

#include "ui/widgets/EditorPlatform.h"

#include <functional>
#include <utility>
#include <vector>

// An editor platform for tests and the GUI harness: it keeps every request in
// order ("reveal|<path>", "open|<path>", "box|<title>|<message>") and starts
// no program. Message boxes are only recorded, or, for a harness that lists
// and clicks them, also shown as the real ones.
namespace testsupport
{
class RecordingEditorPlatform : public EditorPlatform
{
public:
    explicit RecordingEditorPlatform (bool showRealBoxes = false) : showBoxes (showRealBoxes) {}

    void revealToUser (const juce::File& file) override { events.add ("reveal|" + file.getFullPathName()); }

    bool openDocument (const juce::File& file) override
    {
        events.add ("open|" + file.getFullPathName());
        return file.exists() && ! noProgramForDocuments;
    }

    void showErrorBox (const juce::String& title, const juce::String& message, juce::Component* associatedComponent) override
    {
        events.add ("box|" + title + "|" + message);
        if (showBoxes)
            EditorPlatform::native().showErrorBox (title, message, associatedComponent);
    }

    // The browser's dialogs: recorded, answered from the scripts below (an
    // empty script answers the first button and "OK" with the proposal, or
    // shows the real box when real boxes are shown; Cancel for files).
    bool askQuestion (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const juce::String& first, const juce::String& second, juce::Component* associatedComponent) override
    {
        events.add ("question|" + title + "|" + message);
        runDuringDialog();
        if (answers.empty())
            return showBoxes ? EditorPlatform::askQuestion (icon, title, message, first, second, associatedComponent) : true;
        const bool answer = answers.front();
        answers.erase (answers.begin());
        return answer;
    }

    bool askForText (const juce::String& title, juce::String& text, juce::Component* associatedComponent) override
    {
        events.add ("name|" + title + "|" + text);
        runDuringDialog();
        if (names.isEmpty())
            return showBoxes ? EditorPlatform::askForText (title, text, associatedComponent) : true;
        const auto answer = names[0];
        names.remove (0);
        if (answer == cancelName)
            return false;
        text = answer;
        return true;
    }

    juce::File chooseFileToSave (const juce::String& title, const juce::File&, const juce::String& patterns) override
    {
        events.add ("save|" + title + "|" + patterns);
        const auto files = nextFiles();
        return files.isEmpty() ? juce::File() : files.getFirst();
    }

    juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::File&, const juce::String& patterns,
                                               bool many) override
    {
        events.add (juce::String (many ? "openMany|" : "openOne|") + title + "|" + patterns);
        return nextFiles();
    }

    juce::String getClipboardText() override { return useRealClipboard ? EditorPlatform::getClipboardText() : clipboard; }
    void setClipboardText (const juce::String& text) override
    {
        if (useRealClipboard)
            EditorPlatform::setClipboardText (text);
        else
            clipboard = text;
    }

    // The events whose kind (before the first "|") is one of the given.
    juce::StringArray eventsOf (const juce::StringArray& kinds) const
    {
        juce::StringArray found;
        for (const auto& event : events)
            if (kinds.contains (event.upToFirstOccurrenceOf ("|", false, false)))
                found.add (event);
        return found;
    }

    static inline const juce::String cancelName { "<cancel>" };

    juce::StringArray events;
    std::vector<bool> answers;
    juce::StringArray names;
    std::vector<juce::Array<juce::File>> fileAnswers;
    juce::String clipboard;
    bool useRealClipboard = false;
    // The desktop has nothing to open documents with.
    bool noProgramForDocuments = false;
    // Runs once while the next question or name dialog is up (another
    // window's edit meanwhile).
    std::function<void()> duringDialog;

private:
    void runDuringDialog()
    {
        if (auto action = std::exchange (duringDialog, nullptr))
            action();
    }

    juce::Array<juce::File> nextFiles()
    {
        if (fileAnswers.empty())
            return {};
        auto files = fileAnswers.front();
        fileAnswers.erase (fileAnswers.begin());
        return files;
    }

    const bool showBoxes;
};

// Installs a recorder for its own lifetime.
struct ScopedRecordingPlatform
{
    explicit ScopedRecordingPlatform (bool showRealBoxes = false) : platform (showRealBoxes) { EditorPlatform::install (&platform); }
    ~ScopedRecordingPlatform() { EditorPlatform::install (nullptr); }
    RecordingEditorPlatform platform;
};
} // namespace testsupport
