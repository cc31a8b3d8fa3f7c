#pragma once

#include "EditorPlatform.h"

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
        return file.exists();
    }

    void showErrorBox (const juce::String& title, const juce::String& message) override
    {
        events.add ("box|" + title + "|" + message);
        if (showBoxes)
            EditorPlatform::native().showErrorBox (title, message);
    }

    juce::StringArray events;

private:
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
