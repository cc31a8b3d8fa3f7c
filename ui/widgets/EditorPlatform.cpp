/*
 * Supplies the desktop side of EditorPlatform and lets a substitute take its place: get() hands
 * out the platform last installed, else one native instance built on first use. The native class
 * fills in only the three pure operations, through the desktop opener and JUCE's native message
 * box. The dialogs, file choosers and clipboard are default bodies on the base, so a substitute
 * inherits them unless it overrides them.
 */
#include "ui/widgets/EditorPlatform.h"

#include "platform/DesktopOpener.h"

#include <atomic>

namespace
{
class NativeEditorPlatform final : public EditorPlatform
{
public:
    void revealToUser (const juce::File& file) override
    {
        // A plain file, or a path that is not an existing folder, shows its parent folder; an
        // existing folder opens itself.
        solavin2::platform::openWithDesktop (file.isDirectory() ? file : file.getParentDirectory());
    }

    // existsAsFile short-circuits, so a missing path or a folder returns false without reaching
    // the opener.
    bool openDocument (const juce::File& file) override { return file.existsAsFile() && solavin2::platform::openWithDesktop (file); }

    void showErrorBox (const juce::String& title, const juce::String& message, juce::Component* associatedComponent) override
    {
        juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message, associatedComponent);
    }
};

// An alert window's own keys: Return for the first button, Escape for the second.
int runAlert (juce::AlertWindow& window)
{
    return window.runModalLoop();
}

std::atomic<EditorPlatform*> installed { nullptr };
} // namespace

EditorPlatform& EditorPlatform::native()
{
    // A function-local static, built on the first call and shared by every later one.
    static NativeEditorPlatform platform;
    return platform;
}

EditorPlatform& EditorPlatform::get()
{
    if (auto* platform = installed.load())
        return *platform;
    return native();
}

void EditorPlatform::install (EditorPlatform* platform) noexcept
{
    installed.store (platform);
}

bool EditorPlatform::askQuestion (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                  const juce::String& firstButton, const juce::String& secondButton,
                                  juce::Component* associatedComponent)
{
    // With no callback passed, the box runs as a modal loop here and its result, true for the
    // first button, is returned directly.
    return juce::AlertWindow::showOkCancelBox (icon, title, message, firstButton, secondButton, associatedComponent, nullptr);
}

bool EditorPlatform::askForText (const juce::String& title, juce::String& text, juce::Component* associatedComponent)
{
    juce::AlertWindow window (title, {}, juce::MessageBoxIconType::NoIcon, associatedComponent);
    // The field starts with the proposal; on Cancel the caller's text is left as it was.
    window.addTextEditor ("name", text);
    // Typing goes into the name: the field is first in the focus order (the
    // buttons, also first, lie below it), not the "OK" button.
    if (auto* field = window.getTextEditor ("name"))
        field->setExplicitFocusOrder (1);
    window.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    if (runAlert (window) != 1)
        return false;
    text = window.getTextEditorContents ("name");
    return true;
}

juce::File EditorPlatform::chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& patterns)
{
    juce::FileChooser chooser (title, start, patterns);
    // false turns off the chooser's overwrite warning; a cancelled dialog yields a default File.
    return chooser.browseForFileToSave (false) ? chooser.getResult() : juce::File();
}

juce::Array<juce::File> EditorPlatform::chooseFilesToOpen (const juce::String& title, const juce::File& start,
                                                           const juce::String& patterns, bool many)
{
    juce::FileChooser chooser (title, start, patterns);
    if (many ? ! chooser.browseForMultipleFilesToOpen() : ! chooser.browseForFileToOpen())
        return {};
    return chooser.getResults();
}

juce::String EditorPlatform::getClipboardText()
{
    return juce::SystemClipboard::getTextFromClipboard();
}

void EditorPlatform::setClipboardText (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}
