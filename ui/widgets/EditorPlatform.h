#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the editor asks of the desktop around it: show a file in the
// system's file browser, open a document with its program, and show a
// message box. One small interface, so that tests and the GUI harness can
// put a recorder in its place (a recorder may still show the real boxes).
//
// Message thread only.
class EditorPlatform
{
public:
    virtual ~EditorPlatform() = default;

    // The file's folder opens in the file browser (a folder opens itself).
    virtual void revealToUser (const juce::File& file) = 0;

    // Opens the document with the program the desktop associates with it;
    // false when it is missing or could not be started.
    virtual bool openDocument (const juce::File& file) = 0;

    // Boxes and dialogs are centred on their associated component (the
    // screen's centre without one).

    // A modal box with the warning icon and the button "OK"; returns when
    // the user has closed it.
    virtual void showErrorBox (const juce::String& title, const juce::String& message,
                               juce::Component* associatedComponent) = 0;

    // The preset browser's dialogs; each is modal and returns the answer.
    // A question box with the icon and two buttons: true for the first.
    virtual bool askQuestion (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                              const juce::String& firstButton, const juce::String& secondButton,
                              juce::Component* associatedComponent);
    // The name dialog: a text field "name" holding the proposal, "OK"
    // (Return) and "Cancel" (Escape). True for "OK", with the typed text.
    virtual bool askForText (const juce::String& title, juce::String& text, juce::Component* associatedComponent);
    // A file to write (the dialog does not warn about an existing file: the
    // caller asks once it has settled the name), or files to read (several
    // with many). Nothing (a default File, an empty array) for "Cancel".
    virtual juce::File chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& patterns);
    virtual juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::File& start,
                                                       const juce::String& patterns, bool many);

    // The system clipboard's text.
    virtual juce::String getClipboardText();
    virtual void setClipboardText (const juce::String& text);

    // The one in use: the installed one, else the native one.
    static EditorPlatform& get();

    // Puts a platform in place of the native one (null: the native one
    // again). The caller keeps it alive while it is installed.
    static void install (EditorPlatform* platform) noexcept;

    // The desktop's opener for files and folders (solavin2::platform::openWithDesktop)
    // and JUCE's NativeMessageBox (JUCE's own alert window on Linux, drawn
    // with the default look-and-feel).
    static EditorPlatform& native();
};
