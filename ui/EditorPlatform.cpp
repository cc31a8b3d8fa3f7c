/*
 * Carries out the editor's dialogs, file choosers, clipboard access and file-browser calls for
 * EditorPlatform. get returns the platform given to install if there is one; otherwise it returns
 * native, a function-static object that reveals files, opens documents with the system and shows a
 * native warning box. The other members are defined on the base class itself and run JUCE's modal
 * alert windows, file choosers and system clipboard. install takes a plain pointer without owning
 * it, and passing null sends get back to the native platform.
 */
#include "EditorPlatform.h"

#include <atomic>

namespace
{
class NativeEditorPlatform final : public EditorPlatform
{
public:
    void revealToUser (const juce::File& file) override { file.revealToUser(); }
    bool openDocument (const juce::File& file) override { return file.startAsProcess(); }

    void showErrorBox (const juce::String& title, const juce::String& message) override
    {
        juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message);
    }
};

// An alert window's own keys: Return for the first button, Escape for the second.
int runAlert (juce::AlertWindow& window)
{
    return window.runModalLoop();
}

// Atomic, so that install and get never race on the pointer itself. The object it points to must
// outlive every call that reaches it.
std::atomic<EditorPlatform*> installed { nullptr };
} // namespace

EditorPlatform& EditorPlatform::native()
{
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
                                  const juce::String& firstButton, const juce::String& secondButton)
{
    // True only for the first button.
    return juce::AlertWindow::showOkCancelBox (icon, title, message, firstButton, secondButton, nullptr, nullptr);
}

bool EditorPlatform::askForText (const juce::String& title, juce::String& text)
{
    juce::AlertWindow window (title, {}, juce::MessageBoxIconType::NoIcon);
    window.addTextEditor ("name", text);
    // Typing goes into the name: the field is first in the focus order (the
    // buttons, also first, lie below it), not the "OK" button.
    if (auto* field = window.getTextEditor ("name"))
        field->setExplicitFocusOrder (1);
    window.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Only the OK button's result 1 counts. Cancel, Escape or a dismissed window return false and
    // leave text as it was.
    if (runAlert (window) != 1)
        return false;
    text = window.getTextEditorContents ("name");
    return true;
}

juce::File EditorPlatform::chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& patterns)
{
    juce::FileChooser chooser (title, start, patterns);
    // Asks for no overwrite warning, and a cancelled chooser gives a default File.
    return chooser.browseForFileToSave (false) ? chooser.getResult() : juce::File();
}

juce::Array<juce::File> EditorPlatform::chooseFilesToOpen (const juce::String& title, const juce::File& start,
                                                           const juce::String& patterns, bool many)
{
    juce::FileChooser chooser (title, start, patterns);
    // A cancelled chooser gives an empty array in both modes.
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
